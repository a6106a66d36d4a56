// mavlek-sim: a stand-in for the machine's controller on 127.0.0.1, for trying the program
// without a machine and for the tests.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ArgumentReader.h"
#include "SimBoardServer.h"
#include "SimControllerServer.h"
#include "SimHttpServer.h"

namespace {

// Printed on stdout for --help, and on stderr after any error in the options.
const char* const Usage =
    "usage: mavlek-sim [--controller-port N] [options]\n"
    "  --controller-port N     line session of the controller (default 2323; 0 picks a free port)\n"
    "  --serial                serve the controller on a pseudo-terminal as on a USB cable too, and\n"
    "                          print its path (\"serial /dev/pts/N\"); opening it is a new session,\n"
    "                          a dropped link hangs it up and a new one is printed\n"
    "  --baud RATE             with --serial: bytes pass no faster than a UART at RATE carries them\n"
    "                          (default: unpaced)\n"
    "  --http-port N           HTTP file interface: GET /config.yaml, POST /files (off unless given;\n"
    "                          0 picks a free port)\n"
    "  --time-scale K          simulated seconds per real second (default 1)\n"
    "  --fast                  motion, dwell and homing complete at once\n"
    "  --planner-depth N       moves the planner holds before a line has to wait (default 16)\n"
    "  --alarm-at-start        start locked, as after power-up\n"
    "  --grbl                  answer as Grbl 1.1: welcome on connect and after a reset, CR and LF\n"
    "                          each end a line, a 128-byte input buffer, no $Bye\n"
    "  --rx-buffer BYTES       input buffer of each client; bytes arriving while it is full are lost\n"
    "                          (default: unlimited, 128 with --grbl; 0: unlimited)\n"
    "  --startup-error         with --grbl: report error:7 (settings unreadable) before the welcome\n"
    "  --greeting-delay-ms N   with --grbl: the welcome comes N ms after a client connects, as Grbl\n"
    "                          restarts; bytes arriving meanwhile are lost (default 1000)\n"
    "  --no-greeting           with --grbl: no restart and no welcome on connect (a bridge that\n"
    "                          keeps Grbl running)\n"
    "  --probe-z Z             machine Z at which a probing move (G38.2) touches (default: never)\n"
    "  --probe-plate X0,Y0,X1,Y1,TOP\n"
    "                          a touch plate: a box from X0,Y0 to X1,Y1 with its top at Z TOP, all in\n"
    "                          machine coordinates; probing moves in X, Y and Z touch its sides and top\n"
    "  --tool-diameter D       diameter of the tool that touches the plate's sides (default 0)\n"
    "  --tool-length N=L       tool N (selected by a T word) sticks out L mm further than the tool in\n"
    "                          the spindle at start (default 0); may be repeated\n"
    "  --surface A,B,C[,X,Y,R,H]\n"
    "                          a work piece whose top is the plane Z = A + B*X + C*Y (machine\n"
    "                          coordinates), with a round bump of height H and radius R about X,Y;\n"
    "                          probing moves touch it\n"
    "  --depth-record FILE     with --surface: append a line per move at feed (G1, G2, G3) to FILE:\n"
    "                          \"G1 X0,Y0,Z0 X1,Y1,Z1 DEEPEST SHALLOWEST\", the tool tip's greatest and\n"
    "                          least depth below the surface along it (mm, machine coordinates)\n"
    "  --setting N=VALUE       start with this value of setting $N\n"
    "  --record FILE           append every byte the controller receives to FILE ('-': stderr)\n"
    "  --exit-with-stdin       end when standard input closes (a test that started it has gone)\n"
    "faults, N counts answered lines per client:\n"
    "  --drop-after N          close the link after N lines\n"
    "  --mute-after N          stop answering after N lines\n"
    "  --garbage-after N       send a burst of random bytes after N lines\n"
    "  --endless-line-after N  send a line without end after N lines\n"
    "  --alarm-after N         trip a hard limit (ALARM:1) after N lines\n"
    "  --lose-answer N         run line N (counted from 1) but never answer it\n"
    "  --extra-answer-after N  after answering N lines, send one \"ok\" that no line asked for\n"
    "  --latency-ms N          every answer arrives N ms later (a slow wireless link)\n"
    "  --endless-line-bytes B  end that line with LF after B bytes (default: never)\n"
    "HTTP file interface:\n"
    "  --http-error STATUS     answer every request with this status (e.g. 404, 500)\n"
    "  --http-delay MS         hold every answer this many milliseconds\n"
    "  --http-drop             close the connection once a request has arrived, without an answer\n"
    "  --http-record FILE      append every byte the HTTP side receives to FILE ('-': stderr)\n"
    "driver board (off unless --board-port N is given; 0 picks a free port), N counts commands\n"
    "per client:\n"
    "  --board-port N          line session of the driver board\n"
    "  --board-record FILE     append every byte the board receives to FILE ('-': stderr)\n"
    "  --board-mute-after N    stop answering after N commands\n"
    "  --board-slow-after N    answer later commands only after a delay\n"
    "  --board-delay MS        that delay (default 700)\n"
    "  --board-drop-after N    answer N commands, close the link when the next one arrives\n"
    "  --board-fault AXIS      the driver of X, Y or Z reports a fault\n"
    "  --board-chatter N       send N lines of its own before every answer\n";

// Each client's buffer is held in memory, so its size stays within reason.
constexpr std::size_t MaxRxBuffer = 1024 * 1024;

// [0] is read by the event loop, [1] is written by the signal handler; both stay -1 until
// socketpair fills them.
int SignalPipe[2] = {-1, -1};

// Does nothing but write one byte, since write is async-signal-safe; quitting happens later, in
// the event loop. The result is ignored because the handler has nothing useful to do on failure.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(SignalPipe[1], &byte, 1);
}

// Turns a word that ReadWholeNumber rejects into an invalid_argument naming the option; main
// catches it and prints it with the usage text.
template <typename T> T ParseNumber(const std::string& option, const std::string& text)
{
    const std::optional<T> value = ReadWholeNumber<T>(text);
    if (!value) throw std::invalid_argument(option + ": not a number: " + text);
    return *value;
}

quint16 ParsePort(const std::string& option, const std::string& text)
{
    // Read as long so that negative or oversized ports are reported instead of wrapping into
    // quint16; 0 passes through, and the server then picks a free port.
    const long port = ParseNumber<long>(option, text);
    if (port < 0 || port > 65535)
        throw std::invalid_argument(option + ": port out of range 0..65535: " + text);
    return static_cast<quint16>(port);
}

// One service of the simulator: its name as printed and in "--NAME-port", its default port,
// and how it starts. Services added later (HTTP file interface, driver board) join this list.
struct TService {
    // Gives both the "--NAME-port" option and the prefix of the line printed at start-up.
    std::string Name;
    quint16 Port = 0;
    // Called with the owner object and the requested port; it returns the port actually bound,
    // which differs when 0 was requested.
    std::function<quint16(QObject* parent, quint16 port)> Start;
    bool Wanted = true; // an optional service starts only when its port is given
};

} // namespace

int main(int argc, char** argv)
{
    // Constructed first, so app.arguments() is usable and the notifiers and servers created later
    // have an event loop.
    QCoreApplication app(argc, argv);

    // The service lambdas capture these option structs by reference and read them only when Start
    // runs, after all options have been parsed.
    TSimControllerOptions controller;
    bool exitWithStdin = false;
    // These two record explicit values so that the --grbl defaults applied after parsing never
    // overwrite them, whatever the option order.
    bool rxBufferGiven = false;
    bool greetingDelayGiven = false;
    bool serial = false;
    // Set by the controller's Start; the --serial step needs it afterwards.
    TSimControllerServer* controllerServer = nullptr;
    std::vector<TService> services;
    // The controller service keeps Wanted at its default of true, so it always starts, on 2323
    // unless --controller-port says otherwise.
    services.push_back({"controller", 2323, [&controller, &controllerServer](QObject* parent, quint16 port) {
                            auto* server = new TSimControllerServer(controller, parent);
                            server->Listen(port);
                            controllerServer = server;
                            return server->Port();
                        }});
    TSimHttpOptions http;
    // Port 0 with Wanted false: "--http-port 0" both turns the service on and asks for a free
    // port.
    services.push_back({"http", 0,
                        [&http](QObject* parent, quint16 port) {
                            auto* server = new TSimHttpServer(http, parent);
                            server->Listen(port);
                            return server->Port();
                        },
                        false});
    TSimBoardOptions board;
    services.push_back({"board", 0,
                        [&board](QObject* parent, quint16 port) {
                            auto* server = new TSimBoardServer(board, parent);
                            server->Listen(port);
                            return server->Port();
                        },
                        false});

    // Every error while reading options ends here with its message, the usage text and exit status
    // 2.
    try {
        std::vector<std::string> words;
        // mid(1) skips the program name.
        for (const QString& argument : app.arguments().mid(1))
            words.push_back(argument.toStdString());
        TArgumentReader arguments(std::move(words));
        while (!arguments.Done()) {
            const std::string option = arguments.Take();
            // Only options that take a value call this, and it consumes the next word; if there is
            // none, the error names the option.
            const auto value = [&]() -> std::string {
                const std::optional<std::string> given = arguments.TakeValue();
                if (!given) throw std::invalid_argument(option + ": value missing");
                return *given;
            };
            bool known = false;
            // The "--NAME-port" options are matched against the service list, so a new service
            // gets its port option without a new branch.
            for (TService& service : services) {
                if (option == "--" + service.Name + "-port") {
                    service.Port = ParsePort(option, value());
                    service.Wanted = true;
                    known = true;
                }
            }
            if (known) continue;
            // Prints help and exits before any service starts; options that came earlier have
            // already been checked.
            if (option == "--help" || option == "-h") {
                std::fputs(Usage, stdout);
                return 0;
            } else if (option == "--time-scale") {
                const std::string text = value();
                const std::optional<double> scale = ReadWholeNumber<double>(text);
                // Written as !(x > 0) so that NaN is rejected along with zero and negatives.
                if (!scale || !(*scale > 0.0))
                    throw std::invalid_argument("--time-scale: not a positive number: " + text);
                controller.TimeScale = *scale;
            } else if (option == "--serial") {
                serial = true;
            } else if (option == "--baud") {
                controller.SerialBaud = ParseNumber<int>(option, value());
                if (controller.SerialBaud < 300 || controller.SerialBaud > 4000000)
                    throw std::invalid_argument("--baud: 300 to 4000000");
            } else if (option == "--fast") {
                controller.Machine.Fast = true;
            } else if (option == "--planner-depth") {
                // A depth of 0 is rejected, so a planner always holds at least one move.
                controller.Machine.PlannerDepth = ParseNumber<std::size_t>(option, value());
                if (controller.Machine.PlannerDepth == 0)
                    throw std::invalid_argument("--planner-depth: at least 1");
            } else if (option == "--alarm-at-start") {
                controller.Machine.AlarmAtStart = true;
            } else if (option == "--grbl") {
                controller.Machine.Grbl = true;
            } else if (option == "--rx-buffer") {
                controller.Machine.RxBuffer = ParseNumber<std::size_t>(option, value());
                // Capped at MaxRxBuffer because each client's buffer is held in memory.
                if (controller.Machine.RxBuffer > MaxRxBuffer)
                    throw std::invalid_argument("--rx-buffer: at most " + std::to_string(MaxRxBuffer));
                rxBufferGiven = true;
            } else if (option == "--startup-error") {
                controller.Machine.StartupError = true;
            } else if (option == "--greeting-delay-ms") {
                controller.Machine.GreetingDelayMs = ParseNumber<int>(option, value());
                if (controller.Machine.GreetingDelayMs < 0 || controller.Machine.GreetingDelayMs > 60000)
                    throw std::invalid_argument("--greeting-delay-ms: 0 to 60000");
                greetingDelayGiven = true;
            } else if (option == "--no-greeting") {
                controller.Machine.GreetsOnConnect = false;
            } else if (option == "--probe-z") {
                const std::string text = value();
                const std::optional<double> z = ReadWholeNumber<double>(text);
                if (!z || !std::isfinite(*z)) throw std::invalid_argument("--probe-z: not a number: " + text);
                controller.Machine.ProbeZ = *z;
            } else if (option == "--probe-plate") {
                const std::string text = value();
                std::vector<double> numbers;
                // Splits on commas. Mapping npos to the text size makes the last field run to the
                // end, and the next begin of size+1 ends the loop. For "0,0,10,20,5" this yields
                // five fields.
                for (std::size_t begin = 0; begin <= text.size();) {
                    const std::size_t comma = std::min(text.find(',', begin), text.size());
                    const std::optional<double> number =
                        ReadWholeNumber<double>(text.substr(begin, comma - begin));
                    if (!number || !std::isfinite(*number))
                        throw std::invalid_argument("--probe-plate: not a number in " + text);
                    numbers.push_back(*number);
                    begin = comma + 1;
                }
                // Needs exactly five numbers and a box that is non-empty in both X and Y; TOP is
                // not range-checked.
                if (numbers.size() != 5 || numbers[0] >= numbers[2] || numbers[1] >= numbers[3])
                    throw std::invalid_argument(
                        "--probe-plate: expected X0,Y0,X1,Y1,TOP with X0<X1 and Y0<Y1");
                controller.Machine.ProbePlate =
                    TSimMachineOptions::TPlate{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
            } else if (option == "--tool-diameter") {
                const std::string text = value();
                const std::optional<double> diameter = ReadWholeNumber<double>(text);
                // The diameter must be finite and between 0 and 100 mm.
                if (!diameter || !std::isfinite(*diameter) || *diameter < 0.0 || *diameter > 100.0)
                    throw std::invalid_argument("--tool-diameter: 0 to 100: " + text);
                controller.Machine.ToolDiameter = *diameter;
            } else if (option == "--tool-length") {
                const std::string text = value();
                // Splits "N=L" at the first '='. The length is checked first, then the part before
                // '=' must be a number to serve as the tool key.
                const std::size_t equals = text.find('=');
                if (equals == std::string::npos) throw std::invalid_argument("--tool-length: expected N=L");
                const std::optional<double> length = ReadWholeNumber<double>(text.substr(equals + 1));
                if (!length || !std::isfinite(*length) || std::fabs(*length) > 1000.0)
                    throw std::invalid_argument("--tool-length: not a length: " + text);
                controller.Machine.ToolLengths[ParseNumber<int>(option, text.substr(0, equals))] = *length;
            } else if (option == "--surface") {
                // The whole text goes to TSimSurface::Parse; the --depth-record check after the
                // loop relies on this field being set.
                controller.Machine.Surface = TSimSurface::Parse(value());
            } else if (option == "--depth-record") {
                controller.Machine.DepthRecordPath = value();
            } else if (option == "--setting") {
                const std::string text = value();
                const std::size_t equals = text.find('=');
                if (equals == std::string::npos) throw std::invalid_argument("--setting: expected N=VALUE");
                // The setting value is stored as text, unchecked; only the setting number must
                // parse.
                controller.Machine.Settings[ParseNumber<int>(option, text.substr(0, equals))] =
                    text.substr(equals + 1);
            } else if (option == "--exit-with-stdin") {
                exitWithStdin = true;
            } else if (option == "--record") {
                controller.RecordPath = QString::fromStdString(value());
            } else if (option == "--drop-after") {
                controller.Faults.DropAfter = ParseNumber<long>(option, value());
            } else if (option == "--latency-ms") {
                controller.LatencyMs = ParseNumber<int>(option, value());
            } else if (option == "--lose-answer") {
                controller.Faults.LoseAnswerOf = ParseNumber<long>(option, value());
            } else if (option == "--extra-answer-after") {
                controller.Faults.ExtraAnswerAfter = ParseNumber<long>(option, value());
            } else if (option == "--mute-after") {
                controller.Faults.MuteAfter = ParseNumber<long>(option, value());
            } else if (option == "--garbage-after") {
                controller.Faults.GarbageAfter = ParseNumber<long>(option, value());
            } else if (option == "--alarm-after") {
                controller.Faults.AlarmAfter = ParseNumber<long>(option, value());
            } else if (option == "--endless-line-after") {
                controller.Faults.EndlessAfter = ParseNumber<long>(option, value());
            } else if (option == "--http-error") {
                http.ErrorStatus = ParseNumber<int>(option, value());
                if (http.ErrorStatus < 400 || http.ErrorStatus > 599)
                    throw std::invalid_argument("--http-error: a status from 400 to 599");
            } else if (option == "--http-delay") {
                http.DelayMs = ParseNumber<int>(option, value());
                if (http.DelayMs < 0) throw std::invalid_argument("--http-delay: not negative");
            } else if (option == "--http-drop") {
                http.DropRequests = true;
            } else if (option == "--http-record") {
                http.RecordPath = QString::fromStdString(value());
            } else if (option == "--board-record") {
                board.RecordPath = QString::fromStdString(value());
            } else if (option == "--board-mute-after") {
                board.Faults.MuteAfter = ParseNumber<long>(option, value());
            } else if (option == "--board-slow-after") {
                board.Faults.SlowAfter = ParseNumber<long>(option, value());
            } else if (option == "--board-delay") {
                board.Faults.SlowMs = ParseNumber<int>(option, value());
                if (board.Faults.SlowMs < 0 || board.Faults.SlowMs > 60000)
                    throw std::invalid_argument("--board-delay: 0 to 60000");
            } else if (option == "--board-drop-after") {
                board.Faults.DropAfter = ParseNumber<long>(option, value());
            } else if (option == "--board-fault") {
                const std::string axis = value();
                if (axis != "X" && axis != "Y" && axis != "Z")
                    throw std::invalid_argument("--board-fault: X, Y or Z");
                board.Faults.FaultyAxis = axis[0];
            } else if (option == "--board-chatter") {
                board.Faults.Chatter = ParseNumber<int>(option, value());
                if (board.Faults.Chatter < 0 || board.Faults.Chatter > 100)
                    throw std::invalid_argument("--board-chatter: 0 to 100");
            } else if (option == "--endless-line-bytes") {
                controller.Faults.EndlessBytes = ParseNumber<std::uint64_t>(option, value());
            } else {
                throw std::invalid_argument("unknown option " + option);
            }
        }
        // Checks that tie options together run after the loop, so the order of options on the
        // command line does not matter.
        if (controller.Machine.StartupError && !controller.Machine.Grbl)
            throw std::invalid_argument("--startup-error: only with --grbl");
        if (controller.SerialBaud > 0 && !serial) throw std::invalid_argument("--baud: only with --serial");
        if (!controller.Machine.DepthRecordPath.empty() && !controller.Machine.Surface)
            throw std::invalid_argument("--depth-record: only with --surface");
        // Applied only when not given explicitly: "--rx-buffer 0 --grbl" keeps an unlimited buffer
        // instead of 128.
        if (controller.Machine.Grbl && !rxBufferGiven) controller.Machine.RxBuffer = 128;
        // The same rule for the welcome delay: --grbl alone gives 1000 ms, an explicit
        // --greeting-delay-ms is kept.
        if (controller.Machine.Grbl && !greetingDelayGiven) controller.Machine.GreetingDelayMs = 1000;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mavlek-sim: %s\n%s", error.what(), Usage);
        return 2;
    }

    // SIGINT and SIGTERM end the event loop, so files are closed and sockets shut cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0) {
        // Start-up failures exit with 1, apart from the 2 used for option errors.
        std::perror("mavlek-sim: socketpair");
        return 1;
    }
    // The read end wakes the event loop when the handler has written; draining the byte and
    // calling quit there lets exec return normally.
    QSocketNotifier signalNotifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(SignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // Value-initialised, so sa_flags is zero and the signal mask is empty before the handler is
    // set.
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A test that has read the first lines may have closed the other end of standard output.
    ::signal(SIGPIPE, SIG_IGN);

    // Always created, but only watched with --exit-with-stdin.
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    stdinNotifier.setEnabled(exitWithStdin);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&stdinNotifier] {
        char buffer[256];
        // End of file or a read error ends the simulator; any data that does arrive is discarded.
        // Disabling first keeps a closed descriptor from firing again before quit takes effect.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            stdinNotifier.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    // Parent of every server. It is declared after the notifiers, so it is destroyed before them
    // when main returns.
    QObject owner;
    try {
        for (TService& service : services) {
            if (!service.Wanted) continue;
            const quint16 port = service.Start(&owner, service.Port);
            std::printf("%s 127.0.0.1:%u\n", service.Name.c_str(), static_cast<unsigned>(port));
        }
        // controllerServer is set here because the controller service is always wanted and started
        // in the loop above.
        if (serial) std::printf("serial %s\n", controllerServer->ServeSerial().toLocal8Bit().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mavlek-sim: %s\n", error.what());
        return 1;
    }
    // stdout is usually buffered when piped, so the port lines are flushed before the event loop
    // takes over; a test waiting for them would otherwise block.
    std::fflush(stdout);
    return app.exec();
}
