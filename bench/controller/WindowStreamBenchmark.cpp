// Streaming from the main window over a slow link: the simulator answers 20 ms late, and the
// window runs a program of short segments one line per answer and then buffered, as a user
// does (load, tick "Buffered", "Start"), with its status poll running. Needs an X display.
// Prints one line of words: "<mode>_lines N <mode>_seconds S <mode>_max_unanswered B" per mode.
// Usage: mavlek-bench-controller-window-stream [LATENCY_MS]

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimChild.h"
#include "app/MachinePage.h"
#include "app/MainWindow.h"
#include "controller/ProgramRunner.h"
#include "controller/TcpControllerLink.h"
#include "controls/UserDialogs.h"

namespace {

constexpr int kLines = 20000;
// One line per answer costs a round trip each, so that mode runs the first lines only.
constexpr int kLinesOnePerAnswer = 2000;

// Runs the loaded program from the window; answers the seconds and the most bytes unanswered.
std::pair<double, std::size_t> RunJob(TMainWindow& form)
{
    std::size_t most = 0;
    // After the window's own handling of each line, so the figure is what the streamer left.
    const QMetaObject::Connection watch =
        QObject::connect(&form.ControllerLink(), &TTcpControllerLink::LineReceived, &form,
                         [&] { most = std::max(most, form.Runner().UnansweredBytes()); });
    QElapsedTimer clock;
    clock.start();
    form.RunHandler([&] { form.StartJob(); });
    most = std::max(most, form.Runner().UnansweredBytes());
    while (form.Runner().Sending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
    QObject::disconnect(watch);
    if (!form.Runner().FinishedJob())
        throw std::runtime_error("the job did not finish: " + form.Runner().FailureMessage());
    return {seconds, most};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int latency = argc > 1 ? std::atoi(argv[1]) : 20;
    try {
        QTemporaryDir dir;
        const std::string full = dir.filePath(QStringLiteral("segments.nc")).toStdString();
        const std::string first = dir.filePath(QStringLiteral("segments-first.nc")).toStdString();
        WriteShortSegments(full, kLines);
        WriteShortSegments(first, kLinesOnePerAnswer);
        TSimChild sim({"--controller-port", "0", "--fast", "--latency-ms", std::to_string(latency),
                       "--rx-buffer", "128"},
                      1);
        std::ofstream(dir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString())
            << "[LAN]\nIP=127.0.0.1\nPort=" << sim.Port("controller")
            << "\nTimeout=1000\nBufferBytes=127\n[DRIVER]\nType=stepdir\n[Disclaimer]\nAccepted=1\n";
        TScriptedUserDialogs dialogs;
        TMainWindow form(dialogs, dir.path());
        form.show();
        form.RunHandler([&] { form.ToggleConnection(); });
        if (!form.ControllerLink().Connected()) throw std::runtime_error("cannot connect to the simulator");
        // The answers to the connect sequence's commands come a round trip later; a job started
        // before they are in would drop their record and take them for its own.
        QElapsedTimer settle;
        settle.start();
        while (form.Runner().Session().AwaitedCount() > 0 && settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        std::string words;
        for (const bool buffered : {false, true}) {
            dialogs.FileAnswers.push_back(QString::fromStdString(buffered ? full : first));
            form.RunHandler([&] { form.LoadProgramFile(); });
            form.findChild<QCheckBox*>(QStringLiteral("BufferedCheck"))->setChecked(buffered);
            const auto [seconds, most] = RunJob(form);
            const char* mode = buffered ? "buffered" : "one";
            char text[256];
            std::snprintf(text, sizeof text, "%s_lines %zu %s_seconds %.4f %s_max_unanswered %zu ", mode,
                          form.Runner().LineCount(), mode, seconds, mode, most);
            words += text;
        }
        if (!dialogs.Messages.empty())
            throw std::runtime_error("the window said: " + dialogs.Messages.front().toStdString());
        form.CloseLinks();
        std::printf("%s\n", words.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mavlek-bench-controller-window-stream: %s\n", error.what());
        return 1;
    }
    return 0;
}
