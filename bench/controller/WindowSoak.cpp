// A long session in the main window against the simulator: a large program streamed one line
// per answer and then buffered, then many open/close cycles of the controller and board links,
// then many config.yaml downloads. Resident memory and open file descriptors are sampled every
// second and written to a CSV file; the figures that matter are printed at the end:
//   stream_rss_growth_mb   resident memory at the end of the streaming against the sample taken
//                          once 10,000 lines were answered (goal: at most 50 MB)
//   links_* / config_*     descriptors and memory after the tenth cycle and after the last one
// Needs an X display. Exits 1 when a job does not finish or the memory goal is missed.
// Usage: mavlek-bench-window-soak [LINES] [CYCLES] [CSV]
#include <dirent.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimChild.h"
#include "app/MainWindow.h"
#include "controller/DeviceControllerLink.h"
#include "controller/ProgramRunner.h"
#include "controls/UserDialogs.h"

namespace {

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count - 1; // the directory itself
}

struct TSample {
    std::string Phase;
    double Seconds;
    long Done; // lines answered, or cycles finished
    long RssKiB;
    int Descriptors;
};

void Wait(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::string csv = argc > 3 ? argv[3] : "soak.csv";
    try {
        QTemporaryDir dir;
        const std::string program = dir.filePath(QStringLiteral("soak.nc")).toStdString();
        WriteShortSegments(program, lines);
        TSimChild sim({"--controller-port", "0", "--fast", "--board-port", "0", "--http-port", "0"}, 3);
        std::ofstream(dir.filePath(QStringLiteral("MavlekCNC.ini")).toStdString())
            << "[LAN]\nIP=127.0.0.1\nPort=" << sim.Port("controller")
            << "\nIP1=127.0.0.1\nPort1=" << sim.Port("board") << "\nHttpPort=" << sim.Port("http")
            << "\nTimeout=1000\nBufferBytes=127\n[DRIVER]\nType=tmc_2209\n[Disclaimer]\nAccepted=1\n";
        TScriptedUserDialogs dialogs;
        TMainWindow form(dialogs, dir.path());
        form.show();

        std::vector<TSample> samples;
        std::string phase = "start";
        long done = 0;
        QElapsedTimer clock;
        clock.start();
        auto sample = [&] {
            samples.push_back({phase, static_cast<double>(clock.elapsed()) / 1000.0, done, ResidentKiB(),
                               OpenDescriptors()});
        };
        QTimer everySecond;
        QObject::connect(&everySecond, &QTimer::timeout, sample);
        everySecond.start(1000);
        sample();

        // The samples are written at the end, and also when a phase fails, to show where.
        struct TWriteSamples {
            const std::vector<TSample>& Samples;
            const std::string& Path;
            ~TWriteSamples()
            {
                std::ofstream out(Path);
                out << "phase,seconds,done,rss_kib,descriptors\n";
                for (const TSample& s : Samples)
                    out << s.Phase << ',' << s.Seconds << ',' << s.Done << ',' << s.RssKiB << ','
                        << s.Descriptors << '\n';
            }
        } writeSamples{samples, csv};
        auto connected = [&] { return form.ControllerLink().Connected(); };
        auto settled = [&] { return form.Runner().Session().AwaitedCount() == 0; };
        form.RunHandler([&] { form.ToggleConnection(); });
        if (!connected()) throw std::runtime_error("cannot connect to the simulator");
        Wait(settled, 5000);

        // 1. The program, one line per answer and then buffered.
        long rssAt10k = -1;
        long rssEnd = -1;
        dialogs.FileAnswers.push_back(QString::fromStdString(program));
        form.RunHandler([&] { form.LoadProgramFile(); });
        for (const bool buffered : {false, true}) {
            phase = buffered ? "stream-buffered" : "stream-one";
            form.findChild<QCheckBox*>(QStringLiteral("BufferedCheck"))->setChecked(buffered);
            form.RunHandler([&] { form.StartJob(); });
            while (form.Runner().Sending()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
                done = form.Runner().CurrentLine();
                if (!buffered && rssAt10k < 0 && done >= 10000) {
                    sample();
                    rssAt10k = samples.back().RssKiB;
                }
            }
            if (!form.Runner().FinishedJob())
                throw std::runtime_error("the job did not finish: " + form.Runner().FailureMessage());
            done = lines;
            sample();
            rssEnd = samples.back().RssKiB;
        }

        // 2. Open/close cycles of both links.
        auto cyclePhase = [&](const char* name, const std::function<void()>& cycle) {
            phase = name;
            done = 0;
            TSample tenth{}, last{};
            for (int i = 1; i <= cycles; ++i) {
                cycle();
                done = i;
                if (i == 10 || i == cycles) {
                    sample();
                    (i == 10 ? tenth : last) = samples.back();
                }
            }
            return std::pair{tenth, last};
        };
        const auto links = cyclePhase("links", [&] {
            form.RunHandler([&] { form.ToggleConnection(); }); // close
            if (connected()) throw std::runtime_error("the link did not close");
            form.RunHandler([&] { form.ToggleConnection(); }); // open
            if (!connected()) throw std::runtime_error("the link did not open again");
            Wait(settled, 5000);
        });
        // 3. config.yaml downloads over HTTP.
        const auto config = cyclePhase("config", [&] { form.RunHandler([&] { form.DownloadConfig(); }); });
        form.CloseLinks();
        everySecond.stop();
        sample();

        if (!dialogs.Messages.empty())
            throw std::runtime_error("the window said: " + dialogs.Messages.front().toStdString());
        const double growthMb = static_cast<double>(rssEnd - rssAt10k) / 1024.0;
        std::printf(
            "lines %ld cycles %d stream_rss_at_10k_mb %.1f stream_rss_end_mb %.1f stream_rss_growth_mb %.1f "
            "links_fd_10 %d links_fd_last %d links_rss_10_mb %.1f links_rss_last_mb %.1f "
            "config_fd_10 %d config_fd_last %d config_rss_10_mb %.1f config_rss_last_mb %.1f\n",
            lines, cycles, rssAt10k / 1024.0, rssEnd / 1024.0, growthMb, links.first.Descriptors,
            links.second.Descriptors, links.first.RssKiB / 1024.0, links.second.RssKiB / 1024.0,
            config.first.Descriptors, config.second.Descriptors, config.first.RssKiB / 1024.0,
            config.second.RssKiB / 1024.0);
        if (growthMb > 50.0) {
            std::fprintf(stderr, "mavlek-bench-window-soak: memory grew by %.1f MB while streaming\n",
                         growthMb);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mavlek-bench-window-soak: %s\n", error.what());
        return 1;
    }
    return 0;
}
