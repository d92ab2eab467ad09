#include "transition/PictureCycle.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// A cycle over the headless slideshow: pictures 1..3 in turn, each revealed by the first
// curtain, with a pause whose length the test sets.
class PictureCycleTest : public ::testing::Test {
protected:
    PictureCycleTest()
    {
        show.onAdvance = [this] {
            if (cycleRuns)
                cycle.Advance();
        };
    }

    // Ticks until the engine has started something other than the step now running.
    void RunStep()
    {
        const TransitionEngine::Phase running = show.engine.phase();
        for (int i = 0; i < 100000 && show.engine.phase() == running; ++i)
            show.engine.onStepTick();
    }

    TestSlideshow show{96, 64};
    int pauseSeconds = 2;
    int fatals = 0;
    bool cycleRuns = true;
    std::vector<int> revealed;
    PictureCycle cycle{show.engine,
                       {[](int current) { return current % 3 + 1; },
                        [this](int number) {
                            revealed.push_back(number);
                            show.engine.StartEffect(1, QStringLiteral("p%1.jpg").arg(number));
                        },
                        [this] { return pauseSeconds; }, [this] { ++fatals; }}};
};
} // namespace

TEST_F(PictureCycleTest, TransitionsAndPausesAlternateOverThePicturesInTurn)
{
    EXPECT_EQ(cycle.pictureNumber(), 0);
    cycle.Advance();
    ASSERT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    cycle.Advance(); // a step is running: nothing changes
    EXPECT_EQ(revealed, std::vector<int>{1});

    std::vector<int> pauses; // the interval of each pause, read as it starts
    for (int step = 0; step < 8; ++step) {
        pauseSeconds = step + 1;
        RunStep();
        if (show.engine.phase() == TransitionEngine::Phase::Pause) {
            EXPECT_TRUE(show.FullyRevealed());
            pauses.push_back(show.timer.interval());
        }
    }
    EXPECT_EQ(pauses, (std::vector<int>{1000, 3000, 5000, 7000}));
    EXPECT_EQ(revealed, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(cycle.pictureNumber(), 2);
    EXPECT_EQ(fatals, 0);
}

TEST_F(PictureCycleTest, ABrokenTransitionGivesWayToThePauseAndTheCycleGoesOn)
{
    cycle.Advance();
    show.engine.onStepTick();
    ASSERT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    pauseSeconds = 4;
    cycle.CutTransitionShort();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show.timer.interval(), 4000);
    EXPECT_EQ(cycle.pictureNumber(), 1);

    // During the pause nothing changes; the pause's end starts the next picture.
    pauseSeconds = 9;
    cycle.CutTransitionShort();
    EXPECT_EQ(show.timer.interval(), 4000);
    RunStep();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    EXPECT_EQ(revealed, (std::vector<int>{1, 2}));

    // Restarted in a transition: the pause, then the first picture again.
    cycle.RestartPictures();
    cycle.CutTransitionShort();
    EXPECT_EQ(cycle.pictureNumber(), 0);
    RunStep();
    EXPECT_EQ(revealed, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(fatals, 0);
}

TEST_F(PictureCycleTest, AResetCycleStartsWithAPictureWhateverItDidLast)
{
    cycle.Advance();
    cycleRuns = false; // the transition's end leaves the engine idle
    RunStep();
    ASSERT_EQ(show.engine.phase(), TransitionEngine::Phase::Idle);
    cycle.Reset();
    EXPECT_EQ(cycle.pictureNumber(), 0);
    cycle.Advance();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    EXPECT_EQ(revealed, (std::vector<int>{1, 1}));

    // Without the reset, a transition's end is followed by the pause.
    RunStep();
    cycle.Advance();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
}

TEST_F(PictureCycleTest, APictureThatCannotBeShownHaltsTheEngineAndIsReportedOnce)
{
    cycle.Advance();
    RunStep(); // picture 1 shown, the pause begins
    show.onPrepare = [] { throw std::runtime_error("unreadable"); };
    RunStep();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Halted);
    EXPECT_FALSE(show.timer.isActive());
    EXPECT_EQ(cycle.pictureNumber(), 2);
    EXPECT_EQ(fatals, 1);
    show.engine.onStepTick();
    EXPECT_EQ(fatals, 1);
}

// A picture made ready elsewhere: the cycle never starts its transition before it is ready,
// waits in short pauses instead (the ticks go on, nothing blocks), and says when each pause
// begins, the time to make the next one ready.
TEST(PictureCycleReadiness, WaitsInShortPausesAndAnnouncesEachPause)
{
    TestSlideshow show{96, 64};
    bool ready = false;
    int pausesAnnounced = 0;
    std::vector<int> revealed;
    PictureCycle cycle{show.engine,
                       {[](int current) { return current + 1; },
                        [&](int number) {
                            revealed.push_back(number);
                            show.engine.StartEffect(1, QStringLiteral("p%1.jpg").arg(number));
                        },
                        [] { return 3; }, [] {}, [&] { return ready; },
                        [&] { ++pausesAnnounced; }}};
    show.onAdvance = [&] { cycle.Advance(); };

    cycle.Advance();
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show.timer.interval(), PictureCycle::kReadyPollMilliseconds);
    for (int i = 0; i < 5; ++i)
        show.engine.onStepTick(); // still not ready: another short wait each time
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(show.timer.interval(), PictureCycle::kReadyPollMilliseconds);
    EXPECT_EQ(pausesAnnounced, 0);

    ready = true;
    show.engine.onStepTick();
    EXPECT_EQ(revealed, std::vector<int>{1});
    for (int i = 0; i < 100000 && show.engine.phase() == TransitionEngine::Phase::Transition; ++i)
        show.engine.onStepTick();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show.timer.interval(), 3000);
    EXPECT_EQ(pausesAnnounced, 1);

    ready = false; // the pause ends before the next picture is ready
    show.engine.onStepTick();
    EXPECT_EQ(revealed, std::vector<int>{1});
    ready = true;
    show.engine.onStepTick();
    EXPECT_EQ(revealed, (std::vector<int>{1, 2}));
    EXPECT_EQ(pausesAnnounced, 1);
}
