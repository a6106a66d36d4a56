#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/ControllerProtocol.h"
#include "controller/GCodeStreamer.h"
#include "controller/JogUnit.h"

namespace {

// Records every write as the controller would receive it.
class TRecordingLink : public IControllerLink
{
  public:
    bool Connected() const override { return IsConnected; }
    bool WriteLine(std::string_view text) override
    {
        if (!IsConnected) return false;
        Lines.emplace_back(text);
        return true;
    }
    bool WriteRaw(std::string_view bytes) override
    {
        if (!IsConnected) return false;
        Raw += bytes;
        return true;
    }
    bool IsConnected = true;
    std::vector<std::string> Lines;
    std::string Raw;
};

class TRecordingObserver : public IGCodeStreamObserver
{
  public:
    void LineSent(int index) override { Sent.push_back(index); }
    void Progress(std::size_t acknowledged) override { Acknowledged = acknowledged; }
    void Finished() override { ++FinishedCount; }
    void Failed(const std::string& message) override { Failures.push_back(message); }
    std::vector<int> Sent;
    std::size_t Acknowledged = 0;
    int FinishedCount = 0;
    std::vector<std::string> Failures;
};

class StreamerTest : public ::testing::Test
{
  protected:
    void Load(int lines)
    {
        FProgram.Clear();
        for (int i = 0; i < lines; ++i)
            FProgram.Append("G1 X" + std::to_string(i));
        FStreamer.SetProgram(&FProgram);
        FStreamer.SetObserver(&FObserver);
    }
    TRecordingLink FLink;
    TControllerSession FSession{FLink};
    TGCodeProgram FProgram;
    TGCodeStreamer FStreamer{FSession};
    TRecordingObserver FObserver;
};

TEST_F(StreamerTest, OneLinePerOkUntilFinished)
{
    Load(3);
    ASSERT_TRUE(FStreamer.Start());
    EXPECT_EQ(FLink.Lines, std::vector<std::string>{"G1 X0"});
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer(" ok \r");
    EXPECT_EQ(FStreamer.CurrentLine(), 2);
    EXPECT_TRUE(FStreamer.Sending());
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FLink.Lines, (std::vector<std::string>{"G1 X0", "G1 X1", "G1 X2"}));
    EXPECT_EQ(FObserver.FinishedCount, 1);
    EXPECT_EQ(FObserver.Acknowledged, 3u);
    EXPECT_EQ(FStreamer.CurrentLine(), 3);
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_FALSE(FStreamer.SendingGCode());

    // Answers after the end (e.g. to manual commands) change nothing.
    FSession.SendCommand("?");
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FLink.Lines.size(), 4u);
    EXPECT_EQ(FStreamer.CurrentLine(), 3);
    EXPECT_EQ(FObserver.FinishedCount, 1);
}

// Whatever sends it, a line goes out in 7-bit ASCII with one "?" per character outside it.
TEST(LinkText, EveryCharacterOutsideAsciiIsOneQuestionMark)
{
    struct TCase {
        const char* In;
        const char* Out;
    };
    for (const TCase& c : std::vector<TCase>{
             {"G1 X5 F600", "G1 X5 F600"},
             {"G1 X5 ;\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80Y", "G1 X5 ;???Y"}, // a-umlaut, euro, emoji
             {"A\x80\xBF"
              "B",
              "A??B"},            // stray continuation bytes: one each
             {"A\xE2\x82", "A?"}, // a sequence cut short at the end
             {"A\xE2"
              "B",
              "A?B"}, // a lead byte without its continuation
             {"\xFF\xFE", "??"},
         })
        EXPECT_EQ(ToLinkText(c.In), c.Out) << c.In;
}

TEST_F(StreamerTest, AnswersToOtherCommandsDoNotMoveTheProgram)
{
    Load(5);
    FStreamer.Start();      // line 0 outstanding
    FStreamer.FeedHold();   // "!" brings an ok of its own
    FStreamer.CycleStart(); // so does "~"
    FSession.SendCommand("?");
    FStreamer.HandleAnswer("ok"); // answers line 0
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    FStreamer.HandleAnswer("ok");      // "!"
    FStreamer.HandleAnswer("ok");      // "~"
    FStreamer.HandleAnswer("error:1"); // "?" refused: not a program failure
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    EXPECT_TRUE(FStreamer.Sending());
    EXPECT_TRUE(FObserver.Failures.empty());
    EXPECT_EQ(FLink.Lines, (std::vector<std::string>{"G1 X0", "!", "~", "?", "G1 X1"}));
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FStreamer.CurrentLine(), 2);
}

TEST_F(StreamerTest, ErrorAndAlarmStopAtTheFailedLine)
{
    Load(5);
    FStreamer.Start();
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("error:20");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_FALSE(FStreamer.SendingGCode());
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    EXPECT_EQ(FObserver.Failures, std::vector<std::string>{"error:20 in Zeile 2 (Datei-Zeile 2)"});
    EXPECT_EQ(FLink.Lines.size(), 2u);

    Load(5);
    FStreamer.Start();
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAlarm("ALARM:1\r");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_EQ(FStreamer.FailureMessage(), "ALARM:1 in Zeile 2 (Datei-Zeile 2)");
    FStreamer.HandleAnswer("ok"); // the late answer to the outstanding line
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    EXPECT_EQ(FLink.Lines.size(), 4u);

    FStreamer.HandleAlarm("ALARM:1"); // no job: no new failure
    EXPECT_EQ(FObserver.Failures.size(), 2u);
}

TEST_F(StreamerTest, EmergencyStopAndLostLink)
{
    Load(5);
    FStreamer.Start();
    FStreamer.HandleAnswer("ok");
    ASSERT_TRUE(FStreamer.EmergencyStop());
    EXPECT_EQ(FLink.Raw, "\x18");
    EXPECT_EQ(FStreamer.CurrentLine(), 0);
    EXPECT_FALSE(FStreamer.SendingGCode());
    EXPECT_EQ(FSession.AwaitedCount(), 0u);
    FStreamer.HandleAnswer("ok");
    EXPECT_EQ(FStreamer.CurrentLine(), 0);
    EXPECT_TRUE(FObserver.Failures.empty());

    Load(5);
    FStreamer.Start();
    FStreamer.HandleAnswer("ok");
    FLink.IsConnected = false;
    FStreamer.HandleLinkLost();
    EXPECT_EQ(FObserver.Failures.back(), "Verbindung unterbrochen in Zeile 2 (Datei-Zeile 2)");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_EQ(FSession.AwaitedCount(), 0u);
    EXPECT_FALSE(FStreamer.EmergencyStop());
    EXPECT_FALSE(FStreamer.Start());
}

TEST_F(StreamerTest, WriteFailureMidJobStops)
{
    Load(3);
    FStreamer.Start();
    FLink.IsConnected = false; // the socket noticed the loss before the answer was handled
    FStreamer.HandleAnswer("ok");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    EXPECT_EQ(FObserver.Failures,
              std::vector<std::string>{"Verbindung unterbrochen in Zeile 2 (Datei-Zeile 2)"});
}

TEST_F(StreamerTest, EmptyProgramOrNoLinkDoesNotStart)
{
    Load(0);
    EXPECT_FALSE(FStreamer.Start());
    Load(2);
    FLink.IsConnected = false;
    EXPECT_FALSE(FStreamer.Start());
    EXPECT_FALSE(FStreamer.FeedHold());
    EXPECT_TRUE(FLink.Lines.empty());
}

// Buffered streaming keeps as many lines unanswered as the controller's buffer holds, never
// more, and still matches every answer to its line.
TEST_F(StreamerTest, BufferedStreamingFillsTheBufferAndNoMore)
{
    Load(12); // "G1 X0" .. "G1 X9" are 5 bytes + CR LF = 7; "G1 X10", "G1 X11" are 8
    FStreamer.SetBufferBytes(30);
    ASSERT_TRUE(FStreamer.Start());
    EXPECT_EQ(FLink.Lines.size(), 4u); // 28 bytes; a fifth line would make 35
    EXPECT_EQ(FStreamer.UnansweredBytes(), 28u);
    EXPECT_EQ(FObserver.Sent, std::vector<int>{0});
    std::size_t most = 0;
    for (int answered = 0; FStreamer.Sending(); ++answered) {
        most = std::max(most, FStreamer.UnansweredBytes());
        EXPECT_LE(FStreamer.UnansweredBytes(), 30u);
        FStreamer.HandleAnswer("ok");
        EXPECT_EQ(FStreamer.CurrentLine(), answered + 1);
    }
    EXPECT_EQ(most, 30u); // filled to the brim once the 8-byte lines come
    EXPECT_EQ(FObserver.FinishedCount, 1);
    ASSERT_EQ(FLink.Lines.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(FLink.Lines[size_t(i)], "G1 X" + std::to_string(i)); // every line once, in order
    EXPECT_EQ(FObserver.Sent.size(), 12u); // each line marked once as the current one

    // An error stops at the line it answers, though later lines were already sent.
    Load(12);
    FLink.Lines.clear();
    FObserver.Failures.clear();
    ASSERT_TRUE(FStreamer.Start());
    FStreamer.HandleAnswer("ok");
    FStreamer.HandleAnswer("error:20");
    EXPECT_FALSE(FStreamer.Sending());
    EXPECT_EQ(FStreamer.CurrentLine(), 1);
    EXPECT_EQ(FObserver.Failures, std::vector<std::string>{"error:20 in Zeile 2 (Datei-Zeile 2)"});
    EXPECT_EQ(FLink.Lines.size(), 5u);
}

TEST(JogUnit, LinesAndSlider)
{
    EXPECT_EQ(JogCommandLine('X', -1000, 450), "$J=G91 X-1000 F450");
    EXPECT_EQ(JogCommandLine('Z', 1000, 3000), "$J=G91 Z1000 F3000");
    EXPECT_EQ(JogCommandLine('A', 1000, 450), "");

    TRecordingLink link;
    TControllerSession session(link);
    EXPECT_FALSE(JogForward(session, 'x', 1000, 450)); // only the three upper-case axes
    EXPECT_TRUE(JogForward(session, 'Y', 1000, 450));
    EXPECT_TRUE(JogStop(session));
    link.IsConnected = false;
    EXPECT_FALSE(JogForward(session, 'X', 1000, 450));
    EXPECT_FALSE(JogStop(session));
    EXPECT_EQ(link.Lines, (std::vector<std::string>{"$J=G91 Y1000 F450", "!"}));

    struct TSliderCase {
        int X, Width, Feed;
    };
    for (const TSliderCase& c : std::vector<TSliderCase>{
             {0, 160, 10},
             {80, 160, 1505},
             {160, 160, 3000},
             {-50, 160, 10},
             {500, 160, 3000},
             {1, 4, 758},  // 747.5 rounds to the even 748
             {3, 4, 2252}, // 2242.5 rounds to the even 2242
             {1, 160, 29}, // 18.6875
         })
        EXPECT_EQ(JogFeedAt(c.X, c.Width, 450), c.Feed) << c.X << "/" << c.Width;
    EXPECT_EQ(JogFeedAt(10, 0, 777), 777);

    EXPECT_EQ(JogKnobPosition(10, 160), 0);
    EXPECT_EQ(JogKnobPosition(3000, 160), 150);
    EXPECT_EQ(JogKnobPosition(1505, 160), 75);
    EXPECT_EQ(JogKnobPosition(450, 160), 22); // 22.07
    EXPECT_EQ(DivideRoundHalfEven(5, 2), 2);
    EXPECT_EQ(DivideRoundHalfEven(7, 2), 4);
    EXPECT_EQ(DivideRoundHalfEven(-5, 2), -2);
}

} // namespace
