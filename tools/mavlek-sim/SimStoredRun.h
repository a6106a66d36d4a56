#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SimClientSession.h"
#include "SimMachine.h"

// A file from the controller's own storage running on the machine: its lines go through a
// session of their own, so they meet the same planner, answers and faults as streamed lines
// (a fault counted in lines counts these too), but no client has to stay connected. The run
// ends at the end of the file once the machine has come to rest, at the first refused line,
// at an alarm, or at a reset.
class TSimStoredRun
{
  public:
    TSimStoredRun(TSimMachine& machine, TSimFaults faults) : FMachine(machine), FFaults(faults) {}

    // Starts `content` under the name `path` ("/sd/job.nc").
    void Start(std::string path, std::string content);
    bool Running() const { return FSession != nullptr; }
    const std::string& Path() const { return FPath; }

    // Moves the run on; lines every client is to see (errors, alarms, messages) go to out.
    void Pump(std::vector<std::string>& out);

    // The status report's field while a file runs: "SD:42.13,/sd/job.nc", the share of the file
    // done in percent with two decimals; empty otherwise.
    std::string ReportField() const;

  private:
    void Stop();
    // Reads the session's answers; false when one of them ended the run.
    bool TakeAnswers(std::vector<std::string>& out);

    TSimMachine& FMachine;
    TSimFaults FFaults;
    std::unique_ptr<TSimClientSession> FSession;
    std::string FPath;
    std::string FContent;
    std::size_t FOffset = 0;                           // bytes handed to the session
    std::size_t FDoneBytes = 0;                        // bytes of the lines answered
    long FNextLine = 1;                                // number of the next line handed over
    unsigned FResetCount = 0;                          // the machine's resets when the run started
    std::deque<std::pair<long, std::size_t>> FPending; // line numbers and end offsets awaiting an answer
};
