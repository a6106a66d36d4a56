/*
 * Turns the lines of a G-code program into a TGCodePreview of polylines and rapid moves. BuildFrom
 * first walks every line to bound the number of points, then feeds each line in order to one
 * TPreviewScanner, which keeps the last X, Y and Z and appends points to the tail of a single
 * vertex array. Finish closes the last polyline and trims memory. The scanner and GetCoord share
 * CoordinateTextAt and ParseCoordinate, and StartGCodePreview runs the same build on a thread of
 * its own.
 */
#include "views/GCodePreview.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "common/LargePages.h"

namespace {

constexpr int ArcSteps = 30; // every arc becomes ArcSteps + 1 points, whatever its size

char UpperAscii(char C)
{
    return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
}

// Any other character stays in the coordinate text, so "X1.5A2" yields "1.5A2", which
// ParseCoordinate rejects, leaving the old value.
bool EndsCoordinate(char C)
{
    switch (UpperAscii(C)) {
    case ' ':
    case 'F':
    case 'G':
    case 'I':
    case 'J':
    case 'M':
    case 'X':
    case 'Y':
    case 'Z':
        return true;
    default:
        return false;
    }
}

// The text after a key that ends at KeyEnd in S.
std::string_view CoordinateTextAt(std::string_view S, size_t KeyEnd)
{
    // For "X12.5Y3" with KeyEnd just after X, End stops at Y and the text is "12.5".
    size_t End = KeyEnd;
    while (End < S.size() && !EndsCoordinate(S[End]))
        ++End;
    return S.substr(KeyEnd, End - KeyEnd);
}

template <typename Emit>
void ForEachArcPoint(double StartX, double StartY, double EndX, double EndY, double IVal, double JVal,
                     double AZ, bool CW, Emit&& EmitPoint)
{
    const double Cx = StartX + IVal;
    const double Cy = StartY + JVal;
    const double Dx = StartX - Cx;
    const double Dy = StartY - Cy;
    const double R = std::sqrt(Dx * Dx + Dy * Dy);
    const double A0 = std::atan2(StartY - Cy, StartX - Cx);
    double A1 = std::atan2(EndY - Cy, EndX - Cx);
    constexpr double TwoPi = 2.0 * std::numbers::pi;
    // A clockwise arc needs A1 below A0, so equal angles sweep a full turn. For example, A0 = 0
    // and A1 = π/2 with CW gives A1 = -3π/2, a 270° clockwise sweep.
    if (CW) {
        if (A1 >= A0) A1 -= TwoPi;
    } else {
        if (A1 <= A0) A1 += TwoPi;
    }
    // The step is negative for clockwise arcs; I = 0 repeats the start point and I = ArcSteps
    // lands on A1.
    const double Step = (A1 - A0) / ArcSteps;
    for (int I = 0; I <= ArcSteps; ++I) {
        const double A = A0 + I * Step;
        EmitPoint(Cx + R * std::cos(A), Cy + R * std::sin(A), AZ);
    }
}

// The scanner of the preview. The polyline being built (CurSeg) is the tail of the vertex
// array from SegStart on, so no point costs an allocation of its own.
class TPreviewScanner
{
  public:
    // PointBound: at most this many points will be made (each line adds one point, an arc
    // 31, and the first cut may add the origin), so the array never has to move.
    explicit TPreviewScanner(size_t PointBound)
    {
        // The reserve must come before data() is taken: the bound keeps the block from moving, so
        // the pointer given to PreferLargePages stays valid.
        Result.Preview.Vertices.reserve(PointBound);
        PreferLargePages(Result.Preview.Vertices.data(), PointBound * sizeof(TPreviewVertex));
    }

    void ScanLine(std::string_view Line)
    {
        std::string_view S = Line;
        // Upper is reused from line to line, so only lines with lower case pay for a copy; S may
        // view it until the next call.
        if (HasLowerCase(Line)) {
            Upper.assign(Line);
            for (char& C : Upper)
                C = UpperAscii(C);
            S = Upper;
        }

        // One pass finds the first X, Y, Z, I, J and whether G2 or G3 occur anywhere.
        size_t PosX = npos, PosY = npos, PosZ = npos, PosI = npos, PosJ = npos;
        bool HasG2 = false, HasG3 = false;
        const size_t N = S.size();
        for (size_t K = 0; K < N; ++K) {
            switch (S[K]) {
            case 'X':
                if (PosX == npos) PosX = K;
                break;
            case 'Y':
                if (PosY == npos) PosY = K;
                break;
            case 'Z':
                if (PosZ == npos) PosZ = K;
                break;
            case 'I':
                if (PosI == npos) PosI = K;
                break;
            case 'J':
                if (PosJ == npos) PosJ = K;
                break;
            case 'G':
                if (K + 1 < N) {
                    HasG2 = HasG2 || S[K + 1] == '2';
                    HasG3 = HasG3 || S[K + 1] == '3';
                }
                break;
            default:
                break;
            }
        }

        // Axes missing from the line, or failing to parse, keep the previous position.
        double NewX = XPos, NewY = YPos, NewZ = ZPos;
        if (PosX != npos) ParseCoordinate(CoordinateTextAt(S, PosX + 1), NewX);
        if (PosY != npos) ParseCoordinate(CoordinateTextAt(S, PosY + 1), NewY);
        if (PosZ != npos) ParseCoordinate(CoordinateTextAt(S, PosZ + 1), NewZ);

        // A rapid test comes first, so it wins over any G2 or G3 on the same line. The open
        // polyline is closed, and the next one starts at the rapid's end point.
        if (IsRapid(S)) {
            FlushSegment();
            AppendRapid(NewX, NewY, NewZ);
            Append(NewX, NewY, NewZ);
        } else if (HasG2 || HasG3) {
            // After a flush the polyline is empty, so the current position becomes its first point
            // before the arc's 31 points, the first of which repeats it.
            EnsureSegStart(XPos, YPos, ZPos);
            double IVal = 0.0, JVal = 0.0;
            if (PosI != npos) ParseCoordinate(CoordinateTextAt(S, PosI + 1), IVal);
            if (PosJ != npos) ParseCoordinate(CoordinateTextAt(S, PosJ + 1), JVal);
            ForEachArcPoint(XPos, YPos, NewX, NewY, IVal, JVal, NewZ, HasG2,
                            [this](double X, double Y, double Z) { Append(X, Y, Z); });
        } else {
            // A line without motion also lands here and appends the unchanged position; the one
            // point per line in PointBound covers it.
            EnsureSegStart(XPos, YPos, ZPos);
            Append(NewX, NewY, NewZ);
        }
        XPos = NewX;
        YPos = NewY;
        ZPos = NewZ;
        ++Result.LineCount;
    }

    TGCodePreviewResult Finish()
    {
        FlushSegment();
        auto& Vertices = Result.Preview.Vertices;
        // Shrinks only when over an eighth of the capacity is unused: 1000 points in room for 1200
        // leaves 200 > 125, so it shrinks.
        if (Vertices.capacity() - Vertices.size() > Vertices.size() / 8) Vertices.shrink_to_fit();
        Result.Preview.RapidVertices.shrink_to_fit();
        Result.TotalPoints = Result.Preview.Vertices.size();
        return std::move(Result);
    }

  private:
    static constexpr size_t npos = std::string_view::npos;

    static bool HasLowerCase(std::string_view S)
    {
        for (char C : S)
            if (C >= 'a' && C <= 'z') return true;
        return false;
    }

    static bool IsRapid(std::string_view S)
    {
        // Only the first blank-separated word of the trimmed line counts: "G0 X1" and " G00" are
        // rapids, "G0X1" is not.
        size_t First = 0, Last = S.size();
        while (First < Last && static_cast<unsigned char>(S[First]) <= ' ')
            ++First;
        while (Last > First && static_cast<unsigned char>(S[Last - 1]) <= ' ')
            --Last;
        std::string_view Token = S.substr(First, Last - First);
        Token = Token.substr(0, Token.find(' '));
        return Token == "G0" || Token == "G00";
    }

    size_t CurrentSize() const { return Result.Preview.Vertices.size() - SegStart; }

    void Append(double X, double Y, double Z)
    {
        const TPreviewVertex V{float(X), float(Y), float(Z)};
        // A broken program may drive a coordinate out of range; such a point is not drawn.
        if (!std::isfinite(V.X) || !std::isfinite(V.Y) || !std::isfinite(V.Z)) return;
        Result.Preview.Vertices.push_back(V);
    }

    void AppendRapid(double X, double Y, double Z)
    {
        // Compared before rounding to float, so only an exact repeat of the position is skipped.
        if (X == XPos && Y == YPos && Z == ZPos) return;
        const TPreviewVertex From{float(XPos), float(YPos), float(ZPos)};
        const TPreviewVertex To{float(X), float(Y), float(Z)};
        for (const TPreviewVertex& V : {From, To})
            if (!std::isfinite(V.X) || !std::isfinite(V.Y) || !std::isfinite(V.Z)) return;
        Result.Preview.RapidVertices.push_back(From);
        Result.Preview.RapidVertices.push_back(To);
    }

    void FlushSegment()
    {
        auto& Vertices = Result.Preview.Vertices;
        // A single leftover point, such as the end of a rapid followed by another rapid, is
        // trimmed away instead of forming a polyline.
        if (CurrentSize() > 1) {
            Result.Preview.SegmentStarts.push_back(Vertices.size());
            SegStart = Vertices.size();
        } else {
            Vertices.resize(SegStart);
        }
    }

    void EnsureSegStart(double SX, double SY, double SZ)
    {
        if (CurrentSize() == 0) Append(SX, SY, SZ);
    }

    TGCodePreviewResult Result;
    std::string Upper;
    // Index in Vertices where the open polyline begins; after each flush it equals the last entry
    // of SegmentStarts.
    size_t SegStart = 0;
    // Starting at the origin is why the first cut may add the origin point.
    double XPos = 0.0, YPos = 0.0, ZPos = 0.0;
};

// Whether a line holds "G2" or "G3" in capitals (the form of a cleaned program).
bool MayBeArc(std::string_view Line)
{
    const char* P = Line.data();
    const char* End = P + Line.size();
    while (P < End) {
        // memchr jumps to each G; a G at the very end has no digit after it and ends the search.
        const char* G = static_cast<const char*>(std::memchr(P, 'G', size_t(End - P)));
        if (!G || G + 1 >= End) return false;
        if (G[1] == '2' || G[1] == '3') return true;
        P = G + 1;
    }
    return false;
}

// Line(I) gives line I of Count lines.
template <typename LineAt> TGCodePreviewResult BuildFrom(size_t Count, LineAt&& Line)
{
    // One point per line, one more for the origin, and ArcSteps extra per possible arc, since an
    // arc adds ArcSteps + 1 points, one of them already counted for its line.
    size_t PointBound = Count + 1;
    for (size_t I = 0; I < Count; ++I)
        if (MayBeArc(Line(I))) PointBound += ArcSteps;
    TPreviewScanner Scanner(PointBound);
    for (size_t I = 0; I < Count; ++I)
        Scanner.ScanLine(Line(I));
    return Scanner.Finish();
}

template <typename Line> TGCodePreviewResult BuildFrom(std::span<const Line> Lines)
{
    // The lambda copies only the span, and each entry is viewed as a string_view whether it is a
    // string or a string_view.
    return BuildFrom(Lines.size(), [Lines](size_t I) { return std::string_view(Lines[I]); });
}

} // namespace

void TGCodePreview::Clear()
{
    Vertices.clear();
    // Restores the single leading 0 so that SegmentCount is 0 again.
    SegmentStarts.assign(1, 0);
    RapidVertices.clear();
}

TGCodePreview TGCodePreview::FromPasses(const TToolpathPassList& Passes)
{
    TGCodePreview Preview;
    for (const TToolpathPass& Pass : Passes) {
        const size_t Start = Preview.Vertices.size();
        for (const TToolpathPoint3D& P : Pass) {
            const TPreviewVertex V{float(P.X), float(P.Y), float(P.Z)};
            if (std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z)) Preview.Vertices.push_back(V);
        }
        // The same rule as FlushSegment: a pass left with fewer than two finite points adds
        // nothing.
        if (Preview.Vertices.size() - Start > 1)
            Preview.SegmentStarts.push_back(Preview.Vertices.size());
        else
            Preview.Vertices.resize(Start);
    }
    return Preview;
}

TToolpathPassList TGCodePreview::ToPasses() const
{
    TToolpathPassList Passes;
    Passes.reserve(SegmentCount());
    for (size_t I = 0; I < SegmentCount(); ++I) {
        TToolpathPass& Pass = Passes.emplace_back();
        // The points come back widened from float, so they keep the single-precision rounding.
        for (const TPreviewVertex& V : Segment(I))
            Pass.push_back({V.X, V.Y, V.Z});
    }
    return Passes;
}

std::string GetCoord(std::string_view S, std::string_view Key)
{
    // Only S is upper-cased, so a Key with lower case never matches; find takes the first
    // occurrence anywhere in the text.
    std::string Upper(S);
    for (char& C : Upper)
        C = UpperAscii(C);
    if (Key.empty()) return {};
    const size_t Pos = Upper.find(Key);
    if (Pos == std::string::npos) return {};
    return std::string(CoordinateTextAt(Upper, Pos + Key.size()));
}

namespace {

// Plain decimals such as -123.456 with at most 15 digits: converted exactly (a whole number
// below 2^53 divided by a power of ten below 10^23 is correctly rounded). Anything else is
// left to from_chars.
bool ParsePlainDecimal(std::string_view Text, double& Value)
{
    // Example "-12.345": Mantissa 12345 and Decimals 3 give 12345 / 1e3 = 12.345, then the sign.
    // At most 15 digits keeps Decimals within the table and Mantissa below 2^53. Text such as "-"
    // or "." has no digit and fails.
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t K = 0;
    const bool Negative = !Text.empty() && Text[0] == '-';
    if (Negative) ++K;
    uint64_t Mantissa = 0;
    int Digits = 0, Decimals = 0;
    bool Point = false, Any = false;
    for (; K < Text.size(); ++K) {
        const char C = Text[K];
        if (C >= '0' && C <= '9') {
            if (++Digits > 15) return false;
            Mantissa = Mantissa * 10 + uint64_t(C - '0');
            Decimals += Point ? 1 : 0;
            Any = true;
        } else if (C == '.' && !Point) {
            Point = true;
        } else {
            return false;
        }
    }
    if (!Any) return false;
    const double Magnitude = double(Mantissa) / PowersOfTen[Decimals];
    Value = Negative ? -Magnitude : Magnitude;
    return true;
}

} // namespace

bool ParseCoordinate(std::string_view Text, double& Value)
{
    if (ParsePlainDecimal(Text, Value)) return true;
    // A leading '+' is stripped here for from_chars; a second sign after it, as in "+-1", is
    // refused. Exponents, longer numbers and "inf" reach from_chars, and the finite check turns
    // "inf" away.
    if (!Text.empty() && Text.front() == '+') {
        Text.remove_prefix(1);
        if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) return false;
    }
    if (Text.empty()) return false;
    double Parsed = 0.0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Parsed);
    if (Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Parsed)) return false;
    Value = Parsed;
    return true;
}

void DrawArc(double StartX, double StartY, double EndX, double EndY, double IVal, double JVal, double AZ,
             bool CW, std::vector<TToolpathPoint3D>& Points)
{
    ForEachArcPoint(StartX, StartY, EndX, EndY, IVal, JVal, AZ, CW, [&Points](double X, double Y, double Z) {
        Points.push_back({X, Y, Z});
    });
}

TGCodePreviewResult BuildGCodePreview(std::span<const std::string> Lines)
{
    return BuildFrom(Lines);
}

TGCodePreviewResult BuildGCodePreview(std::span<const std::string_view> Lines)
{
    return BuildFrom(Lines);
}

TGCodePreviewResult BuildGCodePreview(std::string_view Text, std::span<const size_t> LineEnds)
{
    return BuildFrom(LineEnds.size(), [Text, LineEnds](size_t I) {
        const size_t Begin = I == 0 ? 0 : LineEnds[I - 1];
        return Text.substr(Begin, LineEnds[I] - Begin);
    });
}

std::future<TGCodePreviewResult> StartGCodePreview(std::shared_ptr<const void> Owner, std::string_view Text,
                                                   std::span<const size_t> LineEnds)
{
    // Only views of Text and LineEnds are captured, so the Owner copy in the lambda is what keeps
    // their storage alive until the build ends.
    return std::async(std::launch::async, [Owner = std::move(Owner), Text, LineEnds] {
        return BuildGCodePreview(Text, LineEnds);
    });
}

std::string FormatGCodePreviewSummary(const TGCodePreviewResult& Result)
{
    // TotalPoints counts the cutting vertices only; rapids are not included.
    return std::to_string(Result.LineCount) + " Zeilen geladen, " + std::to_string(Result.TotalPoints) +
           " Punkte in " + std::to_string(Result.Preview.SegmentCount()) + " Abschnitten";
}
