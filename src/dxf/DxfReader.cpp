/*
 * Entry points for reading an ASCII DXF drawing: a file or a byte buffer is decoded to UTF-8, and
 * ReadDecodedText turns the text into entities, contours and a report. With the options, it first
 * reads the header and blocks, runs the entity loader over the whole text with an optional unit
 * scaling, and then chains the collected open pieces into closed contours appended after all
 * others. DiagnoseDecodedText counts the entity types of the ENTITIES section in their order of
 * first appearance. StrToFloatDXF reads numbers strictly and uses MagnitudeOverflows to tell an
 * overflow from an underflow. Small helpers find contour bounds, move contours and append a
 * contour.
 */
#include "dxf/DxfReader.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"
#include "dxf/DxfDrawingSetup.h"
#include "dxf/DxfEntityLoader.h"
#include "dxf/DxfEntityOutput.h"
#include "dxf/DxfPairReader.h"

namespace {

using DxfText::TPairReader;

// For a decimal number too large or too small for a double: is it too large?
bool MagnitudeOverflows(std::string_view Digits)
{
    // The exponent part, if any, e.g. the "-400" of "1.5e-400", is read and then cut off the
    // digits.
    const size_t exponentAt = Digits.find_first_of("eE");
    long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view e = Digits.substr(exponentAt + 1);
        const bool negative = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        long value = 0;
        auto [ptr, ec] = std::from_chars(e.data(), e.data() + e.size(), value);
        // An exponent beyond long becomes half the long maximum, so the negation and the sum below
        // cannot overflow yet keep the sign of the result.
        if (ec == std::errc::result_out_of_range) value = std::numeric_limits<long>::max() / 2;
        exponent = negative ? -value : value;
        Digits = Digits.substr(0, exponentAt);
    }
    // Decimal position of the first significant digit.
    const size_t point = std::min(Digits.find('.'), Digits.size());
    // No nonzero digit means the value is zero, which can never be too large.
    const size_t first = Digits.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    // Decimal exponent of the first significant digit, e.g. "123.4e306": point 3, first 0,
    // position 2, sum 308 > 0 gives overflow; "0.001e-320": point 1, first 4, position -3, sum
    // -323 gives underflow.
    const long position = first < point ? long(point - first) - 1 : -long(first - point);
    return position + exponent > 0;
}

bool FileExists(const std::string& AFileName)
{
    std::error_code error;
    // The error_code overloads report failures as false instead of throwing, and a directory does
    // not count as a file.
    return std::filesystem::exists(AFileName, error) && !std::filesystem::is_directory(AFileName, error);
}

// The reading and the entity report of a drawing already decoded to UTF-8 (further below).
TDXFDrawing ReadDecodedText(const std::string& text, const TDXFReadOptions& AOptions);
std::string DiagnoseDecodedText(std::string_view text);

} // namespace

double StrToFloatDXF(std::string_view S)
{
    S = StripBlanksAndControls(S);
    bool negative = false;
    // The sign is removed here, so a second sign such as "--5" fails the digit check below and
    // reads as 0.
    if (!S.empty() && (S[0] == '+' || S[0] == '-')) {
        negative = S[0] == '-';
        S.remove_prefix(1);
    }
    // A digit or a point must come first, so "nan" and "inf" are not numbers here.
    if (S.empty() || !((S[0] >= '0' && S[0] <= '9') || S[0] == '.')) return 0.0;
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(S.data(), S.data() + S.size(), value, std::chars_format::general);
    // Trailing characters make the whole value 0, e.g. "1.5mm" reads as 0, not 1.5.
    if (ptr != S.data() + S.size()) return 0.0;
    // On a range error, MagnitudeOverflows decides between infinity and 0 from the digits and the
    // exponent.
    if (ec == std::errc::result_out_of_range)
        value = MagnitudeOverflows(S) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc{})
        return 0.0;
    return negative ? -value : value;
}

void AddContour(TDXFContourList& AContours, TContour Pts, bool Closed, uint32_t AGroupID)
{
    TDXFContour contour;
    contour.Points = std::move(Pts);
    contour.Closed = Closed;
    contour.GroupID = AGroupID;
    AContours.push_back(std::move(contour));
}

// The first point seeds both minima; with no points both outputs are 0 and the result is false.
bool GetDXFContoursBounds(const TDXFContourList& AContours, double& AMinX, double& AMinY)
{
    bool any = false;
    double minX = 0.0, minY = 0.0;
    for (const TDXFContour& contour : AContours) {
        for (const TPointF& p : contour.Points) {
            if (!any || p.X < minX) minX = p.X;
            if (!any || p.Y < minY) minY = p.Y;
            any = true;
        }
    }
    AMinX = minX;
    AMinY = minY;
    return any;
}

void OffsetDXFContours(TDXFContourList& AContours, double ADeltaX, double ADeltaY)
{
    for (TDXFContour& contour : AContours) {
        for (TPointF& p : contour.Points) {
            // The sum is formed in double and then rounded to float for the stored point.
            p.X = static_cast<float>(p.X + ADeltaX);
            p.Y = static_cast<float>(p.Y + ADeltaY);
        }
    }
}

TDXFDrawing ReadDXFFile(const std::string& AFileName, const TDXFReadOptions& AOptions)
{
    // Checked first so a missing file gets this message rather than a read error.
    if (!FileExists(AFileName)) throw std::runtime_error("File not found: " + AFileName);
    return ReadDXFBytes(ReadFileBytes(AFileName), AOptions);
}

TDXFDrawing ReadDXFBytes(std::string_view ABytes, const TDXFReadOptions& AOptions)
{
    return ReadDecodedText(DecodeTextToUtf8(ABytes), AOptions);
}

TDXFDrawing ReadAndDiagnoseDXFFile(const std::string& AFileName, const TDXFReadOptions& AOptions,
                                   std::string& ADiagnosis)
{
    if (!FileExists(AFileName)) throw std::runtime_error("File not found: " + AFileName);
    // Decoded once, and the same text serves both the diagnosis and the reading.
    const std::string text = DecodeTextToUtf8(ReadFileBytes(AFileName));
    ADiagnosis = DiagnoseDecodedText(text);
    return ReadDecodedText(text, AOptions);
}

namespace {

TDXFDrawing ReadDecodedText(const std::string& text, const TDXFReadOptions& AOptions)
{
    TDXFDrawing drawing;
    DxfEntities::TLoadContext context;
    context.Options = AOptions;
    // The header and blocks are read only when an option needs them; otherwise the report keeps
    // its unit scale of 1.
    if (AOptions.ApplyUnits || AOptions.ExpandBlocks)
        ReadHeaderAndBlocks(text, context.Report, context.Blocks);
    DxfEntities::TEntityLoader loader(drawing.Entities, context);
    // The same factor on both axes; no transform is set at factor 1.
    if (AOptions.ApplyUnits && context.Report.UnitScale != 1.0)
        loader.SetTransform(TAffine::Scaling(context.Report.UnitScale, context.Report.UnitScale));
    loader.Run(text);

    if (AOptions.JoinPieces) {
        // The loader filled context.Pieces during Run, so joining must come after it.
        const TJoinResult joined = context.Pieces.Join(AOptions.JoinTolerance);
        TDXFReadReport& report = context.Report;
        for (const TJoinedLoop& loop : joined.Loops) {
            TContour points;
            points.reserve(loop.Points.size());
            for (const TJoinPoint& p : loop.Points)
                points.push_back(DxfEntities::MakePoint(p.X, p.Y));
            // A loop with a non-finite point is dropped and counts neither as a contour nor its
            // pieces, while the open, branch and duplicate counts still come from the joiner.
            if (!DxfEntities::AllFinite(points)) continue;
            // Each joined contour takes a fresh group id, continuing after the ids the loader
            // handed out.
            AddContour(context.Contours, std::move(points), true, context.NextGroupID++);
            ++report.JoinedContours;
            report.JoinedPieces += loop.PieceCount;
        }
        report.PiecesLeftOpen = joined.PiecesLeftOpen;
        report.BranchPoints = joined.BranchPoints;
        report.DuplicatePieces = joined.DuplicatePieces;
    }
    // The joined contours were appended to the loader's list, so they follow the outlines read
    // directly.
    drawing.Contours = std::move(context.Contours);
    drawing.Report = context.Report;
    return drawing;
}

} // namespace

std::string DiagnoseDXFEntities(const std::string& AFileName)
{
    // Unlike the read functions, a missing file gives a message rather than an exception.
    if (!FileExists(AFileName)) return "File not found: " + AFileName;
    return DiagnoseDXFBytes(ReadFileBytes(AFileName));
}

std::string DiagnoseDXFBytes(std::string_view ABytes)
{
    return DiagnoseDecodedText(DecodeTextToUtf8(ABytes));
}

namespace {

std::string DiagnoseDecodedText(std::string_view text)
{
    // counts keeps the types in their order of first appearance, and indexOf maps each name to its
    // slot there.
    std::vector<std::pair<std::string, int>> counts;
    std::unordered_map<std::string, size_t> indexOf;
    bool inEntities = false;
    TPairReader pairs(text);
    int code;
    std::string_view value;
    while (pairs.Next(code, value)) {
        // Section markers only switch inEntities, and the marker pair itself is never counted.
        switch (DxfText::SectionEvent(code, value)) {
        case DxfText::TSectionEvent::EntitiesStart:
            inEntities = true;
            continue;
        case DxfText::TSectionEvent::SectionEnd:
            inEntities = false;
            continue;
        case DxfText::TSectionEvent::None:
            break;
        }
        // Inside ENTITIES, each code 0 pair starts an entity, and its value is the type name.
        if (!inEntities || code != 0) continue;
        auto [it, added] = indexOf.try_emplace(std::string(value), counts.size());
        if (added) counts.emplace_back(std::string(value), 0);
        ++counts[it->second].second;
    }

    // Also the answer when an ENTITIES section exists but holds no entity.
    if (counts.empty()) return "No ENTITIES section found or it is completely empty!";
    std::string report = "Entity types found in ENTITIES section:\r\n";
    for (const auto& [name, count] : counts)
        report += "  " + name + "=" + std::to_string(count) + "\r\n";
    return report;
}

} // namespace
