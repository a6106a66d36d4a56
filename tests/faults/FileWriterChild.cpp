// Rewrites one file with the program's own writer for its kind, for the kill test.
//
//   mavlek_faults_file_writer KIND PATH once A|B   writes the other content, then the one named
//   mavlek_faults_file_writer KIND PATH loop       writes B, A, B, ... until killed; prints "R"
//                                                  to stdout once it is about to start and "W"
//                                                  after every write
//
// KIND is settings, tools, project, gcode or config.
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "app/SettingsFile.h"
#include "cam/ProjectFile.h"
#include "cam/ToolLibrary.h"
#include "common/AtomicFile.h"

namespace {

// Long enough that one write takes a while, and different in length and in every byte so that
// any mix of the two shows.
std::string Payload(char which)
{
    const std::size_t lines = which == 'A' ? 6000 : 8000;
    const std::string line = which == 'A' ? "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                          : "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    std::string out;
    out.reserve(lines * (line.size() + 8));
    for (std::size_t i = 0; i < lines; ++i)
        out += line + std::to_string(i) + ' ';
    return out;
}

// The export and the config copy hand the bytes they hold straight to WriteFileAtomically, so
// their content is built here the way those paths build it.
std::string GCodeText(char which)
{
    std::string out;
    const int lines = which == 'A' ? 12000 : 15000;
    const char* feed = which == 'A' ? " F500" : " F1200";
    for (int i = 0; i < lines; ++i)
        out += "G1 X" + std::to_string(i % 300) + ".125 Y" + std::to_string(i % 170) + ".5" + feed + "\r\n";
    return out;
}

std::string ConfigText(char which)
{
    std::string out = "board: " + std::string(which == 'A' ? "Mavlek A" : "Mavlek B") + "\n";
    const int axes = which == 'A' ? 9000 : 12000;
    for (int i = 0; i < axes; ++i)
        out += "  axis_" + std::to_string(i) +
               ":\n    steps_per_mm: " + std::to_string(80 + (which == 'A' ? 0 : 20)) + ".000\n";
    return out;
}

void WriteOnce(const std::string& kind, const std::string& path, char which)
{
    if (kind == "settings") {
        TSettingsFile(path, '.').WriteString("Fault", "Data", Payload(which));
    } else if (kind == "tools") {
        TToolRecord tool;
        tool.Name = "Schaftfraeser 3mm";
        tool.Notizen = Payload(which);
        SaveToolRecord(path, tool);
    } else if (kind == "project") {
        TCamProject project;
        project.DXFPath = Payload(which);
        project.StockWidth = which == 'A' ? "300" : "420";
        SaveProjectFile(path, project);
    } else if (kind == "gcode") {
        WriteFileAtomically(path, GCodeText(which));
    } else if (kind == "config") {
        WriteFileAtomically(path, ConfigText(which));
    } else {
        throw std::runtime_error("unknown kind " + kind);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s KIND PATH once A|B | loop\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1], path = argv[2], mode = argv[3];
    try {
        if (mode == "once" && argc == 5 && (argv[4][0] == 'A' || argv[4][0] == 'B')) {
            const char which = argv[4][0];
            WriteOnce(kind, path, which == 'A' ? 'B' : 'A');
            WriteOnce(kind, path, which);
            return 0;
        }
        if (mode == "loop") {
            if (::write(STDOUT_FILENO, "R", 1) != 1) return 3;
            for (char which = 'B';; which = which == 'A' ? 'B' : 'A') {
                WriteOnce(kind, path, which);
                if (::write(STDOUT_FILENO, "W", 1) != 1) return 3;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
