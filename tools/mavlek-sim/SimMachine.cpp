#include "SimMachine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

struct TSettingDefault {
    int Number;
    const char* Value;
};

constexpr TSettingDefault DefaultSettings[] = {
    {0, "10"},         {1, "25"},         {2, "0"},          {3, "0"},         {4, "0"},
    {5, "0"},          {6, "0"},          {10, "1"},         {11, "0.010"},    {12, "0.002"},
    {13, "0"},         {20, "0"},         {21, "0"},         {22, "1"},        {23, "0"},
    {24, "25.000"},    {25, "500.000"},   {26, "250"},       {27, "1.000"},    {30, "1000"},
    {31, "0"},         {32, "0"},         {100, "80.000"},   {101, "80.000"},  {102, "400.000"},
    {110, "5000.000"}, {111, "5000.000"}, {112, "1000.000"}, {120, "200.000"}, {121, "200.000"},
    {122, "50.000"},   {130, "300.000"},  {131, "300.000"},  {132, "100.000"},
};

const char* ErrorText(int code)
{
    switch (code) {
    case 1:
        return "Expected command letter";
    case 2:
        return "Bad number format";
    case 3:
        return "Invalid statement";
    case 8:
        return "Not idle";
    case 9:
        return "Locked by alarm";
    case 11:
        return "Line too long";
    case 16:
        return "Invalid jog command";
    case 20:
        return "Unsupported command";
    case 22:
        return "Undefined feed rate";
    case 25:
        return "Repeated word";
    case 26:
        return "Missing arc parameters";
    case 31:
        return "Axis words without motion";
    default:
        return "Refused";
    }
}

// A number as the controller reads it: optional sign, digits, optional point and digits.
// No exponent, no blanks; at least one and at most MaxDigits digits, so every value stays
// far from overflow in the motion maths.
constexpr std::size_t MaxDigits = 12;

bool ReadNumber(std::string_view text, std::size_t& pos, double& value)
{
    const std::size_t start = pos;
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0 || digits > MaxDigits) return false;
    std::size_t first = start;
    bool negative = false;
    if (text[first] == '+' || text[first] == '-') negative = text[first++] == '-';
    double parsed = 0.0;
    const auto result =
        std::from_chars(text.data() + first, text.data() + i, parsed, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != text.data() + i) return false;
    value = negative ? -parsed : parsed;
    pos = i;
    return true;
}

bool ParseWholeNumber(std::string_view text, double& value)
{
    std::size_t pos = 0;
    return ReadNumber(text, pos, value) && pos == text.size();
}

// Blanks and comments go; letters are read without case.
std::string NormaliseBlock(std::string_view line)
{
    std::string block;
    bool inComment = false;
    for (char c : line) {
        if (inComment) {
            if (c == ')') inComment = false;
            continue;
        }
        if (c == '(') {
            inComment = true;
            continue;
        }
        if (c == ';') break;
        if (c == ' ' || c == '\t') continue;
        block.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return block;
}

int Tenths(double value)
{
    return static_cast<int>(std::lround(value * 10.0));
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

TSimMachine::TSimMachine(TSimMachineOptions options) : FOptions(std::move(options))
{
    for (const TSettingDefault& setting : DefaultSettings)
        FSettings[setting.Number] = setting.Value;
    for (const auto& [number, value] : FOptions.Settings)
        FSettings[number] = value;
    if (FOptions.AlarmAtStart) FState = TState::Alarm;
}

std::string TSimMachine::Greeting() const
{
    return FOptions.Grbl ? "Grbl 1.1h ['$' for help]" : "FluidNC v3.7 mavlek-sim ['$' for help]";
}

void TSimMachine::Welcome(std::vector<std::string>& out) const
{
    out.push_back(Greeting());
    if (FState == TState::Alarm) out.push_back("[MSG:'$H'|'$X' to unlock]");
}

std::string TSimMachine::FormatNumber(double value)
{
    // Room for any finite double; adding 0.0 folds -0 into 0; to_chars never looks at the locale.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed, 3);
    if (result.ec != std::errc()) return "0.000";
    std::string text(buffer, result.ptr);
    if (text == "-0.000") text = "0.000";
    return text;
}

std::string TSimMachine::Setting(int number) const
{
    const auto it = FSettings.find(number);
    return it == FSettings.end() ? std::string() : it->second;
}

double TSimMachine::SettingNumber(int number) const
{
    double value = 0.0;
    return ParseWholeNumber(Setting(number), value) ? value : 0.0;
}

std::array<double, 3> TSimMachine::WorkPosition() const
{
    return {FMachine[0] - FOffset[0], FMachine[1] - FOffset[1], FMachine[2] - FOffset[2]};
}

std::string TSimMachine::StateName() const
{
    switch (FState) {
    case TState::Idle:
        return "Idle";
    case TState::Run:
        return "Run";
    case TState::Hold:
        return "Hold:0";
    case TState::Jog:
        return "Jog";
    case TState::Home:
        return "Home";
    case TState::Alarm:
        return "Alarm";
    }
    return "Idle";
}

std::string TSimMachine::StatusReport()
{
    const int mask = static_cast<int>(std::lround(SettingNumber(10)));
    const bool machinePosition = (mask & 1) != 0;
    const std::array<double, 3> position = machinePosition ? FMachine : WorkPosition();
    std::string report = "<" + StateName() + (machinePosition ? "|MPos:" : "|WPos:");
    report += FormatNumber(position[0]) + "," + FormatNumber(position[1]) + "," + FormatNumber(position[2]);
    if (mask & 2) {
        const std::size_t free = FOptions.PlannerDepth - std::min(FOptions.PlannerDepth, FPlanner.size());
        report += "|Bf:" + std::to_string(free) + ",255";
    }
    const bool moving = !FPlanner.empty() && (FState == TState::Run || FState == TState::Jog);
    const double feed = moving ? FPlanner.front().Feed : 0.0;
    report += "|FS:" + std::to_string(static_cast<long>(std::lround(feed))) + "," +
              std::to_string(static_cast<long>(std::lround(FSpindleOn ? FSpindle : 0.0)));
    // The offset and the overrides change rarely, so they come only now and then.
    if (FReportCount % 10 == 0)
        report += "|WCO:" + FormatNumber(FOffset[0]) + "," + FormatNumber(FOffset[1]) + "," +
                  FormatNumber(FOffset[2]);
    else if (FReportCount % 20 == 1)
        report += "|Ov:" + std::to_string(FFeedOverride) + "," + std::to_string(FRapidOverride) + "," +
                  std::to_string(FSpindleOverride);
    ++FReportCount;
    return report + ">";
}

void TSimMachine::Error(int code, std::vector<std::string>& out) const
{
    out.push_back("error:" + std::to_string(code));
    out.push_back(std::string("[MSG:ERR: ") + ErrorText(code) + "]");
}

void TSimMachine::RaiseAlarm(int code, std::vector<std::string>& out)
{
    FPlanner.clear();
    FMoveTime = 0.0;
    FState = TState::Alarm;
    out.push_back("ALARM:" + std::to_string(code));
}

void TSimMachine::RefuseOverlongLine(std::vector<std::string>& out)
{
    Error(11, out);
}

TSimMachine::TResult TSimMachine::ExecuteLine(int client, std::string_view line,
                                              std::vector<std::string>& out)
{
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
        ++first;
    if (first < line.size() && line[first] == '$')
        return ExecuteSystemCommand(client, line.substr(first), out);
    return ExecuteGCode(line, false, out);
}

TSimMachine::TResult TSimMachine::ExecuteSystemCommand(int client, std::string_view line,
                                                       std::vector<std::string>& out)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    const std::string_view command = line.substr(1);

    if (command.size() >= 2 && (command[0] == 'J' || command[0] == 'j') && command[1] == '=')
        return ExecuteGCode(command.substr(2), true, out);

    if (FState == TState::Home) {
        // Homing holds the line session until it is done; the $H itself is answered then.
        if (EqualsNoCase(command, "H") && client == FHomingClient && FHomingDone) {
            FHomingDone = false;
            FHomingClient = -1;
            FState = TState::Idle;
            out.push_back("ok");
            return TResult::Done;
        }
        return TResult::Wait;
    }

    if (command.empty()) {
        out.push_back("[HLP:$$ $# $G $I $X $H $J=line $N=value ? ! ~ ctrl-x]");
        out.push_back("ok");
    } else if (command == "$") {
        for (const auto& [number, value] : FSettings)
            out.push_back("$" + std::to_string(number) + "=" + value);
        out.push_back("ok");
    } else if (command == "#") {
        const auto offset = [this] {
            return FormatNumber(FOffset[0]) + "," + FormatNumber(FOffset[1]) + "," + FormatNumber(FOffset[2]);
        };
        out.push_back("[G54:" + offset() + "]");
        out.push_back("[G92:0.000,0.000,0.000]");
        out.push_back("[TLO:0.000]");
        out.push_back("ok");
    } else if (EqualsNoCase(command, "G")) {
        out.push_back(std::string("[GC:G") + std::to_string(std::max(FMotionMode, 0)) + " G54 G17 " +
                      (FInches ? "G20" : "G21") + (FAbsolute ? " G90" : " G91") + " G94 " +
                      (FSpindleOn ? "M3" : "M5") + " M9 T0 F" + std::to_string(std::lround(FFeed)) + " S" +
                      std::to_string(std::lround(FSpindle)) + "]");
        out.push_back("ok");
    } else if (EqualsNoCase(command, "I")) {
        if (FOptions.Grbl) {
            // Grbl names its build and its buffers, the input buffer in bytes.
            out.push_back("[VER:1.1h.20190825:]");
            out.push_back("[OPT:V," + std::to_string(FOptions.PlannerDepth) + "," +
                          std::to_string(FOptions.RxBuffer > 0 ? FOptions.RxBuffer : 255) + "]");
        } else {
            out.push_back(Greeting());
            out.push_back("[VER:3.7 mavlek-sim:]");
            out.push_back("[OPT:V," + std::to_string(FOptions.PlannerDepth) + ",255]");
        }
        out.push_back("ok");
    } else if (EqualsNoCase(command, "X")) {
        if (FState == TState::Alarm) {
            FState = TState::Idle;
            out.push_back("[MSG:Caution: Unlocked]");
        }
        out.push_back("ok");
    } else if (EqualsNoCase(command, "H")) {
        if (FState != TState::Idle && FState != TState::Alarm) {
            Error(8, out);
            return TResult::Done;
        }
        if (!FPlanner.empty()) return TResult::Wait;
        FState = TState::Home;
        FHomingClient = client;
        FHomingTime = 0.0;
        FHomedZ = false;
        FHomingDone = false;
        if (!FOptions.Fast) return TResult::Wait;
        std::vector<TSimMessage> messages;
        FinishHoming(messages);
        for (TSimMessage& message : messages)
            out.push_back(std::move(message.Line));
        FHomingDone = false;
        FHomingClient = -1;
        FState = TState::Idle;
        out.push_back("ok");
    } else if (!command.empty() && std::isdigit(static_cast<unsigned char>(command[0]))) {
        std::size_t pos = 0;
        int number = 0;
        const auto parsed = std::from_chars(command.data(), command.data() + command.size(), number);
        pos = static_cast<std::size_t>(parsed.ptr - command.data());
        if (parsed.ec != std::errc() || !FSettings.count(number)) {
            Error(3, out);
        } else if (pos == command.size()) {
            out.push_back("$" + std::to_string(number) + "=" + FSettings[number]);
            out.push_back("ok");
        } else if (command[pos] == '=') {
            double value = 0.0;
            if (!ParseWholeNumber(command.substr(pos + 1), value)) {
                Error(2, out);
            } else {
                FSettings[number] = std::string(command.substr(pos + 1));
                out.push_back("ok");
            }
        } else {
            Error(3, out);
        }
    } else {
        Error(3, out);
    }
    return TResult::Done;
}

TSimMachine::TResult TSimMachine::ExecuteGCode(std::string_view line, bool jog, std::vector<std::string>& out)
{
    const std::string block = NormaliseBlock(line);
    if (block.empty() && !jog) {
        out.push_back("ok");
        return TResult::Done;
    }

    // Read every word first; nothing changes unless the whole line is valid.
    std::vector<double> gCodes, mCodes;
    std::map<char, double> words;
    for (std::size_t pos = 0; pos < block.size();) {
        const char letter = block[pos++];
        if (letter < 'A' || letter > 'Z') {
            Error(1, out);
            return TResult::Done;
        }
        double value = 0.0;
        if (!ReadNumber(block, pos, value)) {
            Error(2, out);
            return TResult::Done;
        }
        if (letter == 'G')
            gCodes.push_back(value);
        else if (letter == 'M')
            mCodes.push_back(value);
        else if (std::string_view("FIJKLNPRSTXYZ").find(letter) == std::string_view::npos) {
            Error(jog ? 16 : 20, out);
            return TResult::Done;
        } else if (!words.emplace(letter, value).second) {
            Error(25, out);
            return TResult::Done;
        }
    }

    if (FState == TState::Alarm) {
        Error(9, out);
        return TResult::Done;
    }
    if (FState == TState::Home) return TResult::Wait;

    bool absolute = FAbsolute, inches = FInches, machineCoordinates = false;
    int motion = FMotionMode;
    int nonModal = 0; // 4, 10, 28, 30, 92
    for (double code : gCodes) {
        const int g = Tenths(code);
        if (jog) {
            if (g == 200)
                inches = true;
            else if (g == 210)
                inches = false;
            else if (g == 900)
                absolute = true;
            else if (g == 910)
                absolute = false;
            else if (g == 530)
                machineCoordinates = true;
            else {
                Error(16, out);
                return TResult::Done;
            }
            continue;
        }
        switch (g) {
        case 0:
            motion = 0;
            break;
        case 10:
            motion = 1;
            break;
        case 20:
            motion = 2;
            break;
        case 30:
            motion = 3;
            break;
        case 382:
            motion = 1;
            break; // probing moves like a feed move here
        case 800:
            motion = -1;
            break;
        case 40:
            nonModal = 4;
            break;
        case 100:
            nonModal = 10;
            break;
        case 280:
            nonModal = 28;
            break;
        case 300:
            nonModal = 30;
            break;
        case 920:
            nonModal = 92;
            break;
        case 530:
            machineCoordinates = true;
            break;
        case 200:
            inches = true;
            break;
        case 210:
            inches = false;
            break;
        case 900:
            absolute = true;
            break;
        case 910:
            absolute = false;
            break;
        case 170:
        case 180:
        case 190:
        case 400:
        case 490:
        case 431:
        case 911:
        case 930:
        case 940:
        case 540:
        case 550:
        case 560:
        case 570:
        case 580:
        case 590:
            break;
        default:
            Error(20, out);
            return TResult::Done;
        }
    }
    if (jog && !mCodes.empty()) {
        Error(16, out);
        return TResult::Done;
    }
    bool spindleOn = FSpindleOn;
    for (double code : mCodes) {
        const int m = Tenths(code);
        if (m == 30 || m == 40)
            spindleOn = true;
        else if (m == 50 || m == 20 || m == 300)
            spindleOn = false;
        else if (m == 0 || m == 10 || m == 70 || m == 80 || m == 90)
            continue;
        else if (m == 60 && !FOptions.Grbl)
            continue; // a manual tool change: FluidNC takes it, Grbl 1.1 refuses it
        else {
            Error(20, out);
            return TResult::Done;
        }
    }

    const bool hasAxis = words.count('X') || words.count('Y') || words.count('Z');
    const double unit = inches ? 25.4 : 1.0;
    double feed = FFeed;
    if (words.count('F')) feed = words['F'] * unit;

    if (jog) {
        if (!words.count('F') || feed <= 0.0) {
            Error(22, out);
            return TResult::Done;
        }
        if (!hasAxis) {
            Error(16, out);
            return TResult::Done;
        }
        if (FState != TState::Idle && FState != TState::Jog) {
            Error(8, out);
            return TResult::Done;
        }
    }

    const bool motionLine = jog || (nonModal == 0 && hasAxis);
    if (!jog && nonModal == 0 && hasAxis) {
        if (motion < 0) {
            Error(31, out);
            return TResult::Done;
        }
        if (motion >= 1 && feed <= 0.0) {
            Error(22, out);
            return TResult::Done;
        }
        if (motion >= 2 && !words.count('I') && !words.count('J') && !words.count('K') && !words.count('R')) {
            Error(26, out);
            return TResult::Done;
        }
    }
    if (nonModal == 10 && (!words.count('L') || (Tenths(words['L']) != 20 && Tenths(words['L']) != 200))) {
        Error(20, out);
        return TResult::Done;
    }

    // Offsets need the machine at rest; a move needs a free planner slot. Jogs run only while
    // no program move is planned.
    if ((nonModal == 10 || nonModal == 92 || nonModal == 28 || nonModal == 30) && !Resting())
        return TResult::Wait;
    if (jog && FState == TState::Idle && !FPlanner.empty()) return TResult::Wait;
    if (!jog && FState == TState::Jog) return TResult::Wait;
    if ((motionLine || nonModal == 4) && FPlanner.size() >= FOptions.PlannerDepth) return TResult::Wait;

    // Accepted: commit the modal state.
    if (!jog) {
        FAbsolute = absolute;
        FInches = inches;
        FMotionMode = motion;
        FFeed = feed;
        FSpindleOn = spindleOn;
        if (words.count('S')) FSpindle = words['S'];
    }

    const char axes[3] = {'X', 'Y', 'Z'};
    if (nonModal == 10 || nonModal == 92) {
        const bool l2 = nonModal == 10 && Tenths(words['L']) == 20;
        for (int a = 0; a < 3; ++a) {
            if (!words.count(axes[a])) continue;
            const double value = words[axes[a]] * unit;
            // L2 sets the offset itself; L20 and G92 make the current position read the value.
            FOffset[a] = l2 ? value : FMachine[a] - value;
        }
    } else if (nonModal == 28 || nonModal == 30) {
        Enqueue(TMove{{0.0, 0.0, 0.0}, std::max(1.0, SettingNumber(110)), 0.0, false});
    } else if (nonModal == 4) {
        const double seconds = words.count('P') ? words['P'] : 0.0;
        if (!FOptions.Fast && seconds > 0.0) Enqueue(TMove{FMachine, 0.0, seconds, false});
    } else if (motionLine) {
        std::array<double, 3> target = FPlanner.empty() ? FMachine : FPlanner.back().Target;
        for (int a = 0; a < 3; ++a) {
            if (!words.count(axes[a])) continue;
            const double value = words[axes[a]] * unit;
            if (machineCoordinates)
                target[a] = value;
            else if (absolute)
                target[a] = value + FOffset[a];
            else
                target[a] += value;
        }
        double rate = feed;
        if (!jog && motion == 0) rate = std::max(1.0, SettingNumber(110));
        Enqueue(TMove{target, rate, 0.0, jog});
    }
    out.push_back("ok");
    return TResult::Done;
}

bool TSimMachine::Enqueue(const TMove& move)
{
    if (FOptions.Fast) {
        FMachine = move.Target;
        return true;
    }
    FPlanner.push_back(move);
    if (FState == TState::Idle) FState = move.Jog ? TState::Jog : TState::Run;
    return true;
}

void TSimMachine::Realtime(int /*client*/, unsigned char byte, std::vector<std::string>& out)
{
    const auto dropJogs = [this] {
        std::erase_if(FPlanner, [](const TMove& move) { return move.Jog; });
        FMoveTime = 0.0;
        FState = FPlanner.empty() ? TState::Idle : TState::Run;
    };
    switch (byte) {
    case '?':
        out.push_back(StatusReport());
        break;
    case '!':
        if (FState == TState::Jog)
            dropJogs(); // a feed hold ends a jog
        else if (FState == TState::Run || FState == TState::Idle)
            FState = TState::Hold;
        break;
    case '~':
        if (FState == TState::Hold) FState = FPlanner.empty() ? TState::Idle : TState::Run;
        break;
    case 0x85:
        if (FState == TState::Jog) dropJogs();
        break;
    case 0x18: {
        SoftReset();
        Welcome(out);
        break;
    }
    case 0x90:
        FFeedOverride = 100;
        break;
    case 0x91:
        FFeedOverride = std::min(200, FFeedOverride + 10);
        break;
    case 0x92:
        FFeedOverride = std::max(10, FFeedOverride - 10);
        break;
    case 0x93:
        FFeedOverride = std::min(200, FFeedOverride + 1);
        break;
    case 0x94:
        FFeedOverride = std::max(10, FFeedOverride - 1);
        break;
    case 0x95:
        FRapidOverride = 100;
        break;
    case 0x96:
        FRapidOverride = 50;
        break;
    case 0x97:
        FRapidOverride = 25;
        break;
    case 0x99:
        FSpindleOverride = 100;
        break;
    case 0x9A:
        FSpindleOverride = std::min(200, FSpindleOverride + 10);
        break;
    case 0x9B:
        FSpindleOverride = std::max(10, FSpindleOverride - 10);
        break;
    case 0x9C:
        FSpindleOverride = std::min(200, FSpindleOverride + 1);
        break;
    case 0x9D:
        FSpindleOverride = std::max(10, FSpindleOverride - 1);
        break;
    default:
        break;
    }
}

void TSimMachine::SoftReset()
{
    // Stopping in the middle of a move loses the position: the machine comes back locked.
    const bool moving = !FPlanner.empty() || FState == TState::Home;
    FPlanner.clear();
    FMoveTime = 0.0;
    FHomingClient = -1;
    FHomingDone = false;
    FState = (moving || FState == TState::Alarm) ? TState::Alarm : TState::Idle;
    FAbsolute = true;
    FInches = false;
    FMotionMode = 0;
    FFeed = 0.0;
    FSpindleOn = false;
    FFeedOverride = FRapidOverride = FSpindleOverride = 100;
}

void TSimMachine::FinishHoming(std::vector<TSimMessage>& messages)
{
    if (!FHomedZ) messages.push_back({FHomingClient, "[MSG:Homed:Z]"});
    FHomedZ = true;
    messages.push_back({FHomingClient, "[MSG:Homed:XY]"});
    FMachine = {0.0, 0.0, 0.0};
    FHomingDone = true;
}

std::vector<TSimMessage> TSimMachine::Advance(double seconds)
{
    std::vector<TSimMessage> messages;
    if (FState == TState::Home && !FHomingDone) {
        FHomingTime += seconds;
        if (!FHomedZ && FHomingTime >= 0.4 * FOptions.HomingSeconds) {
            FHomedZ = true;
            messages.push_back({FHomingClient, "[MSG:Homed:Z]"});
        }
        if (FHomingTime >= FOptions.HomingSeconds) FinishHoming(messages);
        return messages;
    }
    if (FState != TState::Run && FState != TState::Jog) return messages;

    double remaining = seconds;
    while (remaining > 0.0 && !FPlanner.empty()) {
        TMove& move = FPlanner.front();
        if (move.Dwell > 0.0) {
            const double left = move.Dwell - FMoveTime;
            if (remaining < left) {
                FMoveTime += remaining;
                remaining = 0.0;
                break;
            }
            remaining -= left;
            FMoveTime = 0.0;
            FPlanner.pop_front();
            continue;
        }
        double distance = 0.0;
        for (int a = 0; a < 3; ++a)
            distance += (move.Target[a] - FMachine[a]) * (move.Target[a] - FMachine[a]);
        distance = std::sqrt(distance);
        const double override = (move.Jog ? 100 : FFeedOverride) / 100.0;
        const double speed = std::max(move.Feed, 1.0) * override / 60.0; // mm per second
        const double step = speed * remaining;
        if (step >= distance) {
            FMachine = move.Target;
            remaining -= distance / speed;
            FPlanner.pop_front();
        } else {
            for (int a = 0; a < 3; ++a)
                FMachine[a] += (move.Target[a] - FMachine[a]) * step / distance;
            remaining = 0.0;
        }
    }
    if (FPlanner.empty()) FState = TState::Idle;
    return messages;
}
