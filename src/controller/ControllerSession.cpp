/*
 * Sends lines through the link and keeps a first-in-first-out queue of the lines still awaiting an
 * answer. Send records a line only after the link accepted it, and TakeAnswer pops the oldest one
 * when "ok" or "error:" arrives. A soft reset or a closed link empties the queue. Program lines
 * carry an index of 0 or more and commands carry -1, which is how the counts, ForgetProgramLines
 * and DropCommands tell them apart.
 */
#include "controller/ControllerSession.h"

#include <algorithm>
#include <cctype>

bool TControllerSession::LineBringsAnswer(std::string_view text)
{
    // Compare without case and without surrounding blanks, as the controller reads it.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    constexpr std::string_view bye = "$bye";
    // Only the exact word remains: " $Bye\t" strips to "$Bye", lowercases to "$bye" and brings no
    // answer, while "$By" or "$Byes" differ in size and do.
    if (text.size() != bye.size()) return true;
    for (size_t i = 0; i < bye.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != bye[i]) return true;
    return false;
}

bool TControllerSession::Send(std::string_view text, int programLine)
{
    // A line the link refused is neither counted nor recorded, so no answer is awaited for it.
    if (!FLink.WriteLine(text)) return false;
    ++FSentCount;
    if (LineBringsAnswer(text)) FAwaited.push_back(TAwaitedLine{std::string(text), programLine});
    return true;
}

bool TControllerSession::SendCommand(std::string_view text)
{
    return Send(text, -1);
}

bool TControllerSession::SendProgramLine(std::string_view text, int programLine)
{
    // A negative index becomes 0, so the line is still recorded as a program line.
    return Send(text, std::max(programLine, 0));
}

bool TControllerSession::SendRealtime(char byte)
{
    return FLink.WriteRaw(std::string_view(&byte, 1));
}

bool TControllerSession::SendSoftReset()
{
    // The record is emptied before writing, so it is clear even when the write fails.
    FAwaited.clear();
    return FLink.WriteRaw("\x18");
}

std::optional<TAwaitedLine> TControllerSession::TakeAnswer()
{
    if (FAwaited.empty()) return std::nullopt;
    TAwaitedLine line = std::move(FAwaited.front());
    FAwaited.pop_front();
    return line;
}

bool TControllerSession::AwaitingProgramLine() const
{
    return std::any_of(FAwaited.begin(), FAwaited.end(),
                       [](const TAwaitedLine& l) { return l.IsProgramLine(); });
}

std::size_t TControllerSession::AwaitedCommandCount() const
{
    return static_cast<std::size_t>(std::count_if(FAwaited.begin(), FAwaited.end(),
                                                  [](const TAwaitedLine& l) { return !l.IsProgramLine(); }));
}

void TControllerSession::ForgetProgramLines()
{
    // The entries stay in the queue, so later answers still pair with the right lines in order.
    for (TAwaitedLine& line : FAwaited)
        line.ProgramLine = -1;
}

std::size_t TControllerSession::DropCommands()
{
    const std::size_t before = FAwaited.size();
    std::erase_if(FAwaited, [](const TAwaitedLine& l) { return !l.IsProgramLine(); });
    return before - FAwaited.size();
}
