#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "controller/ControllerLink.h"

// Every line sent to the controller gets exactly one answer, "ok" or "error:N", in the
// order the lines were sent. The session keeps a first-in-first-out record of the lines
// that still await their answer, so an answer can be matched to the line it belongs to:
// only the answer to a program line may move a running program on.
struct TAwaitedLine {
    std::string Text;
    int ProgramLine = -1; // index into the program, or -1 for any other command
    bool IsProgramLine() const { return ProgramLine >= 0; }
};

class TControllerSession
{
  public:
    explicit TControllerSession(IControllerLink& link) : FLink(link) {}

    // A command line (CR LF appended). Lines that bring no answer are not recorded.
    bool SendCommand(std::string_view text);
    // A line of the running program, with its index.
    bool SendProgramLine(std::string_view text, int programLine);
    // A single real-time byte ("?", "!", "~"): acts at once and brings no answer of its own.
    bool SendRealtime(char byte);
    // The soft reset (byte 24): the controller drops everything it had, so the record is emptied.
    bool SendSoftReset();

    // An "ok" or "error:" line arrived: the oldest awaited line, if any.
    std::optional<TAwaitedLine> TakeAnswer();

    // The link closed or was lost: nothing will be answered any more.
    void Clear() { FAwaited.clear(); }
    std::size_t AwaitedCount() const { return FAwaited.size(); }
    // Lines awaited that are not program lines (manual commands, lines of an earlier job).
    std::size_t AwaitedCommandCount() const;
    // Lines of an earlier job still awaited become plain commands, so their answers can never be
    // taken for lines of the next job.
    void ForgetProgramLines();
    // Removes the awaited commands, keeping the program lines; answers how many went.
    std::size_t DropCommands();
    bool AwaitingProgramLine() const;

    IControllerLink& Link() { return FLink; }
    // Lines written since the session began (whether they bring an answer or not), real-time
    // bytes not counted: tells whether anything went out since a given moment.
    std::size_t SentCount() const { return FSentCount; }

    // Whether the controller answers this line at all ("$Bye" ends the session instead).
    static bool LineBringsAnswer(std::string_view text);

  private:
    bool Send(std::string_view text, int programLine);

    IControllerLink& FLink;
    std::deque<TAwaitedLine> FAwaited;
    std::size_t FSentCount = 0;
};
