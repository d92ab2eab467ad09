/*
 * Feeds key, button, pointer and close events to a ShowEndPolicy and checks what it asks of its
 * host. The policy calls back into a ScriptedHost, which counts skipped songs, password requests
 * and endings and answers the password gate from a list. Three rule sets stand for a show that
 * takes input behind the gate, one that takes input without it, and one that takes no input. In
 * each test the host is declared before the policy, so it outlives the policy that calls it.
 */
#include "saver/ShowEndPolicy.h"

#include <Qt>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records what the policy asks of the window; the password gate answers as scripted.
class ScriptedHost final : public ShowEndHost {
public:
    void skipSong() override { ++songsSkipped; }
    bool passwordAccepted() override
    {
        // Counted before the hook and the answer, so a refused request counts as well.
        ++gateOpened;
        if (duringGate)
            duringGate();
        // With no answers left the gate accepts; the emptiness check also keeps takeAnswer() from
        // calling front() on an empty vector.
        return nextAnswers.empty() ? true : takeAnswer();
    }
    void endShow() override { ++ended; }

    int songsSkipped = 0;
    int gateOpened = 0;
    int ended = 0;
    std::vector<bool> nextAnswers;
    // Runs inside passwordAccepted(), before the answer is given, to send the policy events while
    // the gate is still open.
    std::function<void()> duringGate;

private:
    bool takeAnswer()
    {
        const bool answer = nextAnswers.front();
        nextAnswers.erase(nextAnswers.begin());
        return answer;
    }
};

// The first flag lets keys, buttons and the pointer act on the show, the second puts the password
// gate before its end.
constexpr ShowEndPolicy::Rules kRealShow{true, true};
constexpr ShowEndPolicy::Rules kTestShow{true, false};
constexpr ShowEndPolicy::Rules kEmbedded{false, false};

} // namespace

TEST(ShowEndPolicy, RightArrowSkipsASongAndEveryOtherKeyEnds)
{
    ScriptedHost host;
    ShowEndPolicy policy(host, kTestShow);
    policy.keyPressed(Qt::Key_Right);
    policy.keyPressed(Qt::Key_Right);
    EXPECT_EQ(host.songsSkipped, 2);
    EXPECT_EQ(host.ended, 0);
    policy.keyPressed(Qt::Key_Left);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(host.gateOpened, 0) << "a test show never asks for the password";
    policy.keyPressed(Qt::Key_A);
    policy.buttonPressed();
    EXPECT_EQ(host.ended, 1) << "the show ends once";
}

TEST(ShowEndPolicy, EveryWayOfEndingARealShowPassesTheGate)
{
    // The pointer needs two events: the first sets the anchor, the second lies 10 pixels from it
    // on both axes.
    const std::vector<std::pair<const char*, std::function<void(ShowEndPolicy&)>>> ways = {
        {"key", [](ShowEndPolicy& p) { p.keyPressed(Qt::Key_Escape); }},
        {"button", [](ShowEndPolicy& p) { p.buttonPressed(); }},
        {"close request", [](ShowEndPolicy& p) { p.closeRequested(); }},
        {"pointer",
         [](ShowEndPolicy& p) {
             p.pointerMoved({10, 10}, 1);
             p.pointerMoved({20, 20}, 1);
         }},
    };
    for (const auto& [name, act] : ways) {
        SCOPED_TRACE(name);
        ScriptedHost host;
        // The first request is refused and the close request after it accepted, so a refusal must
        // leave the policy ready to ask again.
        host.nextAnswers = {false, true};
        ShowEndPolicy policy(host, kRealShow);
        act(policy);
        EXPECT_EQ(host.gateOpened, 1);
        EXPECT_EQ(host.ended, 0) << "refused: the show goes on";
        EXPECT_FALSE(policy.ended());
        policy.closeRequested();
        EXPECT_EQ(host.gateOpened, 2);
        EXPECT_EQ(host.ended, 1);
    }
}

TEST(ShowEndPolicy, RequestsWhileTheGateIsOpenAreNotAskedTwice)
{
    ScriptedHost host;
    ShowEndPolicy policy(host, kRealShow);
    host.nextAnswers = {false};
    // Both calls re-enter the policy from within its own call to the host. If it asked again here,
    // passwordAccepted() would run this hook again, and so on without end.
    host.duringGate = [&] {
        EXPECT_TRUE(policy.gateOpen());
        policy.closeRequested(); // a close message while the dialog runs its own loop
        policy.keyPressed(Qt::Key_A);
    };
    policy.keyPressed(Qt::Key_A);
    EXPECT_EQ(host.gateOpened, 1);
    EXPECT_EQ(host.ended, 0);
    EXPECT_FALSE(policy.gateOpen());
}

TEST(ShowEndPolicy, EmbeddedShowIgnoresInputButNotCloseRequests)
{
    ScriptedHost host;
    ShowEndPolicy policy(host, kEmbedded);
    policy.keyPressed(Qt::Key_A);
    policy.keyPressed(Qt::Key_Right);
    policy.buttonPressed();
    policy.pointerMoved({0, 0}, 1);
    policy.pointerMoved({100, 100}, 1);
    EXPECT_EQ(host.ended + host.songsSkipped + host.gateOpened, 0);
    // A close request gets through although input is off, and since the second flag is off too, it
    // ends the show without the gate.
    policy.closeRequested();
    EXPECT_EQ(host.ended, 1);
}

// Pointer paths in logical pixels at a device-pixel ratio; whether the show ends.
TEST(ShowEndPolicy, PointerJitterRuleCountsDevicePixels)
{
    struct Case {
        const char* name;
        double ratio;
        std::vector<QPointF> path;
        bool ends;
    };
    // The show ends when both axes are more than 2 device pixels from the first point. Distance is
    // logical pixels times the ratio: 1.5 at ratio 2 is 3 and ends, 1 at ratio 2 is 2 and does
    // not. {98, 98} is 4 from the point before it but 2 from the anchor, so it is jitter.
    const Case cases[] = {
        {"first event only records", 1, {{500, 500}}, false},
        {"2 pixels diagonal is jitter", 1, {{100, 100}, {102, 102}, {98, 98}}, false},
        {"3 pixels diagonal ends", 1, {{100, 100}, {103, 103}}, true},
        {"3 pixels up-left ends", 1, {{100, 100}, {97, 97}}, true},
        {"long but only horizontal", 1, {{100, 100}, {400, 101}, {900, 102}}, false},
        {"long but only vertical", 1, {{100, 100}, {101, 600}}, false},
        {"small steps add up from the anchor",
         1,
         {{100, 100}, {101, 101}, {102, 102}, {103, 103}},
         true},
        {"ratio 2: 3 device pixels diagonal ends", 2, {{100, 100}, {101.5, 101.5}}, true},
        {"ratio 2: 2 device pixels diagonal is jitter", 2, {{100, 100}, {101, 101}}, false},
        {"ratio 2: 4 device pixels diagonal ends", 2, {{100, 100}, {102, 102}}, true},
        {"ratio 1.5: 3 device pixels ends", 1.5, {{100, 100}, {102, 102}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        ShowEndPolicy policy(host, kTestShow);
        for (const QPointF& p : c.path)
            policy.pointerMoved(p, c.ratio);
        EXPECT_EQ(host.ended, c.ends ? 1 : 0);
    }
}

TEST(ShowEndPolicy, FiveMovementsAfterTheGateAreNotCounted)
{
    ScriptedHost host;
    host.nextAnswers = {false};
    ShowEndPolicy policy(host, kRealShow);
    policy.pointerMoved({100, 100}, 1); // anchor
    policy.keyPressed(Qt::Key_A);       // refused
    // Every step here is at least 50 pixels from (100, 100) on both axes, far beyond jitter, so
    // the gate count stays at 1 because the movements are ignored.
    for (int i = 1; i <= ShowEndPolicy::kMovesIgnoredAfterGate; ++i)
        policy.pointerMoved({100.0 + 50 * i, 100.0 + 50 * i}, 1);
    EXPECT_EQ(host.gateOpened, 1);
    policy.pointerMoved({100, 100}, 1); // back at the anchor: jitter
    EXPECT_EQ(host.gateOpened, 1);
    // Ten pixels on both axes asks again. The scripted refusal was used up by the key, so the gate
    // now accepts and the show ends.
    policy.pointerMoved({110, 110}, 1);
    EXPECT_EQ(host.gateOpened, 2);
    EXPECT_EQ(host.ended, 1);
}
