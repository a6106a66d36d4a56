/*
 * Writes a CAM project as CR LF lines of "Key=value" and reads it back by position, telling the
 * user about whatever does not fit. FormatProject writes a header of eight lines (the signature,
 * the drawing path, two counters, three stock texts and the operation count) followed by one block
 * of 23 lines per operation. The end marker line of each block also carries tab-separated
 * additions. ParseProject checks the signature, counts the lines to know how many blocks the file
 * holds, and reads the header and each block through TProjectReader. That reader takes one line
 * per value and falls back to a default, with a note, when a value is bad.
 */
#include "cam/ProjectFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "common/AtomicFile.h"
#include "common/TextDecoding.h"
#include "common/TextFields.h"

namespace {

// Must match what FormatProject writes before the first block, the signature and seven values;
// ParseProject counts blocks from the line after these.
constexpr size_t HeaderLines = 8;
// The start marker, 21 values and the end marker. ReadOperation, FormatProject and this count must
// change together, or the block arithmetic in ParseProject misplaces every operation.
constexpr size_t BlockLines = 23;
// Operations a file may name beyond the blocks it holds; they load empty, as after a
// truncated save. A larger count is a broken file and must not allocate without bound.
constexpr int64_t MaximumMissingOperations = 100;
// Notes about single values; notes about the file's structure are always kept.
constexpr size_t MaximumValueNotes = 40;
// Longest stretch of file text quoted in a note; a longer text is cut here and ends in "...".
constexpr size_t QuotedTextLimit = 40;

// The part of a number text that from_chars reads: blanks around it and a leading "+" go.
std::string_view NumberBody(std::string_view Text)
{
    Text = StripBlanksAndControls(Text);
    // A single '+' goes, but not one before another sign: "+-5" keeps its '+' so that from_chars
    // fails on it instead of reading -5. A lone "+" is kept and fails as well.
    if (Text.size() > 1 && Text[0] == '+' && Text[1] != '+' && Text[1] != '-') Text.remove_prefix(1);
    return Text;
}

template <typename T> bool ParseInteger(std::string_view Text, T& Value)
{
    const std::string_view body = NumberBody(Text);
    // Read through int64_t and then checked against T's range, so "-1" for a uint32_t or
    // 3000000000 for an int32_t fails instead of wrapping round.
    const std::optional<int64_t> wide = ReadWholeNumber<int64_t>(body);
    if (!wide || *wide < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        *wide > static_cast<int64_t>(std::numeric_limits<T>::max()))
        return false;
    Value = static_cast<T>(*wide);
    return true;
}

// Calls Piece for every piece between separators, empty pieces included.
template <typename F> void ForEachPiece(std::string_view Text, char Separator, F&& Piece)
{
    // Example: "a;;b" gives "a", "", "b", and an empty text gives one empty piece; callers that
    // want nothing for a blank text check for it first.
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find(Separator, start);
        if (at == std::string_view::npos) {
            Piece(Text.substr(start));
            return;
        }
        Piece(Text.substr(start, at - start));
        start = at + 1;
    }
}

size_t PieceCount(std::string_view Text, char Separator)
{
    // One more than the separators, the same count ForEachPiece gives; used only to reserve.
    return static_cast<size_t>(std::count(Text.begin(), Text.end(), Separator)) + 1;
}

// A coordinate must fit a float: narrowing a larger double is undefined. The text of the
// largest float is a little above it and still means it.
float ParseCoordinate(std::string_view Text, size_t& BadValues)
{
    constexpr double largest = std::numeric_limits<float>::max();
    // The step between floats near the largest is 2^104, so texts up to half a step above it are
    // clamped to the largest float instead of being refused.
    const double roundsToLargest = largest + std::ldexp(1.0, 103); // half a float step above it
    double value = 0.0;
    if (ParseProjectNumber(Text, value)) {
        if (std::fabs(value) <= largest) return static_cast<float>(value);
        if (std::fabs(value) < roundsToLargest) return static_cast<float>(std::copysign(largest, value));
    }
    // Not a number, or too large for a float: counted for the caller's note and read as 0.
    ++BadValues;
    return 0.0f;
}

TPointF DecodePoint(std::string_view Piece, size_t& BadValues)
{
    const size_t comma = Piece.find(',');
    // A piece with no comma lacks both coordinates, so both are counted as bad.
    if (comma == std::string_view::npos) {
        BadValues += 2;
        return TPointF{};
    }
    const std::string_view rest = Piece.substr(comma + 1);
    const float x = ParseCoordinate(Piece.substr(0, comma), BadValues);
    // Anything after a second comma is ignored: "1,2,3" gives (1, 2).
    const float y = ParseCoordinate(rest.substr(0, rest.find(',')), BadValues);
    return TPointF{x, y};
}

std::vector<TPointF> DecodePoints(std::string_view Text, size_t& BadValues)
{
    std::vector<TPointF> points;
    // Without this check a blank text would give one bad point from its single empty piece.
    if (StripBlanksAndControls(Text).empty()) return points;
    points.reserve(PieceCount(Text, ';'));
    ForEachPiece(Text, ';', [&](std::string_view piece) { points.push_back(DecodePoint(piece, BadValues)); });
    return points;
}

std::vector<TContour> DecodeContours(std::string_view Text, size_t& BadValues)
{
    std::vector<TContour> contours;
    if (StripBlanksAndControls(Text).empty()) return contours;
    contours.reserve(PieceCount(Text, '|'));
    // Each '|' piece is one contour; an empty piece between two '|' gives a contour with no
    // points, since DecodePoints returns none for it.
    ForEachPiece(Text, '|',
                 [&](std::string_view piece) { contours.push_back(DecodePoints(piece, BadValues)); });
    return contours;
}

std::vector<double> DecodeDoubles(std::string_view Text, size_t& BadValues)
{
    std::vector<double> values;
    if (StripBlanksAndControls(Text).empty()) return values;
    values.reserve(PieceCount(Text, ';'));
    ForEachPiece(Text, ';', [&](std::string_view piece) {
        double value = 0.0;
        // A bad value is kept as 0 instead of being dropped, so the values after it keep their
        // positions.
        if (!ParseProjectNumber(piece, value)) {
            value = 0.0;
            ++BadValues;
        }
        values.push_back(value);
    });
    return values;
}

void AppendPoint(std::string& Out, const TPointF& Point)
{
    // The float is widened to double exactly, and 15 significant digits are more than a float
    // needs to read back to the same value.
    Out += FormatProjectNumber(static_cast<double>(Point.X));
    Out += ',';
    Out += FormatProjectNumber(static_cast<double>(Point.Y));
}

void AppendPoints(std::string& Out, const std::vector<TPointF>& Points)
{
    for (size_t i = 0; i < Points.size(); ++i) {
        // The separator goes only between points, so an empty list writes an empty text.
        if (i > 0) Out += ';';
        AppendPoint(Out, Points[i]);
    }
}

// Lines end at CR LF, LF or CR; a line end at the very end of the text starts no new line.
class TLineCursor
{
  public:
    explicit TLineCursor(std::string_view Text) : FText(Text) {}

    bool Next(std::string_view& Line)
    {
        // Past the end there is no further line, so a text that ends in a line break yields no
        // empty last line.
        if (FPosition >= FText.size()) return false;
        const size_t end = FText.find_first_of("\r\n", FPosition);
        if (end == std::string_view::npos) {
            Line = FText.substr(FPosition);
            FPosition = FText.size();
        } else {
            Line = FText.substr(FPosition, end - FPosition);
            FPosition = end + 1;
            // CR LF counts as one break, and a lone CR or LF ends a line by itself: "a\r\nb\rc"
            // gives "a", "b" and "c".
            if (FText[end] == '\r' && FPosition < FText.size() && FText[FPosition] == '\n') ++FPosition;
        }
        ++FLineNumber;
        return true;
    }

    // The number of the line Next gave last, from 1.
    size_t LineNumber() const { return FLineNumber; }

  private:
    std::string_view FText;
    size_t FPosition = 0;
    size_t FLineNumber = 0;
};

size_t CountLines(std::string_view Text)
{
    // Uses the same line rules as the reader, so the block arithmetic in ParseProject agrees with
    // the lines TProjectReader will reach.
    TLineCursor cursor(Text);
    std::string_view line;
    while (cursor.Next(line)) {
    }
    return cursor.LineNumber();
}

std::string Quoted(std::string_view Text)
{
    if (Text.size() <= QuotedTextLimit) return "\"" + std::string(Text) + "\"";
    return "\"" + std::string(Text.substr(0, QuotedTextLimit)) + "...\"";
}

// Reads values by position: each read takes the next line and yields the text after its
// first "=", the whole line without one, and an empty text past the end. Keys are only
// compared to tell the user about a file whose lines have shifted.
class TProjectReader
{
  public:
    // Notes is held by reference and must outlive the reader; ParseProject passes its result's
    // vector.
    TProjectReader(std::string_view Text, std::vector<std::string>& Notes) : FCursor(Text), FNotes(Notes) {}

    // Used for the signature and for each block's start marker, whose text is never checked.
    void Skip()
    {
        std::string_view line;
        FCursor.Next(line);
    }

    // The next line as it is; empty past the end.
    std::string_view Line()
    {
        std::string_view line;
        // Past the end this gives an empty text, which ReadAdditions then treats as a missing
        // marker.
        if (!FCursor.Next(line)) return {};
        return line;
    }

    size_t LineNumber() const { return FCursor.LineNumber(); }

    std::string Text(std::string_view Key, size_t Operation)
    {
        std::string_view value;
        Take(Key, Operation, value);
        return std::string(value);
    }

    // Past the end Default is returned without a note; a present text that is not a number, an
    // empty one included, gives Default with a note. Example: "Depth=abc" is noted and Depth stays
    // 0.
    double Number(std::string_view Key, size_t Operation, double Default)
    {
        std::string_view text;
        double value = Default;
        if (Take(Key, Operation, text) && !ParseProjectNumber(text, value)) {
            NotANumber(Key, Operation, text, FormatProjectNumber(Default));
            return Default;
        }
        return value;
    }

    template <typename T> T Integer(std::string_view Key, size_t Operation, T Default)
    {
        std::string_view text;
        T value = Default;
        // Like Number, but a whole number outside T's range also counts as not a number.
        if (Take(Key, Operation, text) && !ParseInteger(text, value)) {
            NotANumber(Key, Operation, text, std::to_string(Default));
            return Default;
        }
        return value;
    }

    template <typename T, typename Decode>
    T Array(std::string_view Key, size_t Operation, Decode&& DecodeWithCount)
    {
        std::string_view text;
        // Past the end the decoder sees an empty text and returns an empty array.
        Take(Key, Operation, text);
        size_t badValues = 0;
        T values = DecodeWithCount(text, badValues);
        // The decoders count bad values instead of failing, so one note per field tells how many
        // were replaced by 0, naming the line just taken.
        if (badValues > 0)
            ValueNote("Line " + std::to_string(FCursor.LineNumber()) + ": " + std::to_string(badValues) +
                      " value(s) of " + Field(Key, Operation) + " are not numbers; 0 used.");
        return values;
    }

    // Lines after the last operation read; they are ignored, but a reader should know.
    void NoteUnreadLines(size_t LineCount)
    {
        // LineCount comes from CountLines, so the note spans from the line after the last read to
        // the last line of the file.
        const size_t first = FCursor.LineNumber() + 1;
        std::string_view line;
        bool anyText = false;
        while (FCursor.Next(line))
            anyText = anyText || !StripBlanksAndControls(line).empty();
        if (anyText)
            FileNote("Lines " + std::to_string(first) + " to " + std::to_string(LineCount) +
                     " are not part of any operation read and are ignored.");
    }

    // Structural notes bypass the ValueNote limit and are always kept.
    void FileNote(std::string Note) { FNotes.push_back(std::move(Note)); }

    // A note about a single value; only the first few are kept.
    void ValueNote(std::string Note)
    {
        // Notes 1 to 40 are kept, the 41st is replaced by the summary line, and later ones are
        // dropped.
        if (FValueNotes < MaximumValueNotes)
            FNotes.push_back(std::move(Note));
        else if (FValueNotes == MaximumValueNotes)
            FNotes.push_back("More values were wrong; only the first " + std::to_string(MaximumValueNotes) +
                             " are listed.");
        // The count stops at 41, so the summary is written only once.
        if (FValueNotes <= MaximumValueNotes) ++FValueNotes;
    }

  private:
    static std::string Field(std::string_view Key, size_t Operation)
    {
        std::string field(Key);
        // Operation 0 stands for the header, whose values are named by key alone.
        if (Operation > 0) field += " of operation " + std::to_string(Operation);
        return field;
    }

    bool Take(std::string_view Key, size_t Operation, std::string_view& Value)
    {
        std::string_view line;
        // False only past the end of the text, where the callers keep their defaults without a
        // note.
        if (!FCursor.Next(line)) {
            Value = {};
            return false;
        }
        // Taken after Next, so it is the number of the line just read.
        const std::string number = std::to_string(FCursor.LineNumber());
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            ValueNote("Line " + number + " has no \"=\"; its whole text is read as " + Field(Key, Operation) +
                      ".");
            Value = line;
            return true;
        }
        // A different key is only noted and the value is still used, because every value is found
        // by its position and not by its key.
        if (line.substr(0, equals) != Key)
            ValueNote("Line " + number + ": key " + Quoted(line.substr(0, equals)) + " where \"" +
                      std::string(Key) + "\" was expected; read as " + Field(Key, Operation) + " anyway.");
        Value = line.substr(equals + 1);
        return true;
    }

    void NotANumber(std::string_view Key, size_t Operation, std::string_view Text, const std::string& Default)
    {
        ValueNote("Line " + std::to_string(FCursor.LineNumber()) + ": " + Field(Key, Operation) + " " +
                  Quoted(Text) + " is not a valid number; " + Default + " used.");
    }

    TLineCursor FCursor;
    std::vector<std::string>& FNotes;
    size_t FValueNotes = 0;
};

// The end marker line of an operation carries the values added after the first version of the
// format, as tab-separated "Key=value" pieces behind the marker. Older readers skip the marker
// line without looking at it, so they read such a file as before; this reader skips pieces
// it does not know in the same way.
void ReadAdditions(TProjectReader& Reader, TOperationData& Op, size_t Number)
{
    // The line is consumed even when it is not an end marker or the file has ended, so the next
    // block still starts where the count expects.
    const std::string_view line = Reader.Line();
    if (!line.starts_with(OperationEndMarker)) return;
    const std::string_view rest = line.substr(std::string_view(OperationEndMarker).size());
    const std::string where = "Line " + std::to_string(Reader.LineNumber()) + ": ";
    const std::string of = " of operation " + std::to_string(Number);
    // The writer puts a tab right after the marker, so the first piece is empty; like any piece
    // without '=' or with an unknown key, it is skipped.
    ForEachPiece(rest, '\t', [&](std::string_view piece) {
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value = piece.substr(equals + 1);
        if (key == "SpindleSpeed") {
            int32_t speed = 0;
            // A bad or negative speed leaves the DefaultSpindleSpeed that ReadOperation set, which
            // is the value the note names.
            if (ParseInteger(value, speed) && speed >= 0)
                Op.SpindleSpeed = speed;
            else
                Reader.ValueNote(where + "SpindleSpeed" + of + " " + Quoted(value) +
                                 " is not a valid speed; " + std::to_string(DefaultSpindleSpeed) + " used.");
        } else if (key == "Method") {
            // An unknown method word leaves Method unset, so the operation does not claim a method
            // its toolpaths may not come from.
            if (IsMillingMethodWord(value)) Op.Method = MillingMethodFromWord(value);
        } else if (key == "Direction") {
            // An unknown direction word gives climb, through the first entry of the table.
            Op.Direction = CutDirectionFromWord(value);
        } else if (key == "CutOrder") {
            // Only the exact word "Nested" turns ordering on; any other value leaves it off.
            Op.OrderCuts = value == "Nested";
        } else if (key == "TabsFromStock") {
            double thickness = 0.0;
            // Read with from_chars directly, without NumberBody, so blanks or a '+' make the value
            // invalid. Only a finite value above 0 is a thickness.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), thickness);
            if (error == std::errc() && end == value.data() + value.size() && std::isfinite(thickness) &&
                thickness > 0.0)
                Op.TabStockThickness = thickness;
            else
                Reader.ValueNote(where + "TabsFromStock" + of + " " + Quoted(value) +
                                 " is not a stock thickness; tabs are measured from the bottom of the cut.");
        } else if (key == "Arcs") {
            // Only the exact word "On" turns arcs on.
            Op.ArcsAsArcs = value == "On";
        } else if (key == "Entry") {
            Op.Entry = EntryMoveFromWord(value);
        } else if (key == "RampAngle" || key == "HelixDiameterPct") {
            const bool ramp = key == "RampAngle";
            double number = 0.0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // A ramp angle must lie strictly between 0 and 90 degrees, and a helix share only
            // above 0; an invalid value keeps the default that TOperationData starts with.
            const bool valid = error == std::errc() && end == value.data() + value.size() &&
                               std::isfinite(number) && number > 0.0 && (!ramp || number < 90.0);
            if (valid)
                (ramp ? Op.RampAngle : Op.HelixDiameterPct) = number;
            else
                Reader.ValueNote(where + std::string(key) + of + " " + Quoted(value) + " is not valid; " +
                                 FormatProjectNumber(ramp ? DefaultRampAngle : DefaultHelixDiameterPct) +
                                 " used.");
        } else if (key == "Tool") {
            // Only the first '=' splits the piece, so a tool name that itself holds '=' reads back
            // whole.
            Op.ToolName = std::string(value);
        } else if (key == "Contours") {
            size_t badValues = 0;
            Op.SourceContours = DecodeContours(value, badValues);
            if (badValues > 0) {
                // Contours with holes in them would shape wrong toolpaths: none are kept.
                Op.SourceContours.clear();
                Reader.ValueNote(where + "the contours" + of +
                                 " hold values that are not numbers; they are not used.");
            }
        }
    });
}

// Reads the block lines in exactly the order FormatProject writes them. Because each read takes
// the next line, adding, dropping or moving a read would misplace every later value. The defaults
// apply when a line is missing or not a number.
TOperationData ReadOperation(TProjectReader& Reader, size_t Number)
{
    TOperationData op;
    Reader.Skip(); // start marker
    op.Name = Reader.Text("Name", Number);
    op.GroupID = Reader.Integer<uint32_t>("GroupID", Number, 0);
    TakeKindWord(op, Reader.Text("OpKind", Number));
    op.ToolDiameter = Reader.Number("ToolDiameter", Number, 1.0);
    op.StepOverPct = Reader.Number("StepOverPct", Number, 80.0);
    op.Depth = Reader.Number("Depth", Number, 0.0);
    op.DepthPerPass = Reader.Number("DepthPerPass", Number, 1.5);
    op.FeedRate = Reader.Number("FeedRate", Number, 500.0);
    op.PlungeRate = Reader.Number("PlungeRate", Number, 150.0);
    op.TabCount = Reader.Integer<int32_t>("TabCount", Number, 0);
    op.TabWidth = Reader.Number("TabWidth", Number, 3.0);
    op.TabHeight = Reader.Number("TabHeight", Number, 1.0);
    TakeTabModeWord(op, Reader.Text("TabMode", Number));
    op.TabFractions = Reader.Array<std::vector<double>>("TabFractions", Number, DecodeDoubles);
    op.Toolpaths = Reader.Array<TToolpathSet>("Toolpaths", Number, DecodeContours);
    op.DrillPositions = Reader.Array<std::vector<TPointF>>("DrillPositions", Number, DecodePoints);
    op.DrillDepth = Reader.Number("DrillDepth", Number, 0.0);
    op.DrillFeed = Reader.Number("DrillFeed", Number, 150.0);
    op.DrillDwell = Reader.Number("DrillDwell", Number, 0.0);
    op.DrillPeckStep = Reader.Number("DrillPeckStep", Number, 0.0);
    op.DrillRetract = Reader.Number("DrillRetract", Number, 5.0);
    // Set before ReadAdditions, which replaces it only with a valid speed from the marker line; a
    // block without one gets DefaultSpindleSpeed and not TOperationData's 0.
    op.SpindleSpeed = DefaultSpindleSpeed;
    ReadAdditions(Reader, op, Number);
    // The file holds no program text, so nothing loaded matches any cached G-code.
    op.CachedGCodeValid = false;
    return op;
}

// A text as one line: a line break inside would shift every following line of the file.
void AppendLineText(std::string& Out, std::string_view Text)
{
    // Example: "a\r\nb" is written as "a  b", two blanks, so the value still fills exactly one
    // line.
    for (char c : Text)
        Out += (c == '\r' || c == '\n') ? ' ' : c;
}

// Only values that differ from what a file without them gives are written, so a project
// without them is saved as before, byte for byte.
void AppendAdditions(std::string& Out, const TOperationData& Op)
{
    // Tabs are replaced as well, because they separate the pieces of the marker line.
    const auto piece = [&Out](std::string_view Key, std::string_view Value) {
        Out += '\t';
        Out += Key;
        Out += '=';
        for (char c : Value)
            Out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    };
    // Each test is the opposite of what a reader gets when the piece is missing:
    // DefaultSpindleSpeed for the speed, TOperationData's defaults for the rest.
    if (Op.SpindleSpeed != DefaultSpindleSpeed) piece("SpindleSpeed", std::to_string(Op.SpindleSpeed));
    if (!Op.ToolName.empty()) piece("Tool", Op.ToolName);
    if (Op.OrderCuts) piece("CutOrder", "Nested");
    if (Op.TabStockThickness > 0.0) piece("TabsFromStock", FormatProjectNumber(Op.TabStockThickness));
    if (Op.ArcsAsArcs) piece("Arcs", "On");
    if (Op.Entry != TEntryMove::Plunge) piece("Entry", EntryMoveWord(Op.Entry));
    if (Op.RampAngle != DefaultRampAngle) piece("RampAngle", FormatProjectNumber(Op.RampAngle));
    if (Op.HelixDiameterPct != DefaultHelixDiameterPct)
        piece("HelixDiameterPct", FormatProjectNumber(Op.HelixDiameterPct));
    // Written only for milling operations that know their method. Direction is written whenever
    // Method is, climb included, and the contours only when there are any.
    if (!IsDrillingOperation(Op) && Op.Method) {
        piece("Method", MillingMethodWord(*Op.Method));
        piece("Direction", CutDirectionWord(Op.Direction));
        if (!Op.SourceContours.empty()) piece("Contours", EncodeToolpaths(Op.SourceContours));
    }
}

} // namespace

// Writes at most 15 significant digits with trailing zeros dropped: in plain notation for decimal
// exponents from -4 to 14, otherwise as a mantissa with "E+" or "E-". ParseProjectNumber reads
// every form back except "NAN" and "INF", which it refuses as not finite.
std::string FormatProjectNumber(double Value)
{
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    if (Value == 0.0) return "0";

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]dd
    char buffer[48];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific, 14).ptr;
    std::string_view text(buffer, static_cast<size_t>(written - buffer));
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    // The trimmed digits of 0.1 are "1"; at least one digit always stays.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Skipping 'e' and its sign leaves the decimal digits of the exponent, whose sign is then
    // applied from the character it skipped.
    const std::string_view exponentText = text.substr(e + 2);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (text[e + 1] == '-') exponent = -exponent;

    std::string out = negative ? "-" : "";
    // Examples: 1e20 gives "1E+20", 0.00001 gives "1E-5", and -2.5e-7 gives "-2.5E-7".
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent < 0) {
        // Example: 0.0123 has the digits "123" and exponent -2, so one zero is put after the
        // point: "0.0123".
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        // Examples: 1234.5 has the digits "12345" and exponent 3, giving "1234.5"; 1500 has the
        // digits "15" and is padded to "1500".
        const size_t integerDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out += digits + std::string(integerDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
        }
    }
    return out;
}

// Only a whole text that is a finite number is accepted, after NumberBody trimming; on failure
// Value is left as it was.
bool ParseProjectNumber(std::string_view Text, double& Value)
{
    const std::string_view body = NumberBody(Text);
    double parsed = 0.0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::general);
    if (body.empty() || error != std::errc() || end != body.data() + body.size() || !std::isfinite(parsed))
        return false;
    Value = parsed;
    return true;
}

std::string EncodePointArray(const std::vector<TPointF>& Points)
{
    std::string out;
    AppendPoints(out, Points);
    return out;
}

std::vector<TPointF> DecodePointArray(std::string_view Text)
{
    // The count of bad values is dropped here: bad coordinates become 0 with no notice.
    size_t badValues = 0;
    return DecodePoints(Text, badValues);
}

// Contours are joined by '|', points by ';' and coordinates by ','. An empty set and a set holding
// one empty contour both write "", which reads back as no contours.
std::string EncodeToolpaths(const TToolpathSet& Toolpaths)
{
    std::string out;
    for (size_t i = 0; i < Toolpaths.size(); ++i) {
        if (i > 0) out += '|';
        AppendPoints(out, Toolpaths[i]);
    }
    return out;
}

std::vector<TContour> DecodeToolpaths(std::string_view Text)
{
    size_t badValues = 0;
    return DecodeContours(Text, badValues);
}

std::string EncodeDoubleArray(const std::vector<double>& Values)
{
    std::string out;
    for (size_t i = 0; i < Values.size(); ++i) {
        if (i > 0) out += ';';
        out += FormatProjectNumber(Values[i]);
    }
    return out;
}

std::vector<double> DecodeDoubleArray(std::string_view Text)
{
    size_t badValues = 0;
    return DecodeDoubles(Text, badValues);
}

std::string FormatProject(const TCamProject& Project)
{
    // Every line ends in CR LF, and AppendLineText keeps each value on its one line, so the
    // positions ParseProject reads by hold.
    std::string out;
    auto line = [&out](std::string_view Key, std::string_view Value) {
        out += Key;
        out += '=';
        AppendLineText(out, Value);
        out += "\r\n";
    };
    auto number = [&line](std::string_view Key, double Value) { line(Key, FormatProjectNumber(Value)); };

    out += ProjectFileSignature;
    out += "\r\n";
    line("DXFPath", Project.DXFPath);
    line("NextGroupID", std::to_string(Project.NextGroupID));
    line("NextPartNumber", std::to_string(Project.NextPartNumber));
    line("StockWidth", Project.StockWidth);
    line("StockHeight", Project.StockHeight);
    line("StockThickness", Project.StockThickness);
    // The count is the size of the vector, so on saving it always matches the blocks written.
    line("OperationCount", std::to_string(Project.Operations.size()));
    for (const TOperationData& op : Project.Operations) {
        out += "---OP---\r\n";
        line("Name", op.Name);
        line("GroupID", std::to_string(op.GroupID));
        line("OpKind", StoredKindWord(op));
        number("ToolDiameter", op.ToolDiameter);
        number("StepOverPct", op.StepOverPct);
        number("Depth", op.Depth);
        number("DepthPerPass", op.DepthPerPass);
        number("FeedRate", op.FeedRate);
        number("PlungeRate", op.PlungeRate);
        line("TabCount", std::to_string(op.TabCount));
        number("TabWidth", op.TabWidth);
        number("TabHeight", op.TabHeight);
        line("TabMode", StoredTabModeWord(op));
        line("TabFractions", EncodeDoubleArray(op.TabFractions));
        line("Toolpaths", EncodeToolpaths(op.Toolpaths));
        line("DrillPositions", EncodePointArray(op.DrillPositions));
        number("DrillDepth", op.DrillDepth);
        number("DrillFeed", op.DrillFeed);
        number("DrillDwell", op.DrillDwell);
        number("DrillPeckStep", op.DrillPeckStep);
        number("DrillRetract", op.DrillRetract);
        // The additions follow the marker on the same line, keeping the block at 23 lines.
        out += OperationEndMarker;
        AppendAdditions(out, op);
        out += "\r\n";
    }
    return out;
}

void SaveProjectFile(const std::string& Path, const TCamProject& Project)
{
    WriteFileAtomically(Path, FormatProject(Project));
}

TProjectReadResult ParseProject(std::string_view Text)
{
    TProjectReadResult result;
    {
        TLineCursor cursor(Text);
        std::string_view first;
        if (!cursor.Next(first) || StripBlanksAndControls(first) != ProjectFileSignature) return result;
    }
    result.IsProjectFile = true;
    TCamProject& project = result.Project;
    // Needed before reading, to know how many blocks the file holds and whether the header is
    // complete.
    const size_t lineCount = CountLines(Text);

    TProjectReader reader(Text, result.Notes);
    reader.Skip(); // signature
    project.DXFPath = reader.Text("DXFPath", 0);
    project.NextGroupID = reader.Integer<uint32_t>("NextGroupID", 0, TOOLPATH_GROUP_BASE);
    project.NextPartNumber = reader.Integer<int32_t>("NextPartNumber", 0, 1);
    project.StockWidth = reader.Text("StockWidth", 0);
    project.StockHeight = reader.Text("StockHeight", 0);
    project.StockThickness = reader.Text("StockThickness", 0);
    const int32_t count = reader.Integer<int32_t>("OperationCount", 0, 0);
    if (lineCount < HeaderLines)
        reader.FileNote("The file ends at line " + std::to_string(lineCount) +
                        ", inside the header; the missing values take their defaults.");

    // Blocks begun in the file, the last one possibly cut short.
    const size_t present =
        lineCount > HeaderLines ? (lineCount - HeaderLines + BlockLines - 1) / BlockLines : 0;
    // The block count computed just before rounds up: 59 lines leave 51 after the header, and (51
    // + 22) / 23 gives 3 blocks, the last one cut short.
    size_t toRead = 0;
    if (count < 0) {
        reader.FileNote("Operation count " + std::to_string(count) + " is negative; no operations read.");
    } else if (int64_t(count) > int64_t(present) + MaximumMissingOperations) {
        // A count more than MaximumMissingOperations above the blocks present reads only those
        // present, so a huge count cannot drive the reserve or the loop. Example: 2 blocks and a
        // count of 500 read 2.
        toRead = present;
        reader.FileNote("Operation count " + std::to_string(count) + " is larger than the file can hold; " +
                        std::to_string(present) + " operation(s) read.");
    } else {
        // Up to MaximumMissingOperations blocks may be read past the end; their reads all find no
        // line, so they take defaults without value notes.
        toRead = static_cast<size_t>(count);
        if (toRead > present)
            reader.FileNote("The file holds " + std::to_string(present) + " of " + std::to_string(count) +
                            " operation(s); the missing " + std::to_string(toRead - present) +
                            " load with empty names and default values.");
    }

    project.Operations.reserve(toRead);
    for (size_t i = 0; i < toRead; ++i)
        project.Operations.push_back(ReadOperation(reader, i + 1));

    // The last block is cut short when the lines after the header are not a whole number of
    // blocks, as 51 % 23 = 5 shows; it is noted only when that block was read.
    if (present > 0 && toRead >= present && (lineCount - HeaderLines) % BlockLines != 0)
        reader.FileNote("Operation " + std::to_string(present) + " is cut short: the file ends at line " +
                        std::to_string(lineCount) + "; its missing values take their defaults.");
    // When the count is smaller than the blocks present, the blocks left over are reported here as
    // unread lines.
    reader.NoteUnreadLines(lineCount);
    return result;
}

TProjectReadResult ReadProjectFile(const std::string& Path)
{
    std::error_code error;
    // The error_code forms do not throw; when the size cannot be found, the check is skipped and
    // reading the bytes is left to report the problem.
    if (std::filesystem::is_directory(Path, error))
        throw std::runtime_error("Cannot read file " + Path + ": it is a folder");
    const uintmax_t size = std::filesystem::file_size(Path, error);
    if (!error && size > MaximumProjectFileBytes)
        throw std::runtime_error("Cannot read file " + Path + ": it is larger than " +
                                 std::to_string(MaximumProjectFileBytes / (1024 * 1024)) +
                                 " MiB and no project file");
    return ParseProject(DecodeTextToUtf8(ReadFileBytes(Path)));
}
