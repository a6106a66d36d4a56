/*
 * Turns the arguments of mavlek-cam into a TCommandLine and then runs one of three commands on a
 * DXF drawing: report, mill or drill. ParseCommandLine checks each option name against the
 * command's allowed list and stores its value as raw text. The command functions convert a value
 * only when they read it, so a bad number becomes a TUsageError at that point. Mill and Drill load
 * the contours, resolve the selection, build an operation and pass its G-code to WriteProgram.
 * RunCamCommandLine answers 2 for a TUsageError and 1 for any other std::exception.
 */
#include "CamCommandLine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "ArgumentReader.h"
#include "cam/OperationBuilder.h"
#include "common/AtomicFile.h"
#include "dxf/DxfReader.h"
#include "toolpath/GCodeEmitter.h"
#include "toolpath/PolygonClipping.h"

namespace {

// Printed unchanged when --help or -h appears anywhere; its option lists describe the names that
// the allowed table in ParseCommandLine accepts, so a new option belongs in both.
const char* const HelpText = R"(Usage:
  mavlek-cam report FILE.dxf [reading options]
  mavlek-cam mill FILE.dxf [reading options] [options] [-o FILE.nc]
  mavlek-cam drill FILE.dxf [reading options] [options] [-o FILE.nc]
  mavlek-cam --help

report   prints the entity report of the drawing, the number of closed contours and one
         line per contour: contour INDEX group GROUPID points N bbox MINX MINY MAXX MAXY
mill     writes the G-code of a milling operation
drill    writes the G-code of a drilling operation (one hole at the bounding-box centre
         of every listed contour)

The G-code goes to standard output, or with -o FILE into FILE, which is then either
written completely or left as it was. Lines end with CR LF. Lengths are millimetres,
feeds millimetres per minute.

Options of mill:
  --contours all|LIST      contours to mill (default all). LIST is a comma-separated list
                           of indices as report prints them; contours sharing a non-zero
                           group id with a listed one are milled with it
  --method pocket|inside|outside|on-path          (default pocket)
  --direction climb|conventional                  (default climb)
  --tool-diameter MM       cutter diameter, mm (default 1.0)
  --stepover-pct P         pocket step-over, percent of the diameter (default 80);
                           a step-over below 0.05 mm is refused
  --depth MM               total cutting depth, mm, above 0 (default 0: no program)
  --pass-depth MM          depth of one pass, mm (default 1.5)
  --feed F                 cutting feed, mm/min (default 500)
  --plunge F               plunge feed, mm/min (default 150)
  --spindle RPM            spindle speed, rpm (default 10000)
  --tabs N                 holding tabs spread evenly on every path (default 0)
  --tab-width MM           tab width along the path, mm (default 3.0)
  --tab-height MM          material a tab leaves above the final depth, mm (default 1.0)
  --tab-fractions a,b,...  tab centres as fractions 0..1 of every path's length, in place
                           of --tabs
  --arcs                   cut curves as G2/G3 arcs within 0.005 mm of the true curve (offsets
                           made on a 0.001 mm grid; coordinates within +-500000 mm); what stays
                           straight is cut with chords no further than 0.005 mm from it
  --entry plunge|ramp|helix
                           how every pass enters the material (default plunge): a ramp along
                           the path, or a helix inside pockets and inside contours (a ramp where
                           none fits); after a tab the cut descends at the ramp angle too
  --ramp-angle DEG         angle of ramps and helices, degrees above 0 and below 90 (default 3)
  --helix-pct P            helix diameter, percent of the tool diameter (default 50)

Options of drill:
  --contours all|LIST      contours to drill, exactly those listed (default all)
  --depth MM               drill depth, mm, above 0 (default 5.0)
  --feed F                 feed into the hole, mm/min (default 150)
  --dwell S                dwell at the bottom, seconds (default 1.0; 0.01 or less: none)
  --peck MM                peck step, mm (default 0: one plunge)
  --retract MM             retract height, mm (default 5.0)
  --spindle RPM            spindle speed, rpm (default 10000)

Drawings from CAD programs (all commands; off unless given, so contours and their indices
stay as the plain reading gives them):
  --join [TOL]             chain open lines, arcs, polylines, splines and partial ellipses
                           whose ends meet within TOL mm (default 0.01) into closed contours,
                           listed after the other contours
  --units                  scale the drawing to millimetres by its unit ($INSUNITS)
  --blocks                 draw the blocks placed by INSERT and MINSERT
  --extrusion              mirror arcs, circles, polylines and ellipses drawn with a
                           downward extrusion as CAD programs show them
  --real                   all four of the above
report, and the messages of mill and drill, say what these switches did.

Common:
  -o FILE                  write the G-code into FILE instead of standard output
  --help                   this text

The safe height is 5 mm above the stock top. Coordinates must lie within +-10000000 mm.
Exit status: 0 done, 1 the work failed, 2 bad arguments.
)";

// More tabs than this on one path only cost memory; no path is that long.
constexpr int MaxTabCount = 10000;

// Wrong use of the command line.
class TUsageError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Refuses text that ReadWholeNumber does not read, and also any non-finite result, so a value read
// as infinity or NaN never reaches the parameters.
double ParseNumber(const std::string& option, const std::string& text)
{
    const std::optional<double> value = ReadWholeNumber<double>(text);
    if (!value || !std::isfinite(*value))
        throw TUsageError("option " + option + " needs a number with a point as decimal separator, not \"" +
                          text + "\"");
    return *value;
}

// Accepts the range [minimum, INT_MAX]; with minimum 0, "12" gives 12 and "-1" throws.
int ParseInteger(const std::string& option, const std::string& text, int minimum)
{
    const std::optional<int> value =
        TArgumentReader::NumberIn<int>(text, minimum, std::numeric_limits<int>::max());
    if (!value)
        throw TUsageError("option " + option + " needs a whole number of at least " +
                          std::to_string(minimum) + ", not \"" + text + "\"");
    return *value;
}

// Always returns at least one part and keeps empty ones: "" gives {""}, "1,,2" gives {"1","","2"}
// and "3," gives {"3",""}.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // On the last part comma is npos, so comma - start wraps to a huge count and substr takes
        // the rest of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The parsed command line: the command, the drawing, the options given.
struct TCommandLine {
    // The first argument, already checked against the allowed table.
    std::string Command;
    // The first argument that is not an option; it must not be empty after parsing.
    std::string DrawingFile;
    // Option name to its value text, still unparsed; --arcs is stored with an empty value because
    // it takes none.
    std::map<std::string, std::string> Options;
    // The reading switches, collected for every command.
    TDXFReadOptions Reading;
    // Set by any reading switch; it makes LoadContours and Report pass Reading instead of a plain
    // reading.
    bool ReadingAsked = false;

    // Only presence counts here; the value is not looked at.
    bool Has(const std::string& name) const { return Options.count(name) != 0; }
    // An absent option gives the fallback unchecked; a present one is parsed again on every call.
    double Number(const std::string& name, double fallback) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? fallback : ParseNumber(name, it->second);
    }
    // The test !(value > 0) also refuses NaN, and it applies to the fallback as well as to a given
    // value.
    double PositiveNumber(const std::string& name, double fallback) const
    {
        const double value = Number(name, fallback);
        if (!(value > 0.0)) throw TUsageError("option " + name + " must be above 0");
        return value;
    }
    // Zero passes here; only values below zero are refused.
    double NonNegativeNumber(const std::string& name, double fallback) const
    {
        const double value = Number(name, fallback);
        if (value < 0.0) throw TUsageError("option " + name + " must not be negative");
        return value;
    }
    // Like Number, but parsed with ParseInteger, so a given value below minimum throws.
    int Integer(const std::string& name, int fallback, int minimum) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? fallback : ParseInteger(name, it->second, minimum);
    }
    // The raw text as given, or the fallback when the option is absent.
    std::string Text(const std::string& name, const std::string& fallback) const
    {
        const auto it = Options.find(name);
        return it == Options.end() ? fallback : it->second;
    }
};

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    // Options that take a value, per command; report has none, and --arcs is missing because it
    // takes no value and is handled before this lookup.
    static const std::map<std::string, std::vector<std::string>> allowed = {
        {"report", {}},
        {"mill",
         {"--contours", "--method", "--direction", "--tool-diameter", "--stepover-pct", "--depth",
          "--pass-depth", "--feed", "--plunge", "--spindle", "--tabs", "--tab-width", "--tab-height",
          "--tab-fractions", "--entry", "--ramp-angle", "--helix-pct", "-o"}},
        {"drill", {"--contours", "--depth", "--feed", "--dwell", "--peck", "--retract", "--spindle", "-o"}},
    };
    TCommandLine line;
    // An empty list would otherwise make the command an empty string, which would be reported as
    // unknown.
    if (arguments.empty()) throw TUsageError("no command given");
    TArgumentReader reader(arguments);
    line.Command = reader.Take();
    const auto command = allowed.find(line.Command);
    if (command == allowed.end()) throw TUsageError("unknown command \"" + line.Command + "\"");

    // Counts each switch by name, so repeating one is refused, while --real and --join together
    // are accepted because they are different keys.
    std::map<std::string, int> readingSwitches;
    while (!reader.Done()) {
        const std::string a = reader.Take();
        if (a == "--join" || a == "--units" || a == "--blocks" || a == "--extrusion" || a == "--real") {
            if (++readingSwitches[a] > 1) throw TUsageError("option " + a + " is given twice");
            line.ReadingAsked = true;
            if (a == "--join" || a == "--real") line.Reading.JoinPieces = true;
            if (a == "--units" || a == "--real") line.Reading.ApplyUnits = true;
            if (a == "--blocks" || a == "--real") line.Reading.ExpandBlocks = true;
            if (a == "--extrusion" || a == "--real") line.Reading.ApplyExtrusion = true;
            // The tolerance is optional: a following number is taken as it.
            const std::string next = reader.Peek();
            // Only a next argument that starts with a digit or a point can be a tolerance: "--join
            // 0.05" takes 0.05, and "--join file.dxf" leaves the file for the next round.
            if (a == "--join" && !next.empty() && ((next[0] >= '0' && next[0] <= '9') || next[0] == '.')) {
                // Text that starts like a number but does not read as one stays in place and is
                // parsed as a normal argument next.
                if (const std::optional<double> tolerance = ReadWholeNumber<double>(next)) {
                    // The accepted range is (0, 1000] mm; "0" is refused here instead of being
                    // read as the drawing's name.
                    if (!(*tolerance > 0.0) || !std::isfinite(*tolerance) || *tolerance > 1000.0)
                        throw TUsageError(
                            "option --join needs a tolerance above 0 and at most 1000 mm, not \"" + next +
                            "\"");
                    line.Reading.JoinTolerance = *tolerance;
                    // The tolerance is taken only once it has passed the checks.
                    reader.Take();
                }
            }
            continue;
        }
        // --arcs is a flag only for mill; for the other commands it falls through to the
        // unknown-option check.
        if (a == "--arcs" && line.Command == "mill") {
            if (!line.Options.emplace(a, "").second) throw TUsageError("option " + a + " is given twice");
            continue;
        }
        // A lone "-" is not an option and becomes the drawing file; the value after an option is
        // taken as it is, so "--ramp-angle -5" stores "-5".
        if (a.size() > 1 && a[0] == '-') {
            if (std::find(command->second.begin(), command->second.end(), a) == command->second.end())
                throw TUsageError("unknown option " + a + " for " + line.Command);
            const std::optional<std::string> value = reader.TakeValue();
            // TakeValue gives nothing only when the option is the last argument.
            if (!value) throw TUsageError("option " + a + " needs a value");
            // emplace fails when the key is already there, which refuses repeated options.
            if (!line.Options.emplace(a, *value).second) throw TUsageError("option " + a + " is given twice");
        } else if (line.DrawingFile.empty()) {
            line.DrawingFile = a;
        } else {
            throw TUsageError("unexpected argument \"" + a + "\"");
        }
    }
    // Checked after the loop because the file may come before or after the options.
    if (line.DrawingFile.empty()) throw TUsageError("no DXF file given");
    return line;
}

// Indices of the contours named by --contours: all of them, or the listed ones.
std::vector<size_t> SelectedIndices(const TCommandLine& line, size_t contourCount)
{
    // No contours is a failure of the work (exit 1), not of the arguments.
    if (contourCount == 0) throw std::runtime_error(line.DrawingFile + " holds no closed contours");
    const std::string text = line.Text("--contours", "all");
    std::vector<size_t> indices;
    if (text == "all") {
        for (size_t i = 0; i < contourCount; ++i)
            indices.push_back(i);
        return indices;
    }
    // The listed indices keep their order and any duplicates: "2,0,2" gives {2,0,2}.
    for (const std::string& part : SplitAtCommas(text)) {
        const int index = ParseInteger("--contours", part, 0);
        // ParseInteger has already refused negatives, so the cast keeps the value; with 3
        // contours, "3" is refused with a message naming 0 to 2.
        if (size_t(index) >= contourCount)
            throw TUsageError("contour " + part + " does not exist; the drawing has " +
                              std::to_string(contourCount) + " contours (0 to " +
                              std::to_string(int(contourCount) - 1) + ")");
        indices.push_back(size_t(index));
    }
    return indices;
}

// Maps the --method text to its enum; any other text is a usage error.
TMillingMethod MethodOption(const std::string& option)
{
    static const std::map<std::string, TMillingMethod> methods = {{"pocket", TMillingMethod::Pocket},
                                                                  {"inside", TMillingMethod::Inside},
                                                                  {"outside", TMillingMethod::Outside},
                                                                  {"on-path", TMillingMethod::OnPath}};
    const auto it = methods.find(option);
    if (it == methods.end())
        throw TUsageError("option --method needs pocket, inside, outside or on-path, not \"" + option + "\"");
    return it->second;
}

// Maps the --direction text to its enum; any other text is a usage error.
TCutDirection DirectionOption(const std::string& option)
{
    if (option == "climb") return TCutDirection::Climb;
    if (option == "conventional") return TCutDirection::Conventional;
    throw TUsageError("option --direction needs climb or conventional, not \"" + option + "\"");
}

// The drawing's contours; with reading switches, the lines telling what they did go to AReport.
TDXFContourList LoadContours(const TCommandLine& line, std::string* AReport = nullptr)
{
    // Without switches the single-argument ReadDXFFile is used, so contours and their indices stay
    // as the plain reading gives them.
    if (line.ReadingAsked) {
        TDXFDrawing drawing = ReadDXFFile(line.DrawingFile, line.Reading);
        if (AReport)
            for (const std::string& text : DescribeDXFReadReport(line.Reading, drawing.Report))
                *AReport += text + "\n";
        // The contours are moved out of the local drawing that holds them.
        return std::move(drawing.Contours);
    }
    return ReadDXFFile(line.DrawingFile).Contours;
}

// Drops each CR that directly precedes an LF and makes sure the text ends in a newline: "a\r\nb"
// gives "a\nb\n" and "" gives "\n"; a lone CR stays.
std::string Normalised(std::string text)
{
    std::string out;
    // One extra byte leaves room for the newline that may be added at the end.
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

int Report(const TCommandLine& line, std::ostream& out)
{
    // One reading of the file gives the entity report and the contours.
    std::string diagnosis;
    // Without switches a default TDXFReadOptions is passed, which matches the plain reading of the
    // other commands.
    const TDXFDrawing drawing = ReadAndDiagnoseDXFFile(
        line.DrawingFile, line.ReadingAsked ? line.Reading : TDXFReadOptions{}, diagnosis);
    std::string readingReport;
    if (line.ReadingAsked)
        for (const std::string& text : DescribeDXFReadReport(line.Reading, drawing.Report))
            readingReport += text + "\n";
    const TDXFContourList& contours = drawing.Contours;
    // Output order: the diagnosis, what the switches did, the contour count, then one line per
    // contour.
    std::string text = Normalised(diagnosis) + readingReport;
    text += std::to_string(contours.size()) + " closed contours found\n";
    for (size_t i = 0; i < contours.size(); ++i) {
        const TDXFContour& c = contours[i];
        // A contour with no points reports the bounding box 0 0 0 0.
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        if (!c.Points.empty()) {
            minX = maxX = c.Points[0].X;
            minY = maxY = c.Points[0].Y;
            for (const TPointF& p : c.Points) {
                minX = std::min(minX, p.X);
                minY = std::min(minY, p.Y);
                maxX = std::max(maxX, p.X);
                maxY = std::max(maxY, p.Y);
            }
        }
        text += "contour " + std::to_string(i) + " group " + std::to_string(c.GroupID) + " points " +
                std::to_string(c.Points.size()) + " bbox " + FormatFixed(minX, 3) + " " +
                FormatFixed(minY, 3) + " " + FormatFixed(maxX, 3) + " " + FormatFixed(maxY, 3) + "\n";
    }
    out << text;
    return 0;
}

void WriteProgram(const TCommandLine& line, const std::vector<std::string>& program, std::ostream& out)
{
    // An empty program is a failure of the work (exit 1), and nothing is written, not even to -o.
    if (program.empty())
        throw std::runtime_error(
            "There is no GCode to save yet. Please check that depth/drill depth > 0 is entered.");
    std::string text;
    // Every line ends in CR LF, the last one too: {"G21","M30"} gives "G21\r\nM30\r\n".
    for (const std::string& l : program)
        text += l + "\r\n";
    // The text is built in full first, so the file write receives the whole program in a single
    // call.
    if (line.Has("-o"))
        WriteFileAtomically(line.Options.at("-o"), text);
    else
        out << text;
}

int Mill(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    TMillingParameters p;
    p.Method = MethodOption(line.Text("--method", "pocket"));
    p.Direction = DirectionOption(line.Text("--direction", "climb"));
    // Each fallback is the default already held by p, so an absent option leaves that field
    // unchanged.
    p.ToolDiameter = line.PositiveNumber("--tool-diameter", p.ToolDiameter);
    p.StepOverPercent = line.PositiveNumber("--stepover-pct", p.StepOverPercent);
    p.Depth = line.NonNegativeNumber("--depth", p.Depth);
    p.DepthPerPass = line.NonNegativeNumber("--pass-depth", p.DepthPerPass);
    p.FeedRate = line.PositiveNumber("--feed", p.FeedRate);
    p.PlungeRate = line.PositiveNumber("--plunge", p.PlungeRate);
    p.SpindleSpeed = line.Integer("--spindle", p.SpindleSpeed, 0);
    p.TabWidth = line.NonNegativeNumber("--tab-width", p.TabWidth);
    p.TabHeight = line.NonNegativeNumber("--tab-height", p.TabHeight);
    // The two tab options exclude each other.
    if (line.Has("--tabs") && line.Has("--tab-fractions"))
        throw TUsageError("give either --tabs or --tab-fractions, not both");
    p.TabCount = line.Integer("--tabs", 0, 0);
    if (p.TabCount > MaxTabCount)
        throw TUsageError("option --tabs allows at most " + std::to_string(MaxTabCount) + " tabs");
    std::vector<double> fractions;
    // Each part must read as a number in [0, 1]; "0.25,0.75" gives {0.25, 0.75}, and an empty part
    // fails in ParseNumber.
    if (line.Has("--tab-fractions")) {
        for (const std::string& part : SplitAtCommas(line.Options.at("--tab-fractions"))) {
            const double f = ParseNumber("--tab-fractions", part);
            if (f < 0.0 || f > 1.0)
                throw TUsageError("option --tab-fractions needs fractions from 0 to 1, not \"" + part + "\"");
            fractions.push_back(f);
        }
        p.TabMode = TTabMode::Manual;
    }
    p.ArcsAsArcs = line.Has("--arcs");
    const std::string entry = line.Text("--entry", "plunge");
    // "plunge" assigns nothing, so p.Entry keeps the value TMillingParameters starts with.
    if (entry == "ramp")
        p.Entry = TEntryMove::Ramp;
    else if (entry == "helix")
        p.Entry = TEntryMove::Helix;
    else if (entry != "plunge")
        throw TUsageError("option --entry needs plunge, ramp or helix, not \"" + entry + "\"");
    // PositiveNumber guarantees above 0, and the next line refuses 90 or more, so the angle lies
    // in (0, 90).
    p.RampAngle = line.PositiveNumber("--ramp-angle", p.RampAngle);
    if (!(p.RampAngle < 90.0)) throw TUsageError("option --ramp-angle must be below 90");
    p.HelixDiameterPct = line.PositiveNumber("--helix-pct", p.HelixDiameterPct);
    if (p.ToolDiameter > MaxOffsetMillimetres)
        throw TUsageError("option --tool-diameter is larger than the supported " +
                          FormatFixed(MaxOffsetMillimetres, 0) + " mm");

    // Every option is checked before the drawing is read, so a bad argument exits with 2 without
    // touching the file.
    std::string readingReport;
    const TDXFContourList contours = LoadContours(line, &readingReport);
    err << readingReport;
    const std::vector<size_t> selection = SelectedIndices(line, contours.size());
    TOperationBuildResult result = BuildMillingOperation(contours, selection, p, 1, TOOLPATH_GROUP_BASE);
    // The fractions are set on the built operation, so BuildMillingOperation sees only TabMode and
    // never the list.
    result.Operation.TabFractions = fractions;
    // Warnings and the build report go to Err, which keeps Out for the G-code alone.
    for (const std::string& warning : result.Warnings)
        err << "mavlek-cam: " << warning << "\n";
    err << result.Report << "\n";
    WriteProgram(line, GenerateGCodeForOperation(result.Operation), out);
    return 0;
}

int Drill(const TCommandLine& line, std::ostream& out, std::ostream& err)
{
    TDrillParameters p;
    p.DrillDepth = line.PositiveNumber("--depth", p.DrillDepth);
    p.DrillFeed = line.PositiveNumber("--feed", p.DrillFeed);
    p.DrillDwell = line.NonNegativeNumber("--dwell", p.DrillDwell);
    p.DrillPeckStep = line.NonNegativeNumber("--peck", p.DrillPeckStep);
    // Unlike the other drill options, --retract takes any finite number, including zero and
    // negatives.
    p.DrillRetract = line.Number("--retract", p.DrillRetract);
    // The spindle speed is not part of TDrillParameters; it is written onto the built operation
    // below.
    const int spindle = line.Integer("--spindle", 10000, 0);

    std::string readingReport;
    const TDXFContourList contours = LoadContours(line, &readingReport);
    err << readingReport;
    const std::vector<size_t> selection = SelectedIndices(line, contours.size());
    TOperationBuildResult result = BuildDrillOperation(contours, selection, p, 1, TOOLPATH_GROUP_BASE);
    result.Operation.SpindleSpeed = spindle;
    err << result.Report << "\n";
    WriteProgram(line, GenerateGCodeForOperation(result.Operation), out);
    return 0;
}

} // namespace

int RunCamCommandLine(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err)
{
    // A help flag wins anywhere in the list, even as the value of an option, as in "-o --help".
    if (std::find(Arguments.begin(), Arguments.end(), "--help") != Arguments.end() ||
        std::find(Arguments.begin(), Arguments.end(), "-h") != Arguments.end()) {
        Out << HelpText;
        return 0;
    }
    try {
        const TCommandLine line = ParseCommandLine(Arguments);
        if (line.Command == "report") return Report(line, Out);
        if (line.Command == "mill") return Mill(line, Out, Err);
        // ParseCommandLine lets only report, mill and drill through, so anything that reaches this
        // line is drill.
        return Drill(line, Out, Err);
    } catch (const TUsageError& e) {
        Err << "mavlek-cam: " << e.what() << "\nRun mavlek-cam --help for the options.\n";
        return 2;
    } catch (const std::exception& e) {
        Err << "mavlek-cam: " << e.what() << "\n";
        return 1;
    }
}
