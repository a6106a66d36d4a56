// mavlek-send: streams a G-code program to the controller from the command line, one line per
// answer, with the same cleaning and answer matching as the machine page.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ArgumentReader.h"
#include "PosixControllerLink.h"
#include "controller/ControllerIdentification.h"
#include "controller/ControllerProtocol.h"
#include "controller/GCodeContent.h"
#include "controller/GCodeProgram.h"
#include "controller/HeightMap.h"
#include "controller/HeightMapBending.h"
#include "controller/HeightMapProbe.h"
#include "controller/JobJournal.h"
#include "controller/LineFraming.h"
#include "controller/ProgramRunner.h"
#include "controller/ProgramStartPoint.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long an answer is looked for before the process sleeps in poll.
constexpr int SpinMicroseconds = 200;

// How long a controller may take to say which one it is (a restarting one greets after about a
// second) before the connection counts as failed.
constexpr int IdentifyTimeoutMs = 5000;

// Set by OnInterrupt and read by every waiting loop in this file. The volatile sig_atomic_t type
// makes the handler's store visible to main code that is interrupted in the middle of a loop.
volatile std::sig_atomic_t Interrupted = 0;
// Installed for both SIGINT and SIGTERM. It only raises the flag, which keeps the handler
// async-signal-safe. The loops that see the flag do the feed hold, the reset and the exit status
// 130 themselves.
void OnInterrupt(int)
{
    Interrupted = 1;
}

// Asked for with --help: on stdout, success. After a wrong argument: on stderr, status 2.
int Usage(const char* message = nullptr)
{
    // A message means a wrong argument. The message and the usage text then both go to stderr, so
    // a script reading stdout gets nothing from a bad call.
    std::FILE* out = message ? stderr : stdout;
    if (message) std::fprintf(stderr, "mavlek-send: %s\n", message);
    std::fprintf(out,
                 "usage: mavlek-send FILE --host HOST [--port PORT] [--line-end auto|crlf|lf]\n"
                 "                  [--buffered [BYTES]] [--from-line N [--safe-z MM]] [--journal FILE]\n"
                 "                  [--force] [--height-map MAP [--bend-below Z] [--piece-length MM]]\n"
                 "       mavlek-send FILE --serial DEVICE [--baud N] [options as above]\n"
                 "       mavlek-send --probe-map X0,Y0,X1,Y1 (--points NX[,NY] | --spacing MM)\n"
                 "                  --map-out MAP [--probe-depth Z] [--probe-feed F] [--clearance Z]\n"
                 "                  (--host HOST [--port PORT] | --serial DEVICE [--baud N])\n"
                 "       mavlek-send FILE --dry-run [--from-line N [--safe-z MM]] [--force]\n"
                 "Streams the cleaned program to the controller, one line per \"ok\", and stops at\n"
                 "the first error or alarm. Ctrl-C holds the machine and resets the controller.\n"
                 "--dry-run prints the cleaned lines without connecting.\n"
                 "--serial DEVICE: a controller on a USB cable (/dev/ttyUSB0, /dev/ttyACM0) instead\n"
                 "of the network; --baud: 9600 to 921600 (default 115200). Opening the port restarts\n"
                 "many boards: their welcome is awaited (up to 2.5 s) before anything is sent.\n"
                 "--line-end: what ends a command line; auto (the default) sends CR LF, or LF alone\n"
                 "once a Grbl 1.1 controller has introduced itself.\n"
                 "--buffered: keep the controller's receive buffer filled (BYTES, default 127)\n"
                 "instead of sending one line per answer; for slow links.\n"
                 "--from-line N: start at program line N (as --dry-run counts them, from 1) after a\n"
                 "preamble that restores the state the lines before it set up and moves the tool\n"
                 "there: retract to the safe height (--safe-z, default 5 mm, or the program's own\n"
                 "highest Z), rapid above the start point, spindle and coolant, plunge at feed.\n"
                 "--journal FILE: keep FILE up to date (at most once a second and at the end) with\n"
                 "the program and its first line the controller has not answered, so a job broken\n"
                 "by a lost link, an alarm or a killed sender can go on from there.\n"
                 "--force: send a file that does not look like G-code (a binary, an image, a\n"
                 "drawing, prose), which is refused otherwise.\n"
                 "--probe-map: probe the work's top with G38.2 on a grid over the rectangle (work\n"
                 "coordinates, mm): NX x NY points (NY = NX when left out) or points at most MM apart,\n"
                 "from the clearance height (default 2) down to at most Z (default -2) at F mm/min\n"
                 "(default 100); the height map goes to MAP. A point without a touch stops the run;\n"
                 "the tool is then raised to the clearance.\n"
                 "--height-map MAP: bend the program to the map before sending: moves below Z 0.5\n"
                 "(--bend-below) are split into pieces of at most 2 mm (--piece-length) and raised\n"
                 "or lowered by the map's height. Refused when the controller's work zero is not the\n"
                 "one the map was probed at. With --dry-run the bent lines are printed.\n"
                 "Exit status: 0 when every line was acknowledged, 1 on a failure, 2 on wrong\n"
                 "arguments, 130 after Ctrl-C.\n");
    // Matches the exit statuses the usage text promises: 0 for --help, 2 for wrong arguments.
    return message ? 2 : 0;
}

// Measured on the steady clock, so a change of the wall clock during a long job does not bend
// elapsed times or the progress throttle.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Progress on stderr: rewritten in place on a terminal, a line per second otherwise.
class TProgressPrinter : public IGCodeStreamObserver
{
  public:
    // Whether stderr is a terminal is decided once here. FLastPrint starts at FStart, so the first
    // progress line appears only after one throttle interval, not at the first acknowledgement.
    explicit TProgressPrinter(std::size_t total)
        : FTotal(total), FTerminal(::isatty(STDERR_FILENO) == 1), FStart(Clock::now()), FLastPrint(FStart)
    {
    }
    // The count is stored on every call, so Final always shows the latest one, but printing is
    // throttled. On a terminal it rewrites the line at most every 100 ms ("\r", no newline);
    // otherwise it prints one line per second, for example into a log file.
    void Progress(std::size_t acknowledged) override
    {
        FAcknowledged = acknowledged;
        const auto now = Clock::now();
        if (now - FLastPrint < (FTerminal ? std::chrono::milliseconds(100) : std::chrono::seconds(1))) return;
        FLastPrint = now;
        Print(FTerminal ? "\r" : "", FTerminal ? "" : "\n");
    }
    // Prints regardless of the throttle and always ends with a newline. This closes the line a
    // terminal kept rewriting, so later messages start on a fresh line.
    void Final() { Print(FTerminal ? "\r" : "", "\n"); }
    // Observer notes are not throttled and go out at once with the program's prefix.
    void Note(const std::string& message) override
    {
        std::fprintf(stderr, "mavlek-send: %s\n", message.c_str());
    }
    std::size_t Acknowledged() const { return FAcknowledged; }
    double Elapsed() const { return SecondsSince(FStart); }

  private:
    // The leading "\r" returns to the start of the line on a terminal. The trailing text is "\n"
    // for a log, or empty so the next print overwrites.
    void Print(const char* before, const char* after)
    {
        std::fprintf(stderr, "%sline %zu of %zu, %.1f s%s", before, FAcknowledged, FTotal,
                     SecondsSince(FStart), after);
    }
    // Program line count, fixed at construction. It is the "of N" in every progress line.
    std::size_t FTotal;
    bool FTerminal;
    // Latest count reported through Progress; it stays 0 until the runner reports one.
    std::size_t FAcknowledged = 0;
    Clock::time_point FStart;
    // Time of the last printed progress line. Progress compares against it to throttle output.
    Clock::time_point FLastPrint;
};

// Reads what is there (up to `timeoutMs`) and frames it. False when the link closed.
// A controller close by answers a line within tens of microseconds: the answer is first looked
// for without sleeping for a short while, which saves the wake-up of a sleeping process on every
// line; a slower answer (a real machine over the air) is waited for in poll as before.
bool ReadSome(TPosixControllerLink& link, TLineFramer& framer, int timeoutMs)
{
    // One read takes at most 64 KiB. Anything more stays in the kernel for the next call, and the
    // framer joins the pieces.
    char buffer[65536];
    ssize_t n = -1;
    // A zero timeout skips the spin and goes straight to a poll that does not wait, so a caller
    // asking for no waiting never busy-loops.
    if (timeoutMs > 0) {
        const auto until = Clock::now() + std::chrono::microseconds(SpinMicroseconds);
        do {
            // MSG_DONTWAIT keeps each attempt from blocking. The loop ends on data, on a real
            // error, or once the 200 µs spin window has passed.
            n = ::recv(link.Descriptor(), buffer, sizeof buffer, MSG_DONTWAIT);
        } while (n < 0 && errno == EAGAIN && Clock::now() < until);
        // Other errors count as a closed link (n = 0). ENOTSOCK is left as "nothing yet": a serial
        // port is not a socket, so recv always fails there and the poll and read path below does
        // the reading.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != ENOTSOCK) n = 0; // a broken link
    }
    // Reached when the spin found nothing, was cut by a signal, met a serial port, or was skipped.
    // The descriptor is then waited on for up to the full timeout.
    if (n < 0) {
        pollfd p{link.Descriptor(), POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        // The caller cannot tell a timeout from data here. Each loop then checks Interrupted and
        // its own deadlines.
        if (ready <= 0) return true; // time-out, or a signal to be looked at by the caller
        // A plain read works for both sockets and serial ports. After poll reports POLLIN it
        // returns at once with what is there.
        n = ::read(link.Descriptor(), buffer, sizeof buffer);
    }
    if (n < 0 && errno == EINTR) return true;
    // Zero bytes is end of file, or a failure marked at the spin. Closing makes Connected false,
    // which every caller's loop also checks.
    if (n <= 0) {
        link.Close();
        return false;
    }
    // Bytes are handed over as they came, possibly in the middle of a line. Whole lines come out
    // of framer.TakeLine.
    framer.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
}

// Ctrl-C: hold the motion, wait (bounded) until the machine stands, then reset, so the
// controller keeps its position.
void HoldAndReset(TPosixControllerLink& link, TLineFramer& framer)
{
    // After a lost link there is nothing to hold. The caller still reports the interruption.
    if (!link.Connected()) return;
    // Grbl's real-time feed hold character, sent raw because real-time commands take no line end.
    link.WriteRaw("!");
    // The wait for standing is bounded to 2 s. A controller that never reports still gets the
    // reset.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // Set one second in the past, so the first pass sends a status query at once instead of
    // waiting 100 ms.
    auto lastQuery = Clock::now() - std::chrono::seconds(1);
    bool standing = false;
    while (!standing && link.Connected() && Clock::now() < deadline) {
        if (Clock::now() - lastQuery >= std::chrono::milliseconds(100)) {
            link.WriteRaw("?");
            lastQuery = Clock::now();
        }
        // The result is ignored here. A closed link ends the loop through Connected, and a timeout
        // just leads to the next query.
        ReadSome(link, framer, 50);
        while (auto line = framer.TakeLine()) {
            const std::string_view s = StripBlanksAndControls(*line);
            // "<Hold:0" is a finished hold, where "<Hold:1" is still slowing down. Idle and Alarm
            // also mean no motion, so any of the three ends the wait.
            if (s.starts_with("<Hold:0") || s.starts_with("<Idle") || s.starts_with("<Alarm"))
                standing = true;
        }
    }
    // Ctrl-X soft reset. It is sent even when standing was never seen before the deadline, so the
    // controller stops taking buffered lines either way.
    link.WriteRaw("\x18");
}

// Asks for status reports until one carries the work offset ("WCO:"), which the controller adds
// at least every 30 reports; nothing after 3 s or when the link closes.
std::optional<THeightMap::TPoint> AskWorkOffset(TPosixControllerLink& link, TLineFramer& framer)
{
    // About 30 rounds of up to 100 ms fit in the 3 s, which matches the controller adding WCO at
    // least every 30 reports.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline && !Interrupted) {
        // One query per round. When answers come faster than 100 ms, queries go out faster too.
        link.WriteRaw("?");
        if (!ReadSome(link, framer, 100)) return std::nullopt;
        while (const std::optional<std::string> line = framer.TakeLine()) {
            // Every framed line is parsed. Greetings, "ok"s and reports without WCO leave
            // HasWorkOffset false and are passed over.
            const TStatusReport report = ParsePosition(*line);
            if (report.HasWorkOffset)
                return THeightMap::TPoint{report.OffsetX, report.OffsetY, report.OffsetZ};
        }
    }
    return std::nullopt;
}

// Probes the grid and writes the map. Exit status as for a program.
int ProbeHeightMap(TPosixControllerLink& link, TLineFramer& framer, THeightMap grid,
                   const THeightMapProbeSettings& settings, const THeightMap::TPoint& offset,
                   const std::string& out)
{
    std::fprintf(stderr, "mavlek-send: probing %d x %d points from X %g Y %g to X %g Y %g\n", grid.CountX(),
                 grid.CountY(), grid.X0(), grid.Y0(), grid.X1(), grid.Y1());
    // The grid is moved into the probe. The probe keeps its own map from here on, and the caller
    // reads the result back through probe.Map().
    THeightMapProbe probe(std::move(grid), settings, offset, &TProgramRunner::SteadyMilliseconds);
    auto lastPrint = Clock::now();
    std::size_t printed = 0;
    // Each pass sends at most one pending line, reads for up to 100 ms, then feeds every framed
    // answer to the probe.
    while (probe.Running() && !Interrupted) {
        // Sending before reading starts the run: the first command goes out before anything has
        // been received.
        if (const std::optional<std::string> line = probe.TakeLineToSend()) link.WriteLine(*line);
        // A closed link ends the probe as a failure. The State check below then reports it with
        // exit status 1.
        if (!ReadSome(link, framer, 100)) {
            probe.LinkLost();
            break;
        }
        // The next command goes out as soon as an answer allows it. Once the probe stops running,
        // lines still in the framer are left there.
        while (probe.Running()) {
            const std::optional<std::string> line = framer.TakeLine();
            if (!line) break;
            probe.TakeLine(*line);
            if (const std::optional<std::string> next = probe.TakeLineToSend()) link.WriteLine(*next);
        }
        // At most one progress line a second, and only when a new point has been done. A long
        // first plunge therefore prints nothing.
        if (probe.PointsDone() != printed && Clock::now() - lastPrint >= std::chrono::seconds(1)) {
            printed = probe.PointsDone();
            lastPrint = Clock::now();
            std::fprintf(stderr, "point %zu of %zu, about %.0f s left\n", printed, probe.PointCount(),
                         probe.SecondsLeft().value_or(0.0));
        }
    }
    // An interruption after the probe already finished falls through to the normal result
    // handling. Only a running probe is aborted and held.
    if (Interrupted && probe.Running()) {
        probe.Abort("interrupted");
        HoldAndReset(link, framer);
        std::fprintf(stderr, "mavlek-send: probing interrupted; feed hold and soft reset sent\n");
        return 130;
    }
    // Anything but success, including a lost link, ends with status 1. The map file is then not
    // written.
    if (probe.State() != THeightMapProbe::TState::Succeeded) {
        std::fprintf(stderr, "mavlek-send: probing failed at %s%s\n", probe.FailureText().c_str(),
                     probe.RaisedAfterFailure() ? "; the tool stands at the clearance height" : "");
        return 1;
    }
    try {
        // The map is written only after a fully successful run. A write failure arrives as an
        // exception and gives status 1.
        SaveHeightMap(out, probe.Map());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mavlek-send: %s\n", e.what());
        return 1;
    }
    std::fprintf(
        stderr, "mavlek-send: %zu points probed: lowest %.3f, highest %.3f, spread %.3f mm; map in %s\n",
        probe.PointsDone(), probe.Map().MinZ(), probe.Map().MaxZ(), probe.Map().Spread(), out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Port 23 is the default for network controllers. A serial device ignores host and port.
    std::string file, host, port = "23", serialDevice;
    int baud = 115200;
    std::string lineEnd = "auto";
    std::size_t bufferBytes = 0;
    bool dryRun = false;
    bool force = false;
    long fromLine = 0; // counted from 1; 0 for the whole program
    std::string journalPath;
    TStartPointOptions startOptions;
    std::string heightMapPath, probeRectangle, pointsText, mapOutPath;
    THeightMapBendOptions bendOptions;
    THeightMapProbeSettings probeSettings;
    double spacing = 0.0;
    // A millimetre value with a point, within the given range.
    const auto millimetres = [](const std::string& text, double least, double most) -> std::optional<double> {
        const std::optional<double> value = ReadWholeNumber<double>(text);
        if (!value || !std::isfinite(*value) || *value < least || *value > most) return std::nullopt;
        return value;
    };
    // Each option that takes a value needs HasNext. A value option given last, such as a bare
    // "--host", falls through to "unexpected argument" and status 2.
    TArgumentReader arguments(argc, argv);
    while (!arguments.Done()) {
        const std::string arg = arguments.Take();
        if (arg == "--host" && arguments.HasNext())
            host = arguments.Take();
        else if (arg == "--port" && arguments.HasNext())
            port = arguments.Take();
        else if (arg == "--serial" && arguments.HasNext())
            serialDevice = arguments.Take();
        else if (arg == "--baud" && arguments.HasNext()) {
            const std::string text = arguments.Take();
            // Only digits, at most 7 of them, are parsed. BaudRateSupported then limits the result
            // to the listed rates, so 12345 passes the range but is refused.
            const auto value = TArgumentReader::IsDigits(text) && text.size() <= 7
                                   ? TArgumentReader::NumberIn<int>(text, 1, 9999999)
                                   : std::nullopt;
            if (!value || !TPosixControllerLink::BaudRateSupported(*value))
                return Usage("--baud takes 9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600");
            baud = *value;
        } else if (arg == "--line-end" && arguments.HasNext())
            lineEnd = arguments.Take();
        else if (arg == "--buffered") {
            // bufferBytes stays 0 unless --buffered is given. A bare --buffered uses the runner's
            // default size.
            bufferBytes = TProgramRunner::DefaultBufferBytes;
            // A size follows only as a word of digits, so a program named "1.nc" stays the file.
            if (TArgumentReader::IsDigits(arguments.Peek())) {
                const std::string text = arguments.Take();
                // More than 8 digits is refused before parsing. For example, "2000000" has 7
                // digits and is parsed, then fails the 16 to 1048576 range.
                const auto value = text.size() > 8
                                       ? std::nullopt
                                       : TArgumentReader::NumberIn<std::size_t>(text, 16, 1024 * 1024);
                if (!value) return Usage("--buffered takes a buffer size of 16 to 1048576 bytes");
                bufferBytes = *value;
            }
        } else if (arg == "--from-line" && arguments.HasNext()) {
            const std::string text = arguments.Take();
            // Nine digits at most, from 1. Zero is refused, because 0 in fromLine means the whole
            // program.
            const auto value = TArgumentReader::IsDigits(text) && text.size() <= 9
                                   ? TArgumentReader::NumberIn<long>(text, 1, 999999999)
                                   : std::nullopt;
            if (!value) return Usage("--from-line takes a line number from 1");
            fromLine = *value;
        } else if (arg == "--safe-z" && arguments.HasNext()) {
            // A non-number would give a non-finite value, so isfinite is checked together with the
            // range.
            const double value = ParsePointDecimal(arguments.Take());
            if (!std::isfinite(value) || value < 0.0 || value > 10000.0)
                return Usage("--safe-z takes a height of 0 to 10000 mm");
            startOptions.SafeZ = value;
        } else if (arg == "--journal" && arguments.HasNext())
            journalPath = arguments.Take();
        else if (arg == "--force")
            force = true;
        else if (arg == "--height-map" && arguments.HasNext())
            heightMapPath = arguments.Take();
        else if (arg == "--bend-below" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), -1000.0, 1000.0);
            if (!value) return Usage("--bend-below takes a height of -1000 to 1000 mm");
            bendOptions.BelowZ = *value;
        } else if (arg == "--piece-length" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), 0.01, 1000.0);
            if (!value) return Usage("--piece-length takes a length of 0.01 to 1000 mm");
            bendOptions.PieceLength = *value;
        } else if (arg == "--probe-map" && arguments.HasNext())
            probeRectangle = arguments.Take();
        else if (arg == "--points" && arguments.HasNext())
            pointsText = arguments.Take();
        else if (arg == "--spacing" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), 0.1, 10000.0);
            if (!value) return Usage("--spacing takes a distance of 0.1 to 10000 mm");
            spacing = *value;
        } else if (arg == "--map-out" && arguments.HasNext())
            mapOutPath = arguments.Take();
        else if (arg == "--probe-depth" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), -1000.0, 1000.0);
            if (!value) return Usage("--probe-depth takes a height of -1000 to 1000 mm");
            probeSettings.Depth = *value;
        } else if (arg == "--probe-feed" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), 1.0, 10000.0);
            if (!value) return Usage("--probe-feed takes a feed of 1 to 10000 mm/min");
            probeSettings.Feed = *value;
        } else if (arg == "--clearance" && arguments.HasNext()) {
            const auto value = millimetres(arguments.Take(), -1000.0, 1000.0);
            if (!value) return Usage("--clearance takes a height of -1000 to 1000 mm");
            probeSettings.Clearance = *value;
        } else if (arg == "--dry-run")
            dryRun = true;
        else if (arg == "-h" || arg == "--help")
            return Usage();
        else if (!arg.starts_with("--") && file.empty())
            file = arg;
        else
            return Usage(("unexpected argument: " + arg).c_str());
    }
    // Probing a map instead of sending a program: its grid from the arguments.
    std::optional<THeightMap> grid;
    // Probe mode sends no program, so a program file, --dry-run or --height-map are refused before
    // any parsing.
    if (!probeRectangle.empty()) {
        if (!file.empty() || dryRun || !heightMapPath.empty())
            return Usage("--probe-map takes no program, --dry-run or --height-map");
        if (mapOutPath.empty()) return Usage("--probe-map needs --map-out MAP");
        // True both when neither option is given and when both are, so exactly one way of sizing
        // the grid is accepted.
        if (pointsText.empty() == (spacing == 0.0))
            return Usage("--probe-map needs either --points or --spacing");
        double corners[4] = {};
        std::size_t begin = 0;
        for (int k = 0; k < 4; ++k) {
            // The first three pieces end at a comma; the fourth runs to the end of the text. For
            // example, "0,0,100,50" gives 0, 0, 100 and 50. Fewer than three commas makes find
            // return npos and is refused.
            const std::size_t comma = k < 3 ? probeRectangle.find(',', begin) : probeRectangle.size();
            const auto value =
                comma == std::string::npos
                    ? std::nullopt
                    : millimetres(probeRectangle.substr(begin, comma - begin), -100000.0, 100000.0);
            if (!value) return Usage("--probe-map takes X0,Y0,X1,Y1 in mm");
            corners[k] = *value;
            // Skips past the comma just used. The next piece starts one character after it.
            begin = comma + 1;
        }
        try {
            // Grid construction and the depth check below throw invalid_argument for bad geometry.
            // The catch turns that into a usage error with status 2.
            if (spacing > 0.0) {
                grid = THeightMap::WithSpacing(corners[0], corners[1], corners[2], corners[3], spacing);
            } else {
                // Without a comma, substr(0, npos) is the whole text. NY then equals NX, so
                // "--points 5" gives a 5 x 5 grid.
                const std::size_t comma = pointsText.find(',');
                const auto countX =
                    TArgumentReader::NumberIn<int>(pointsText.substr(0, comma), 2, THeightMap::MaxPoints);
                const auto countY = comma == std::string::npos
                                        ? countX
                                        : TArgumentReader::NumberIn<int>(pointsText.substr(comma + 1), 2,
                                                                         THeightMap::MaxPoints);
                if (!countX || !countY) return Usage("--points takes NX[,NY], 2 to 1000 each");
                grid.emplace(corners[0], corners[1], corners[2], corners[3], *countX, *countY);
            }
            // Applies to the defaults too when either option is left out. For example, a
            // --probe-depth of 3 with the default clearance of 2 is refused.
            if (!(probeSettings.Depth < probeSettings.Clearance))
                throw std::invalid_argument("--probe-depth must lie below --clearance");
        } catch (const std::invalid_argument& e) {
            return Usage(e.what());
        }
        // Probing needs a controller; there is no dry run for it.
        if (host.empty() && serialDevice.empty()) return Usage("no --host given");
    } else if (file.empty())
        return Usage("no program file given");
    // Only --dry-run may do without a connection. Probe mode was already checked above.
    if (!dryRun && host.empty() && serialDevice.empty()) return Usage("no --host given");
    if (!host.empty() && !serialDevice.empty()) return Usage("--host and --serial exclude each other");
    if (lineEnd != "auto" && lineEnd != "crlf" && lineEnd != "lf")
        return Usage(("--line-end must be auto, crlf or lf, not " + lineEnd).c_str());

    // Starts as an empty program, which is what probe mode keeps. The runner receives this shared
    // pointer while the rest of main reads it through a reference.
    std::shared_ptr<const TGCodeProgram> loaded = std::make_shared<const TGCodeProgram>();
    std::optional<THeightMap> heightMap;
    // The content check runs before loading, so a binary or an image is refused without --force.
    // Every load, bend or map failure below ends with status 1.
    if (!grid) try {
            const TGCodeContentCheck content = CheckGCodeFile(file);
            if (!content.LooksLikeGCode && !force) {
                std::fprintf(stderr,
                             "mavlek-send: %s does not look like G-code (%s); --force sends it anyway\n",
                             file.c_str(), EnglishMessage(content.What).c_str());
                return 1;
            }
            loaded = std::make_shared<const TGCodeProgram>(LoadGCodeFile(file));
            if (!heightMapPath.empty()) {
                // The loaded program is replaced by its bent copy. Line counts, --from-line and
                // --dry-run all work on the bent lines.
                heightMap = LoadHeightMap(heightMapPath);
                THeightMapBendResult bent = BendToHeightMap(*loaded, *heightMap, bendOptions);
                std::fprintf(stderr, "mavlek-send: %zu moves bent to the height map, %zu lines now\n",
                             bent.BentMoves, bent.Program.Count());
                if (bent.OutsideMoves > 0)
                    std::fprintf(
                        stderr,
                        "mavlek-send: note: %zu moves reach outside the height map and follow the height "
                        "of its nearest edge there\n",
                        bent.OutsideMoves);
                loaded = std::make_shared<const TGCodeProgram>(std::move(bent.Program));
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mavlek-send: %s\n", e.what());
            return 1;
        }
    const TGCodeProgram& program = *loaded;
    TStartPreamble preamble;
    if (fromLine > 0) {
        if (static_cast<std::size_t>(fromLine) > program.Count()) {
            std::fprintf(stderr, "mavlek-send: --from-line %ld: the program has %zu lines\n", fromLine,
                         program.Count());
            return 1;
        }
        preamble = BuildStartPreamble(program, static_cast<std::size_t>(fromLine - 1), startOptions);
        for (const TMessage& warning : preamble.Warnings)
            std::fprintf(stderr, "mavlek-send: note: %s\n", EnglishMessage(warning).c_str());
    }
    // Preamble lines come first, then the program from the start line. These are the same lines,
    // in the same order, that a real run would send.
    if (dryRun) {
        for (const std::string& line : preamble.Lines)
            std::fprintf(stdout, "%s\n", line.c_str());
        for (std::size_t i = fromLine > 0 ? static_cast<std::size_t>(fromLine - 1) : 0; i < program.Count();
             ++i) {
            const std::string_view line = program.Line(i);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        // A write failure, such as a closed pipe, only shows when stdout is flushed, so the flush
        // decides the exit status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Probe mode has an empty program on purpose and goes on. An empty program file ends with
    // success without connecting.
    if (program.Empty() && !grid) {
        std::fprintf(stderr, "mavlek-send: %s holds no program lines\n", file.c_str());
        return 0;
    }

    // Installed only after the dry-run and argument checks, so Ctrl-C during those still ends the
    // process the default way.
    struct sigaction action {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: a blocked poll returns at once
    // SIGTERM is handled like Ctrl-C: feed hold, reset and exit status 130.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The link object is created here, and the connection attempt follows. A failure to connect or
    // open ends with status 1.
    TPosixControllerLink link;
    try {
        if (serialDevice.empty())
            link.Connect(host, port);
        else
            link.OpenSerial(serialDevice, baud);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mavlek-send: cannot %s %s\n", serialDevice.empty() ? "connect to" : "open",
                     e.what());
        return 1;
    }

    // The runner writes through the link; main feeds it every framed incoming line. With
    // --journal, the journaling observer sits in front of the progress printer.
    TProgramRunner runner(link);
    TProgressPrinter progress(program.Count());
    runner.SetProgram(loaded);
    TJobJournal journal(journalPath, &TProgramRunner::SteadyMilliseconds);
    TJournalingObserver journaling(journal, &progress);
    runner.SetObserver(journalPath.empty() ? static_cast<IGCodeStreamObserver*>(&progress) : &journaling);
    runner.SetLineEndChoice(TProgramRunner::ParseLineEndChoice(lineEnd));
    runner.SetBufferBytes(bufferBytes);
    // Tells the runner a fresh connection has opened, before any line is read or sent over it.
    runner.LinkOpened();
    TLineFramer framer;

    // Which controller answers decides how lines end: nothing line-ended goes out before it is
    // known. What it says meanwhile (its greeting, its version) is shown.
    {
        const auto started = Clock::now();
        const auto elapsedMs = [&started] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        };
        // Only a serial port restarts the board on opening, so only there is the welcome awaited
        // before questions are asked.
        const std::int64_t welcomeWaitMs = link.Serial() ? TControllerIdentification::SerialWelcomeWaitMs : 0;
        TControllerIdentification identification(0, welcomeWaitMs);
        while (!identification.Done(elapsedMs()) && !Interrupted) {
            // The overall limit is 5000 ms plus any welcome wait, so a serial board gets its
            // greeting time on top of the identify timeout.
            if (elapsedMs() >= IdentifyTimeoutMs + welcomeWaitMs) {
                std::fprintf(stderr, "mavlek-send: the controller did not answer \"$I\" within %d s\n",
                             IdentifyTimeoutMs / 1000);
                return 1;
            }
            // The question goes out raw. The line end is not known until the controller kind is,
            // so it is added by the identification itself.
            if (const std::string question = identification.TakeQuestion(elapsedMs()); !question.empty())
                link.WriteRaw(question);
            // Waits only as long as the identification says it has nothing to do, so its next
            // question or deadline is not missed.
            if (!ReadSome(link, framer, static_cast<int>(identification.WaitMs(elapsedMs())))) {
                std::fprintf(stderr, "mavlek-send: the controller closed the connection\n");
                return 1;
            }
            while (const std::optional<std::string> line = framer.TakeLine()) {
                // Blank lines neither count as answers nor get printed.
                if (IsBlankLine(*line)) continue;
                identification.TakeLine(*line, elapsedMs());
                std::fprintf(stderr, "mavlek-send: controller: %s\n", line->c_str());
            }
        }
        // No program line has been sent yet, so there is nothing to hold or reset.
        if (Interrupted) return 130;
        // From here on, the runner ends lines according to the controller that answered and the
        // --line-end choice.
        runner.SetControllerKind(identification.Kind());
    }

    // A height map belongs to a work zero: the controller's work offset is asked for before
    // probing one, and before a program bent to one is sent.
    if (grid || heightMap) {
        // Both uses need the offset. Without it, neither a probe nor a bent program can be tied to
        // the work zero.
        const std::optional<THeightMap::TPoint> offset = AskWorkOffset(link, framer);
        if (!offset) {
            std::fprintf(stderr, "mavlek-send: the controller did not report its work offset (WCO)\n");
            return 1;
        }
        if (heightMap) {
            try {
                // Throws when the controller's work zero differs from the one stored in the map.
                // Sending bent moves is then refused.
                heightMap->CheckWorkOffset(*offset);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "mavlek-send: %s: %s; probe it again\n", heightMapPath.c_str(),
                             e.what());
                return 1;
            }
        } else {
            // Probe mode ends here with the probe's own exit status; the program-sending code
            // below is never reached.
            return ProbeHeightMap(link, framer, std::move(*grid), probeSettings, *offset, mapOutPath);
        }
    }

    // A line that waits for its answer longer than usual brings status queries, from which the
    // runner notices an answer that never came.
    constexpr auto QuietBeforeQuery = std::chrono::seconds(1);
    constexpr auto QueryInterval = std::chrono::milliseconds(250);
    // Time at which the current line began waiting. A status query is sent only after it has
    // waited QuietBeforeQuery.
    auto lineSince = Clock::now();
    auto lastQuery = Clock::now();
    // No real line has index -1, so the first pass records the runner's line and resets the timer.
    int lastLine = -1;
    if (fromLine > 0) {
        std::fprintf(stderr, "mavlek-send: starting at program line %ld after %zu preamble lines\n", fromLine,
                     preamble.Lines.size());
        // The preamble goes out first and restores the state. The program then continues at index
        // fromLine - 1.
        runner.StartFrom(static_cast<int>(fromLine - 1), preamble.Lines);
    } else {
        runner.Start();
    }
    // Only a run that actually started is journaled. The absolute, normalized path lets a later
    // resume find the file from any working directory; the last argument is the first line index
    // sent.
    if (!journalPath.empty() && runner.Sending())
        journal.Begin(std::filesystem::absolute(file).lexically_normal().string(), program.Count(),
                      static_cast<std::size_t>(fromLine > 0 ? fromLine - 1 : 0));
    while (runner.Sending() && !Interrupted) {
        if (!journalPath.empty()) {
            // Called on every pass; any write error is taken and shown, and sending goes on.
            journal.Flush();
            if (const std::string error = journal.TakeError(); !error.empty())
                std::fprintf(stderr, "mavlek-send: journal not written: %s\n", error.c_str());
        }
        const auto now = Clock::now();
        if (runner.CurrentLine() != lastLine) {
            lastLine = runner.CurrentLine();
            lineSince = now;
        } else if (now - lineSince >= QuietBeforeQuery && now - lastQuery >= QueryInterval) {
            link.WriteRaw("?");
            lastQuery = now;
        }
        // The runner is told about the lost link. The failure report below then names "connection
        // lost".
        if (!ReadSome(link, framer, 100)) {
            runner.LinkLost();
            break;
        }
        // Incoming lines are fed only while the runner is sending. Once it stops, lines still in
        // the framer stay unread.
        while (runner.Sending()) {
            const std::optional<std::string> line = framer.TakeLine();
            if (!line) break;
            runner.TakeIncomingLine(*line);
        }
    }
    // Every line answered: the job counts as done once the machine stands. An "ok" that still
    // comes before it says so answers no line, so the count was lost and the job is not.
    if (runner.FinishedJob()) {
        // One interval in the past, so the first status query goes out at once.
        auto lastQuery = Clock::now() - QueryInterval;
        bool standing = false;
        // FinishedJob is checked on every pass, because a late extra "ok" taken by the runner can
        // undo it, as described above.
        while (!standing && runner.FinishedJob() && link.Connected() && !Interrupted) {
            if (Clock::now() - lastQuery >= QueryInterval) {
                link.WriteRaw("?");
                lastQuery = Clock::now();
            }
            if (!ReadSome(link, framer, 50)) break;
            while (const std::optional<std::string> line = framer.TakeLine()) {
                runner.TakeIncomingLine(*line);
                // Anything but a moving state (a check run, an alarm, a finished hold, an open
                // door) means every line has been taken up.
                const std::string_view state = StatusReportState(*line);
                // Only Run, Jog, Home and a hold still slowing down count as moving. A line that
                // is not a status report gives an empty state and is skipped.
                if (!state.empty() && state != "Run" && state != "Jog" && state != "Home" &&
                    !StripBlanksAndControls(*line).starts_with("<Hold:1"))
                    standing = true;
            }
        }
    }
    // Always closes the progress line, even after a failure, so the final message starts on its
    // own line.
    progress.Final();

    if (Interrupted && runner.Sending()) {
        const int line = runner.CurrentLine();
        HoldAndReset(link, framer);
        // The journal is closed as ended, so it does not offer this deliberate stop for resuming.
        if (!journalPath.empty()) journal.Ended(); // stopped on purpose: not to be continued
        std::fprintf(stderr, "mavlek-send: interrupted at program line %d; feed hold and soft reset sent\n",
                     line + 1);
        return 130;
    }
    if (runner.FinishedJob()) {
        std::fprintf(stderr, "mavlek-send: %zu lines acknowledged in %.2f s\n",
                     program.Count() - static_cast<std::size_t>(fromLine > 0 ? fromLine - 1 : 0),
                     progress.Elapsed());
        return 0;
    }
    // A preamble line has no program line to name, so only the runner's message is shown.
    if (link.Connected() && runner.FailedInPreamble()) {
        std::fprintf(stderr, "mavlek-send: %s\n", runner.FailureMessage().c_str());
        return 1;
    }
    // The runner's current line is the one that failed or was waiting when the link was lost.
    const int failed = runner.CurrentLine();
    const std::string_view text = program.Line(static_cast<std::size_t>(failed));
    // A closed link takes priority over whatever cause the runner recorded.
    const std::string cause = !link.Connected() ? std::string("connection lost") : runner.FailureCause();
    // Shows both the 1-based program line, as --dry-run counts lines, and the line number in the
    // file. Blank or stripped lines can make the two differ.
    std::fprintf(stderr, "mavlek-send: %s at program line %d (file line %zu): %.*s\n", cause.c_str(),
                 failed + 1, program.FileLine(static_cast<std::size_t>(failed)),
                 static_cast<int>(text.size()), text.data());
    return 1;
}
