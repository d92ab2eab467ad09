/*
 * Drives a transition engine by hand, calling its step tick directly instead of waiting for a real
 * timer, and checks phases, timer intervals, damage and drawn effect numbers after each call. The
 * first three tests follow the control loop: a start prepares the picture, ticks draw it, the last
 * tick calls back into the host, and a pause leads to the next start. The later ones examine the
 * random choice of an effect and the effect table that supplies numbers, names and parameters.
 * Random generators have fixed seeds, so each run draws the same values.
 */
#include "EngineHarness.h"
#include "transition/PictureCycle.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>

// Follows one full round by hand: transition, the tick that ends it, pause, and the tick that ends
// the pause. The engine and the cycle call each other, so the phases checked here depend on both.
TEST(TransitionEngine, PauseAndTransitionAlternateAndTheFirstStepRunsInThePauseEndingTick)
{
    // Transitions of one effect alternate with pauses of two seconds.
    TestSlideshow show(320, 200);
    // The four callbacks are matched by position. The third returns 2, which shows up below as a
    // pause of 2000 ms, and the second always starts effect 1, whose step code is Curtains.
    PictureCycle cycle(show.engine,
                       {[](int) { return 1; },
                        [&show](int) { show.engine.StartEffect(1, QStringLiteral("next.jpg")); },
                        [] { return 2; }, [] {}});
    // Closes the loop: the engine calls the host at the end of a transition or pause, and the host
    // passes that on to the cycle. It can only be set here, because the cycle needs the engine
    // inside show to exist first.
    show.onAdvance = [&cycle] { cycle.Advance(); };
    show.AdvanceSlideshow();
    ASSERT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    EXPECT_EQ(show.engine.stepCode(), StepCode::Curtains);

    // RunToEnd stops after the tick in which the host was asked to advance, so the pause has
    // already been started by the cycle when the checks below run.
    TransitionRecord first = RunToEnd(show);
    // The tick that ends the transition draws nothing and starts the pause.
    EXPECT_TRUE(first.damage.back().empty());
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show.timer.interval(), 2000);
    EXPECT_TRUE(show.timer.isActive());
    EXPECT_TRUE(show.FullyRevealed());

    // The pause-ending tick starts the next transition and runs its first step at once: the
    // width -1 step copies the lines beside the edges, so something is drawn.
    show.screen.fill(qRgb(0, 0, 0));
    // Tracking starts after the fill, so that blackening the screen cannot pass for the damage
    // expected from the step.
    show.screen.setDamageTracking(true);
    show.engine.onStepTick();
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    // One picture was prepared for the first transition and one for the second; a third would mean
    // that the tick had started a transition twice.
    EXPECT_EQ(show.preparedFiles.size(), 2u);
    EXPECT_FALSE(show.screen.takeDamage().empty());
    EXPECT_EQ(show.engine.state().curtains.stripWidth, -1);
    // The timer must have left the 2000 ms of the pause for the new transition's own interval, or
    // the second step would come far too late.
    EXPECT_EQ(show.timer.interval(), show.engine.state().interval);
}

TEST(TransitionEngine, TicksWithNothingToDoKeepTheTimerRunningAndHaltStopsIt)
{
    // No onAdvance is set, so advances only counts calls, and the recording timer begins active
    // without any start.
    TestSlideshow show(64, 48);
    show.engine.onStepTick();
    EXPECT_EQ(show.advances, 0);
    EXPECT_TRUE(show.timer.isActive());
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Idle);
    show.engine.Halt();
    EXPECT_FALSE(show.timer.isActive());
    // Halting is final for a later pause: StartPause must neither restart the timer nor leave the
    // Halted phase, and the tick that follows must not advance.
    show.engine.StartPause(1);
    show.engine.onStepTick();
    EXPECT_EQ(show.advances, 0);
    EXPECT_FALSE(show.timer.isActive());
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Halted);
}

TEST(TransitionEngine, APictureThatCannotBeComposedLeavesTheEngineAsItWas)
{
    // The pause of 2 seconds gives the engine a state that can be recognised afterwards, since
    // 2000 ms differs from the 250 ms the recording timer begins with.
    TestSlideshow show(64, 48);
    show.engine.StartPause(2);
    bool fail = true;
    // A type local to this test proves that the very exception thrown by the hook comes out of
    // StartEffect, not some other runtime_error.
    struct Unreadable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    show.onPrepare = [&fail] {
        if (fail)
            throw Unreadable("cannot read the picture");
    };
    EXPECT_THROW(show.engine.StartEffect(8, QStringLiteral("gone.jpg")), Unreadable);
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Pause);
    EXPECT_EQ(show.timer.interval(), 2000);
    // Valid numbers run from 1 to kEffectCount. The hook would still throw here, so getting
    // out_of_range instead of Unreadable shows that the number is checked before a picture is
    // prepared.
    EXPECT_THROW(show.engine.StartEffect(0, QStringLiteral("next.jpg")), std::out_of_range);
    EXPECT_THROW(show.engine.StartEffect(kEffectCount + 1, QStringLiteral("next.jpg")),
                 std::out_of_range);
    fail = false;
    // The same engine must accept a new start after the failures, without any reset in between.
    show.engine.StartEffect(8, QStringLiteral("next.jpg"));
    EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
    EXPECT_EQ(show.engine.stepCode(), StepCode::OutwardWipe);
}

TEST(TransitionEngine, ChoiceHonoursTheEnabledEffectsAndIsUniform)
{
    TestSlideshow show(64, 48);
    std::set<int> available;
    for (int n = 1; n <= kEffectCount; ++n)
        available.insert(n);

    // Every other effect enabled, plus characters beyond the effects that would name none.
    QString selection(kEffectCount, QLatin1Char('0'));
    std::set<int> enabled;
    bool take = true;
    // The set is walked in ascending order, so effects 1, 3, 5 and so on are enabled. Effect n is
    // character n - 1 of the selection.
    for (int n : available) {
        if (take) {
            selection[n - 1] = QLatin1Char('1');
            enabled.insert(n);
        }
        take = !take;
    }
    selection += QStringLiteral("1111");
    std::map<int, int> counts;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i)
        ++counts[show.engine.ChooseEffect(selection)];
    for (const auto& [n, count] : counts)
        EXPECT_TRUE(enabled.count(n)) << "drew disabled effect " << n;
    // With the 30 effects named in the last test, 15 are enabled and each is expected 20000 / 15,
    // about 1333 times. The tolerance is 5 * sqrt(1333), about 183, which is at least five
    // standard deviations of such a count.
    const double expected = double(draws) / double(enabled.size());
    // Indexing the map gives 0 for an enabled effect that was never drawn, so a missing one fails
    // here as well.
    for (int n : enabled)
        EXPECT_NEAR(counts[n], expected, 5 * std::sqrt(expected)) << "effect " << n;

    // Nothing enabled counts as everything enabled.
    std::set<int> drawn;
    for (int i = 0; i < 5000; ++i)
        drawn.insert(show.engine.ChooseEffect(QString(kEffectCount, QLatin1Char('0'))));
    EXPECT_EQ(drawn, available);
    // Any character but '0' enables.
    EXPECT_EQ(show.engine.ChooseEffect(QStringLiteral("x")), 1);
}

TEST(EffectTable, ParametersStayInTheirRangesWithTheirRounding)
{
    // Both bounds are inclusive and must actually occur. A modulus of 1 with remainder 0 leaves
    // the values free, while effect 27's amount, 72 to 81 with modulus 3, may only be 72, 75, 78
    // or 81.
    struct Case {
        int effect;
        const char* field;
        int low, high;
        int modulus, remainder; // every value v has v % modulus == remainder
    } cases[] = {
        {1, "amount", 3, 62, 1, 0},       {1, "interval", 20, 49, 1, 0},
        {1, "dir1", 1, 2, 1, 0},          {2, "dir1", 3, 4, 1, 0},
        {3, "dir2", 2, 2, 1, 0},          {4, "dir1", 3, 3, 1, 0},
        {5, "amount", 5, 14, 1, 0},       {5, "dir3", 1, 2, 1, 0},
        {5, "dir4", 3, 4, 1, 0},          {6, "amount", 25, 44, 1, 0},
        {7, "amount", 190, 209, 1, 0},    {7, "interval", 40, 69, 1, 0},
        {8, "amount", 3, 32, 1, 0},       {10, "variant", 3, 3, 1, 0},
        {11, "variant", 1, 2, 1, 0},      {12, "variant", 3, 4, 1, 0},
        {12, "interval", 10, 24, 1, 0},   {13, "variant", 3, 4, 1, 0},
        {14, "variant", 1, 2, 1, 0},      {15, "variant", 5, 8, 1, 0},
        {16, "variant", 9, 10, 1, 0},     {16, "amount", 10, 29, 1, 0},
        {17, "amount", 25, 49, 1, 0},     {18, "interval", 10, 29, 1, 0},
        {20, "amount", 4, 4, 1, 0},       {20, "variant", 1, 1, 1, 0},
        {20, "interval", 100, 149, 1, 0}, {21, "amount", 12, 26, 2, 0},
        {21, "variant", 11, 19, 2, 1},    {22, "amount", 32, 62, 2, 0},
        {22, "variant", 21, 45, 2, 1},    {22, "interval", 10, 49, 1, 0},
        {23, "amount", 10, 24, 1, 0},     {27, "amount", 72, 81, 3, 0},
        {30, "interval", 20, 39, 1, 0},
    };
    RandomGenerator rng(11);
    for (const Case& c : cases) {
        const EffectInfo* info = FindEffect(c.effect);
        ASSERT_NE(info, nullptr);
        std::set<int> seen;
        // The widest range has 60 values, effect 1's amount, so even draws would give each value
        // about 67 times in 4000. That makes reaching both ends a fair demand.
        for (int i = 0; i < 4000; ++i) {
            const EffectParams p = info->draw(rng);
            const std::string f = c.field;
            // A name that is not one of the first three is taken as a direction, and its fourth
            // character selects the entry: for "dir3", '3' - '1' gives index 2. A new field name
            // therefore needs its own branch here.
            const int v = f == "amount"     ? p.amount
                          : f == "interval" ? p.interval
                          : f == "variant"  ? p.variant
                                            : int(p.directions[size_t(f[3] - '1')]);
            ASSERT_GE(v, c.low) << c.effect << " " << f;
            ASSERT_LE(v, c.high) << c.effect << " " << f;
            ASSERT_EQ(v % c.modulus, c.remainder) << c.effect << " " << f;
            seen.insert(v);
        }
        // The set is sorted, so its first and last elements are the smallest and largest values
        // drawn. This catches a range that is too narrow, which the checks inside the loop would
        // let through.
        EXPECT_EQ(*seen.begin(), c.low) << c.effect << " " << c.field;
        EXPECT_EQ(*seen.rbegin(), c.high) << c.effect << " " << c.field;
    }
}

// Character n of TransEffects and item n of the setup dialog's list are effect n: the table's
// numbers and names must follow the dialog's list exactly (the third name's trailing blank
// included), or stored choices would switch other effects.
TEST(EffectTable, NumbersAndNamesFollowTheDialogsList)
{
    // The array takes its size from kEffectCount, so too many names fail to compile, and too few
    // leave null pointers that the string comparison below reports as a mismatch.
    const char* const list[kEffectCount] = {"Curtain - Horizontal",
                                            "Curtain - Vertical",
                                            "Multiple Curtains - Horizontal ",
                                            "Multiple Curtains - Vertical",
                                            "Contracting Blocks - Small",
                                            "Contracting Blocks - Medium",
                                            "Contracting Blocks - Large",
                                            "Outward Wipe - Horizontal",
                                            "Outward Wipe - Vertical",
                                            "Outward Wipe - Cross",
                                            "Move In - Horizontal",
                                            "Move In - Vertical",
                                            "Wipe - Horizontal",
                                            "Wipe - Vertical",
                                            "Wipe - Diagonal",
                                            "Block Triangular Wipe",
                                            "Dissolve - Horizontal Line",
                                            "Dissolve - Vertical Line",
                                            "Dissolve - Cross Lines",
                                            "Random Block Dissolve - Large",
                                            "Random Block Dissolve - Medium",
                                            "Random Block Dissolve - Small",
                                            "Interlace - Vertical Downward",
                                            "Interlace - Vertical Upward",
                                            "Interlace - Horizontal to the Right",
                                            "Interlace - Horizontal to the Left",
                                            "Block Dissolve - to the Right",
                                            "Block Dissolve - to the Left",
                                            "Block Dissolve - Downward",
                                            "Block Dissolve - Upward"};
    const auto effects = Effects();
    for (int n = 1; n <= kEffectCount; ++n) {
        // Position and number are tied together: entry n - 1 must carry number n, so the table can
        // have neither gaps nor reordered entries.
        EXPECT_EQ(effects[size_t(n - 1)].number, n);
        EXPECT_STREQ(effects[size_t(n - 1)].name, list[n - 1]) << n;
    }
}
