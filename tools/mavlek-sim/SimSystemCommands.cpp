// The controller's "$" commands: settings, reports, check mode, startup lines, unlock, homing.
#include <cctype>
#include <charconv>

#include "SimMachine.h"
#include "SimText.h"

using SimText::EqualsNoCase;

// Answers one "$" line into out and says whether the line is finished (Done) or must be offered
// again later (Wait). The Wait returns below come from homing and from a planner that still holds
// moves.
TSimMachine::TResult TSimMachine::ExecuteSystemCommand(int client, std::string_view line,
                                                       std::vector<std::string>& out)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    // Grbl reads a "$" line as any other: without blanks and comments, in upper case.
    const std::string normalised = FOptions.Grbl ? SimText::NormaliseBlock(line) : std::string(line);
    // Only the text after the first character is matched below, so "$$" becomes "$" and "$H"
    // becomes "H".
    const std::string_view command = std::string_view(normalised).substr(1);

    if (command.size() >= 2 && (command[0] == 'J' || command[0] == 'j') && command[1] == '=')
        return ExecuteGCode(client, FOptions.Grbl ? command.substr(2) : line.substr(3), true, out);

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

    // Outside Grbl mode, "SD/..." and "LocalFS/..." commands go to the handler when one is set. If
    // the handler declines, the line falls through and ends as error 3. A bare "SD/" is never
    // passed on, because the prefix must be followed by more text.
    if (!FOptions.Grbl && FFileCommands) {
        const auto startsWith = [&command](std::string_view prefix) {
            return command.size() > prefix.size() && EqualsNoCase(command.substr(0, prefix.size()), prefix);
        };
        if ((startsWith("SD/") || startsWith("LocalFS/")) && FFileCommands(client, command, out))
            return TResult::Done;
    }

    if (command.empty()) {
        out.push_back(FOptions.Grbl
                          ? "[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]"
                          : "[HLP:$$ $# $G $I $X $H $J=line $N=value ? ! ~ ctrl-x]");
        out.push_back("ok");
    } else if (command == "$") {
        for (const auto& [number, value] : FSettings)
            out.push_back("$" + std::to_string(number) + "=" + value);
        out.push_back("ok");
    } else if (command == "#") {
        for (std::string& listed : FOffsets.Listing())
            out.push_back(std::move(listed));
        out.push_back("ok");
    } else if (EqualsNoCase(command, "G")) {
        out.push_back(FModal.Report());
        out.push_back("ok");
    } else if (EqualsNoCase(command, "C")) {
        if (FState == TState::Check) {
            // Leaving check mode resets the controller, which greets again.
            std::vector<std::string> ignored;
            // The reset's own output is thrown away; only the two lines below and the greeting are
            // sent.
            SoftReset(ignored);
            out.push_back("[MSG:Disabled]");
            out.push_back("ok");
            Welcome(out);
        } else if (FState != TState::Idle || !FPlanner.empty()) {
            Error(8, out);
        } else {
            FState = TState::Check;
            out.push_back("[MSG:Enabled]");
            out.push_back("ok");
        }
    } else if (EqualsNoCase(command, "N")) {
        for (std::size_t i = 0; i < FStartupLines.size(); ++i)
            out.push_back("$N" + std::to_string(i) + "=" + FStartupLines[i]);
        out.push_back("ok");
    } else if (command.size() >= 3 && (command[0] == 'N' || command[0] == 'n') &&
               std::isdigit(static_cast<unsigned char>(command[1])) && command[2] == '=') {
        // Only one digit is read, so "$N0=" to "$N9=" reach this point, and an index past the
        // stored lines gives error 3. "$N10=..." fails the '=' test and ends in the final else.
        const std::size_t index = static_cast<std::size_t>(command[1] - '0');
        if (index >= FStartupLines.size()) {
            Error(3, out);
        } else if (FState != TState::Idle) {
            Error(8, out);
        } else {
            FStartupLines[index] = std::string(command.substr(3));
            out.push_back("ok");
        }
    } else if (EqualsNoCase(command, "I")) {
        if (FOptions.Grbl) {
            // Grbl names its build and its buffers: the free planner blocks and the input buffer in bytes.
            out.push_back("[VER:1.1h.20190825:]");
            // With PlannerDepth 16 this reports 15 blocks, and with RxBuffer 0 it reports a
            // 255-byte buffer.
            out.push_back("[OPT:V," +
                          std::to_string(FOptions.PlannerDepth > 1 ? FOptions.PlannerDepth - 1 : 1) + "," +
                          std::to_string(FOptions.RxBuffer > 0 ? FOptions.RxBuffer : 255) + "]");
        } else {
            out.push_back("[VER:3.7 FluidNC v3.7.8:]");
            out.push_back("[OPT:V," + std::to_string(FOptions.PlannerDepth) + ",255]");
        }
        out.push_back("ok");
    } else if (EqualsNoCase(command, "X")) {
        // Unlock clears only an alarm; in any other state the answer is a plain ok.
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
        // Homing is ordered after the moves already planned, so the line waits until the planner
        // is empty.
        if (!FPlanner.empty()) return TResult::Wait;
        FState = TState::Home;
        FHomingClient = client;
        FHomingTime = 0.0;
        FHomedZ = false;
        FHomingDone = false;
        // Normally the line waits here, and its ok comes from the Home branch above once homing is
        // done. With Fast, homing finishes at once, right here.
        if (!FOptions.Fast) return TResult::Wait;
        std::vector<TSimMessage> messages;
        FinishHoming(messages);
        for (TSimMessage& message : messages)
            out.push_back(std::move(message.Line));
        // These are reset as in the Home branch above, so nothing waits for an ok that has already
        // been sent.
        FHomingDone = false;
        FHomingClient = -1;
        FState = TState::Idle;
        out.push_back("ok");
    } else if (!command.empty() && std::isdigit(static_cast<unsigned char>(command[0]))) {
        return ExecuteSetting(command, out);
    } else {
        // Grbl reads anything else as a setting number, and finds none.
        Error(FOptions.Grbl ? 2 : 3, out);
    }
    return TResult::Done;
}

// Reads the number at the start of command and then handles what follows it. Grbl accepts only
// "N=value", while the other mode also takes a bare "N" and answers its value.
TSimMachine::TResult TSimMachine::ExecuteSetting(std::string_view command, std::vector<std::string>& out)
{
    int number = 0;
    const auto parsed = std::from_chars(command.data(), command.data() + command.size(), number);
    // pos is where the digits stopped; when the parse fails, ptr is the start of the text, so pos
    // is 0.
    const std::size_t pos = static_cast<std::size_t>(parsed.ptr - command.data());
    if (FOptions.Grbl) {
        // "$N=value" only; a setting is not read back one at a time.
        double value = 0.0;
        // In Grbl mode the value is checked before the number, so a value that ParseWholeNumber
        // refuses gives error 2 even for a setting that does not exist.
        if (parsed.ec != std::errc() || pos >= command.size() || command[pos] != '=')
            Error(3, out);
        else if (!SimText::ParseWholeNumber(command.substr(pos + 1), value))
            Error(2, out);
        else if (!FSettings.count(number))
            Error(3, out);
        else {
            // The text is stored as given, not the parsed value, so "$$" echoes it back unchanged.
            FSettings[number] = std::string(command.substr(pos + 1));
            out.push_back("ok");
        }
        return TResult::Done;
    }
    // Outside Grbl the number is checked first, so an unknown number gives error 3 whatever
    // follows it.
    if (parsed.ec != std::errc() || !FSettings.count(number)) {
        Error(3, out);
    } else if (pos == command.size()) {
        out.push_back("$" + std::to_string(number) + "=" + FSettings[number]);
        out.push_back("ok");
    } else if (command[pos] == '=') {
        double value = 0.0;
        if (!SimText::ParseWholeNumber(command.substr(pos + 1), value)) {
            Error(2, out);
        } else {
            FSettings[number] = std::string(command.substr(pos + 1));
            out.push_back("ok");
        }
    } else {
        Error(3, out);
    }
    return TResult::Done;
}
