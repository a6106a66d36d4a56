// Fuzz target of the driver board's replies: the reply parsers on every line, and a board
// session running its connect sequence, the steps transfer, a status poll and the zero command
// against a link whose replies are the input's lines. The link fails once they run out, so no
// exchange waits for its time-out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "controller/DriverBoardLink.h"
#include "controller/DriverBoardProtocol.h"
#include "controller/DriverBoardSession.h"

namespace {

class TScriptedBoardLink : public IDriverBoardLink
{
  public:
    explicit TScriptedBoardLink(std::vector<std::string_view> replies) : FReplies(std::move(replies)) {}
    bool Connected() const override { return true; }
    void WriteLine(std::string_view) override {}
    std::optional<std::string> ReadLine(int) override
    {
        if (FNext >= FReplies.size()) throw std::runtime_error("link closed");
        // An empty line stands for a read that timed out.
        const std::string_view reply = FReplies[FNext++];
        if (reply.empty()) return std::nullopt;
        return std::string(reply);
    }
    void DiscardInput() override {}
    void ProcessEvents() override {}

  private:
    std::vector<std::string_view> FReplies;
    size_t FNext = 0;
};

void CheckParsers(std::string_view line)
{
    if (const std::optional<TTMCStatus> status = ParseTMCStatus(line))
        for (int axis = 0; axis < 3; ++axis)
            (void)status->IsOk(axis);
    if (const std::optional<TDriverTemperatures> t = ParseTemperatur(line))
        FuzzSupport::Require(std::isfinite(t->X) && std::isfinite(t->Y) && std::isfinite(t->Z),
                             "temperatures are finite");
    (void)ReplyBeginsWith(line, "READY");
    (void)SettingLineValue(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The replies of one connect sequence and a few polls.
    if (size > 8 * 1024) return 0;
    const std::vector<std::string_view> lines = FuzzSupport::SplitLines(FuzzSupport::AsText(data, size));
    for (std::string_view line : lines)
        CheckParsers(line);

    TScriptedBoardLink link(lines);
    TDriverBoardSession session(link);
    try {
        // Both driver types with their chopper modes, so every command of the sequence is met.
        const bool small = size % 2 == 0;
        session.Initialise(BoardInitialisationCommands(
            small ? "tmc_2209" : "tmc_5160", small ? "SpreadCycle" : "StealthChop", "16",
            {"RX1200", "RY1200", "RZ1000", "HX600", "HY600", "HZ500"}));
        for (char axis : {'X', 'Y', 'Z'})
            session.SendStepsPerMillimetre(axis, lines.empty() ? std::nullopt
                                                               : std::optional<std::string>(lines.front()));
        for (int i = 0; i < 8; ++i)
            if (session.TakeStatusReport()) session.PollTemperatures();
        session.Zero();
        (void)session.SendDataAndCheck("TMC");
    } catch (const std::runtime_error&) {
        // The replies ran out; what the session did up to there counts.
    }
    return 0;
}
