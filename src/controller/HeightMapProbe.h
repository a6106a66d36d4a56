#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controller/HeightMap.h"
#include "controller/ProbeSequence.h"

// How a grid of points is probed: heights in work coordinates (mm).
struct THeightMapProbeSettings {
    double Clearance = 2.0; // height for travel between the points, and where the machine is left
    double Depth = -2.0;    // the lowest the probe may go at each point
    double Feed = 100.0;    // of the probing moves, mm/min
};

// Probes the points of a height map's grid one by one, row by row with every other row backwards,
// as a checked sequence driven by the controller's answers: "G21 G90", up to the clearance, then
// for each point over it, a probing move (G38.2) down to the depth whose touch "[PRB:x,y,z:1]" is
// the point's height, and back up to the clearance. The first failure (no touch, an alarm, an
// error, the link gone) ends the run with nothing more probed; after a probe alarm (ALARM:4, probe
// already touching; ALARM:5, no touch) the controller is unlocked and the tool raised to the
// clearance, after an error it is raised at once. Other alarms leave the machine as it is.
//
// A feed hold ("!") and cycle start ("~") only delay the answers; a stop is an Abort followed by
// the controller's reset, sent by the caller as for a job.
class THeightMapProbe
{
  public:
    using TClock = std::function<std::int64_t()>; // milliseconds
    enum class TState { Running, Succeeded, Failed };

    // `grid` gives the points (its heights are filled in); `workOffset` is the controller's work
    // offset now (machine = work + offset), kept with the map. Throws std::invalid_argument for a
    // depth not below the clearance or a feed not above 0.
    THeightMapProbe(THeightMap grid, const THeightMapProbeSettings& settings,
                    const THeightMap::TPoint& workOffset, TClock clock);

    std::optional<std::string> TakeLineToSend();
    void TakeLine(std::string_view line);
    void LinkLost();
    // Ends a running probe as failed (a stop by the user); nothing more is sent.
    void Abort(std::string_view why);

    TState State() const { return FState; }
    bool Running() const { return FState == TState::Running; }
    std::size_t PointCount() const { return FMap.PointCount(); }
    std::size_t PointsDone() const { return FDone; }
    // From the time the points so far took; nothing before the first.
    std::optional<double> SecondsLeft() const;

    // The map: complete once the probe succeeded.
    const THeightMap& Map() const { return FMap; }
    // The point that failed (grid indices, counted from 0), and why in the controller's words:
    // "point 7 of 100 (X 12.5 Y 0): ALARM:5 ...". Empty while nothing failed.
    struct TFailedPoint {
        int I = 0, J = 0;
        std::size_t Number = 0; // in probing order, from 1
    };
    const std::optional<TFailedPoint>& FailedPoint() const { return FFailedPoint; }
    const std::string& FailureText() const { return FFailure; }
    // Whether the machine was raised to the clearance after the failure.
    bool RaisedAfterFailure() const { return FRaised; }

  private:
    struct TGridPoint {
        int I, J;
    };
    void Failed(std::string_view answer);

    THeightMap FMap;
    THeightMapProbeSettings FSettings;
    TClock FClock;
    std::vector<TGridPoint> FOrder;
    std::unique_ptr<TProbeSequence> FSequence;
    std::unique_ptr<TProbeSequence> FRetreat;
    bool FAwaitingFailedAnswer = false; // the failed line's own answer, still to come
    std::size_t FStepsSent = 0;
    std::size_t FDone = 0;
    std::int64_t FStartMs = 0, FLastPointMs = 0;
    TState FState = TState::Running;
    std::optional<TFailedPoint> FFailedPoint;
    std::string FFailure;
    bool FRaised = false;
};
