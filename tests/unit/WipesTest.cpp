#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

namespace {
constexpr StepCode OutwardWipe = StepCode::OutwardWipe, MoveIn = StepCode::MoveIn,
                   Wipe = StepCode::Wipe;

EffectParams Params(int amount, int variant, int interval = 15)
{
    EffectParams p;
    p.amount = amount;
    p.interval = interval;
    p.variant = variant;
    return p;
}

// The picture on the screen before the transition; its blue is 0, so no pixel of it equals
// the new picture's pattern.
QRgb OldPictureColour(int x, int y) { return qRgb((x * 7) & 255, (y * 3) & 255, 0); }

void PaintOldPicture(Bitmap& image)
{
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.image().scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = OldPictureColour(x, y);
    }
}

// What a run did, watched through the rectangles each tick changed, which keeps the watching
// cheap on large screens.
struct WatchedRun {
    int drawingTicks = 0;
    bool finishingTickDrewNothing = false;
    // Every pixel a tick changed shows the new picture at its place, so nothing revealed is
    // ever covered again (the wipes).
    bool everyChangeRevealed = true;
    // The part of the screen a tick changed contains the previous tick's part (the move-ins).
    bool changedAreaOnlyGrew = true;
    std::set<int> intervals;
};

bool ShowsNewPicture(const TestSlideshow& show, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(show.screen.image().constScanLine(y));
        const auto* next = reinterpret_cast<const QRgb*>(show.nextScreen.image().constScanLine(y));
        if (!std::equal(shown + r.left(), shown + r.right() + 1, next + r.left()))
            return false;
    }
    return true;
}

// checkChanges: compare every changed pixel with the new picture (pointless for a move-in).
WatchedRun RunWatched(TestSlideshow& show, bool checkChanges, int maxTicks = 100000)
{
    WatchedRun run;
    show.screen.setDamageTracking(true);
    QRect previousArea;
    const int advancesBefore = show.advances;
    for (int tick = 0; show.advances == advancesBefore && tick < maxTicks; ++tick) {
        show.engine.onStepTick();
        run.intervals.insert(show.timer.interval());
        const std::vector<QRect> damage = show.screen.takeDamage();
        QRect area;
        for (const QRect& r : damage) {
            if (checkChanges)
                run.everyChangeRevealed = run.everyChangeRevealed && ShowsNewPicture(show, r);
            area |= r;
        }
        if (show.advances != advancesBefore) {
            run.finishingTickDrewNothing = damage.empty();
            break;
        }
        ++run.drawingTicks;
        run.changedAreaOnlyGrew =
            run.changedAreaOnlyGrew && (previousArea.isEmpty() || area.contains(previousArea));
        previousArea = area;
    }
    show.screen.setDamageTracking(false);
    return run;
}

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

// Which measure a variant's run ends at, on a screen of even width and height in landscape.
enum class Side { HalfWidth, HalfHeight, Width, Height };

int SideOf(Side side, int w, int h)
{
    switch (side) {
    case Side::HalfWidth:
        return w / 2;
    case Side::HalfHeight:
        return h / 2;
    case Side::Width:
        return w;
    case Side::Height:
        return h;
    }
    return 0;
}

// Every variant of effects 8 to 16, with the smallest and largest amount its effect draws.
struct VariantCase {
    int effect;
    StepCode stepCode;
    int variant;
    Side limit;
    int minAmount, maxAmount;
};

constexpr VariantCase allVariants[] = {
    {8, OutwardWipe, 1, Side::HalfWidth, 3, 32},
    {9, OutwardWipe, 2, Side::HalfHeight, 3, 32},
    {10, OutwardWipe, 3, Side::HalfHeight, 3, 32},
    {11, MoveIn, 1, Side::Width, 3, 22},
    {11, MoveIn, 2, Side::Width, 3, 22},
    {12, MoveIn, 3, Side::Height, 3, 22},
    {12, MoveIn, 4, Side::Height, 3, 22},
    {14, Wipe, 1, Side::Height, 10, 29},
    {14, Wipe, 2, Side::Height, 10, 29},
    {13, Wipe, 3, Side::Width, 10, 29},
    {13, Wipe, 4, Side::Width, 10, 29},
    {15, Wipe, 5, Side::Width, 10, 29},
    {15, Wipe, 6, Side::Width, 10, 29},
    {15, Wipe, 7, Side::Width, 10, 29},
    {15, Wipe, 8, Side::Width, 10, 29},
    {16, Wipe, 9, Side::Width, 10, 29},
    {16, Wipe, 10, Side::Width, 10, 29},
};

// The rectangles a tick of an outward wipe or a wipe copies at edge position p, exactly as
// the effects are described (the wipe's backward bands already turned into p).
std::vector<Rect> LiteralRects(StepCode code, int variant, int p, int w, int h, int a)
{
    if (code == OutwardWipe) {
        std::vector<Rect> rects;
        if (variant != 2)
            rects.push_back({w / 2 - p, 0, w / 2 + p, h});
        if (variant != 1)
            rects.push_back({0, h / 2 - p, w, h / 2 + p});
        return rects;
    }
    switch (variant) {
    case 1:
    case 2:
        return {{0, p, w, p + a}};
    case 3:
    case 4:
        return {{p, 0, p + a, h}};
    case 5:
        return {{0, 0, p, p}};
    case 6:
        return {{0, h - p, p, h}};
    case 7:
        return {{w - p, 0, w, p}};
    case 8:
        return {{w - p, h - p, w, h}};
    case 9:
        return {{0, h - p, p, p}};
    case 10:
        return {{w - p, 0, p, p}};
    }
    return {};
}

// Where a pixel of the screen comes from while the new picture slides in by p pixels: the
// new picture's coordinates, or nothing when the old picture still shows there.
std::optional<std::pair<int, int>> SlidFrom(int variant, int p, int x, int y, int w, int h)
{
    switch (variant) {
    case 1:
        if (x < p)
            return std::pair{w - p + x, y};
        break; // its right part at the left
    case 2:
        if (x >= w - p)
            return std::pair{x - (w - p), y};
        break;
    case 3:
        if (y < p)
            return std::pair{x, h - p + y};
        break; // its bottom part at the top
    case 4:
        if (y >= h - p)
            return std::pair{x, y - (h - p)};
        break;
    }
    return std::nullopt;
}

// Compares the whole screen with the new picture slid in by p over the old one.
::testing::AssertionResult ShowsSlidPicture(const Bitmap& screen, int variant, int p)
{
    const int w = screen.width(), h = screen.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto from = SlidFrom(variant, p, x, y, w, h);
            const QRgb expected =
                from ? NewPictureColour(from->first, from->second) : OldPictureColour(x, y);
            if (screen.pixel(x, y) != expected)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(WipeFamilies, EveryVariantRevealsThePictureInCeilOfLimitOverAmountPlusOneDrawingTicks)
{
    struct Size {
        int width, height;
        bool middleAmount; // besides the smallest and largest Amount
    } sizes[] = {{1024, 768, true}, {1920, 1080, false}, {800, 600, true}};
    for (const Size& size : sizes) {
        // One slideshow per size: each start composes its picture anew.
        TestSlideshow show(size.width, size.height);
        for (const VariantCase& c : allVariants)
            for (int amount : {c.minAmount, (c.minAmount + c.maxAmount) / 2, c.maxAmount}) {
                if (!size.middleAmount && amount != c.minAmount && amount != c.maxAmount)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << size.width << "x" << size.height << " effect " << c.effect
                             << " variant " << c.variant << " A=" << amount);
                PaintOldPicture(show.screen);
                show.StartFamily(c.stepCode, Params(amount, c.variant, 17));
                const int limit = SideOf(c.limit, size.width, size.height);
                EXPECT_EQ(show.engine.state().movingEdge.end, limit);
                EXPECT_EQ(show.engine.state().movingEdge.position, -amount);
                const WatchedRun run = RunWatched(show, c.stepCode != MoveIn);
                EXPECT_EQ(run.drawingTicks, CeilDiv(limit, amount) + 1);
                EXPECT_TRUE(run.finishingTickDrewNothing);
                EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Idle);
                EXPECT_TRUE(show.FullyRevealed());
                // A sliding picture shows other pixels of itself at every place before it
                // arrives, so only the wipes reveal pixels for good.
                if (c.stepCode == MoveIn) {
                    EXPECT_TRUE(run.changedAreaOnlyGrew);
                } else {
                    EXPECT_TRUE(run.everyChangeRevealed);
                }
                EXPECT_EQ(run.intervals, std::set<int>{17});
            }
    }
}

TEST(WipeFamilies, EveryTickShowsWhatCopyingTheWholeRectanglesWouldShow)
{
    struct Size {
        int width, height;
    } sizes[] = {{200, 150}, {201, 151}, {150, 260}, {97, 331}};
    for (const Size& size : sizes)
        for (const VariantCase& c : allVariants) {
            if (c.stepCode == MoveIn)
                continue;
            for (int amount : {c.minAmount, c.maxAmount, 37}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " variant "
                                                << c.variant << " A=" << amount);
                const int w = size.width, h = size.height;
                TestSlideshow show(w, h);
                PaintOldPicture(show.screen);
                Bitmap reference(show.screen.image());
                show.StartFamily(c.stepCode, Params(amount, c.variant));
                const int limit = show.engine.state().movingEdge.end;
                const bool backwards = c.stepCode == Wipe && (c.variant == 2 || c.variant == 4);
                int ticks = 0;
                for (int pos = 0; pos - amount < limit; pos += amount, ++ticks) {
                    show.engine.onStepTick();
                    const int p = backwards ? limit - pos : pos;
                    for (const Rect& r : LiteralRects(c.stepCode, c.variant, p, w, h, amount))
                        reference.copyFrom(show.nextScreen, r);
                    ASSERT_EQ(show.screen.image(), reference.image()) << "P=" << p;
                }
                EXPECT_EQ(ticks, CeilDiv(limit, amount) + 1);
                EXPECT_TRUE(show.FullyRevealed()) << "after the last drawing tick";
                show.engine.onStepTick();
                EXPECT_EQ(show.advances, 1) << "the next tick ends the run";
            }
        }
}

TEST(WipeFamilies, OddAndPortraitScreensAreRevealedToTheLastLine)
{
    // Bands from the centre line run to half the size rounded up, and squares and triangles
    // to the longer side; otherwise an odd screen keeps its last column or row of the old
    // picture and a portrait screen its lower part.
    struct Case {
        int width, height;
        StepCode code;
        int variant, amount;
        int limit;
    } cases[] = {
        {1023, 767, OutwardWipe, 1, 7, 512}, // half the width, 511, is a multiple of A
        {1025, 769, OutwardWipe, 1, 32, 513}, {1025, 769, OutwardWipe, 2, 3, 385},
        {1025, 769, OutwardWipe, 3, 16, 385}, {768, 1366, Wipe, 5, 10, 1366},
        {768, 1366, Wipe, 8, 29, 1366},       {768, 1366, Wipe, 9, 12, 1366},
        {768, 1366, Wipe, 10, 29, 1366},      {1080, 1920, Wipe, 6, 24, 1920},
        {1024, 768, Wipe, 10, 16, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " code " << int(c.code)
                                        << " variant " << c.variant << " A=" << c.amount);
        TestSlideshow show(c.width, c.height);
        show.StartFamily(c.code, Params(c.amount, c.variant));
        EXPECT_EQ(show.engine.state().movingEdge.end, c.limit);
        const WatchedRun run = RunWatched(show, true);
        EXPECT_EQ(run.drawingTicks, CeilDiv(c.limit, c.amount) + 1);
        EXPECT_TRUE(run.everyChangeRevealed);
        EXPECT_TRUE(show.FullyRevealed());
    }
}

TEST(OutwardWipe, HorizontalWithAmount32On1024WideOpensFromNothingToTheFullWidth)
{
    TestSlideshow show(1024, 768);
    show.screen.setDamageTracking(true);
    show.StartFamily(OutwardWipe, Params(32, 1));
    EXPECT_EQ(show.engine.state().movingEdge.end, 512);
    show.screen.takeDamage();

    show.engine.onStepTick();
    EXPECT_EQ(show.engine.state().movingEdge.position, 0);
    EXPECT_TRUE(show.screen.takeDamage().empty()) << "P = 0 shows nothing";
    EXPECT_EQ(show.RevealedPixels(), 0);

    for (int p = 32; p <= 512; p += 32) {
        show.engine.onStepTick();
        ASSERT_EQ(show.engine.state().movingEdge.position, p);
        // Exactly the band of columns 512 - P .. 512 + P shows the new picture.
        ASSERT_EQ(show.RevealedPixels(), long(2 * p) * 768) << "P=" << p;
        ASSERT_EQ(show.screen.pixel(512 - p, 400), show.nextScreen.pixel(512 - p, 400));
        ASSERT_EQ(show.screen.pixel(512 + p - 1, 400), show.nextScreen.pixel(512 + p - 1, 400));
    }
    EXPECT_TRUE(show.FullyRevealed());
    EXPECT_EQ(show.advances, 0);
    show.screen.takeDamage();
    show.engine.onStepTick();
    EXPECT_EQ(show.advances, 1) << "the tick after P = 512 ends the run";
    EXPECT_TRUE(show.screen.takeDamage().empty());
}

TEST(MoveIn, LastTickClampsTheEdgeToTheWidthAndShowsThePictureInPlace)
{
    TestSlideshow show(1024, 768);
    PaintOldPicture(show.screen);
    show.StartFamily(MoveIn, Params(22, 1));
    int ticks = 0;
    while (show.engine.state().movingEdge.position < 1012) {
        show.engine.onStepTick();
        ++ticks;
    }
    EXPECT_EQ(show.engine.state().movingEdge.position, 1012);
    EXPECT_FALSE(show.FullyRevealed());
    show.engine.onStepTick(); // 1012 + 22 = 1034, clamped
    EXPECT_EQ(show.engine.state().movingEdge.position, 1024);
    EXPECT_TRUE(show.FullyRevealed());
    EXPECT_EQ(ticks + 1, 48);
    show.engine.onStepTick();
    EXPECT_EQ(show.advances, 1);
}

TEST(MoveIn, TheNewPictureSlidesInOverTheOldOneThatStaysInPlace)
{
    // Every tick on a small screen, and a tick in the middle of a full-size run.
    for (int variant = 1; variant <= 4; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        {
            TestSlideshow show(90, 70);
            PaintOldPicture(show.screen);
            show.StartFamily(MoveIn, Params(7, variant));
            const int limit = variant <= 2 ? 90 : 70;
            for (int pos = 0; pos - 7 < limit; pos += 7) {
                show.engine.onStepTick();
                ASSERT_TRUE(ShowsSlidPicture(show.screen, variant, std::min(pos, limit)))
                    << "P=" << pos;
            }
        }
        TestSlideshow show(1024, 768);
        PaintOldPicture(show.screen);
        show.StartFamily(MoveIn, Params(20, variant));
        for (int tick = 0; tick <= 17; ++tick)
            show.engine.onStepTick();
        ASSERT_EQ(show.engine.state().movingEdge.position, 340);
        EXPECT_TRUE(ShowsSlidPicture(show.screen, variant, 340));
    }
}

TEST(Wipe, DiagonalSquareKeepsGrowingPastTheFullHeightUntilItIsAsWideAsTheScreen)
{
    for (int variant = 5; variant <= 8; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        TestSlideshow show(1024, 768);
        show.StartFamily(Wipe, Params(16, variant));
        while (show.engine.state().movingEdge.position < 800)
            show.engine.onStepTick();
        // A band of 800 columns from the corner's side, the full height.
        EXPECT_EQ(show.RevealedPixels(), 800L * 768);
        const int inside = variant <= 6 ? 799 : 1024 - 800;
        const int outside = variant <= 6 ? 800 : 1024 - 801;
        EXPECT_EQ(show.screen.pixel(inside, 0), show.nextScreen.pixel(inside, 0));
        EXPECT_EQ(show.screen.pixel(inside, 767), show.nextScreen.pixel(inside, 767));
        EXPECT_NE(show.screen.pixel(outside, 383), show.nextScreen.pixel(outside, 383));
        EXPECT_EQ(show.advances, 0);
        const TransitionRecord rest = RunToEnd(show);
        EXPECT_EQ(rest.drawingTicks, 1024 / 16 + 1 - (800 / 16 + 1));
        EXPECT_TRUE(rest.revealedOnlyGrew);
        EXPECT_TRUE(show.FullyRevealed());
    }
}

TEST(Wipe, TriangleAtHalfTheHeightCopiesAnEmptyRectangleAndLosesNothing)
{
    TestSlideshow show(1024, 768);
    show.StartFamily(Wipe, Params(24, 9));
    while (show.engine.state().movingEdge.position < 384 - 24)
        show.engine.onStepTick();
    const long before = show.RevealedPixels();
    // The steps of the triangle so far: column x shows the rows from p to 767 - p, where p is
    // the first multiple of 24 beyond x.
    long triangle = 0;
    for (int x = 0; x < 360; ++x)
        triangle += 768 - 2 * (24 * (x / 24 + 1));
    EXPECT_EQ(before, triangle);

    show.screen.setDamageTracking(true);
    show.engine.onStepTick();
    ASSERT_EQ(show.engine.state().movingEdge.position, 384);
    EXPECT_TRUE(show.screen.takeDamage().empty()) << "(0, 384, 384, 384) is empty";
    EXPECT_EQ(show.RevealedPixels(), before);

    // Past the middle row the rest fills outward from it.
    show.engine.onStepTick();
    // (0, 360, 408, 408): the columns 360..407 are new, in the rows 360..407 only.
    EXPECT_EQ(show.RevealedPixels(), before + 48L * 48);
    EXPECT_EQ(show.screen.pixel(407, 383), show.nextScreen.pixel(407, 383));
    EXPECT_NE(show.screen.pixel(407, 359), show.nextScreen.pixel(407, 359));
    EXPECT_NE(show.screen.pixel(407, 408), show.nextScreen.pixel(407, 408));
}

TEST(WipeFamilies, EffectStartsDrawTheirParametersAndStartTheirFamily)
{
    struct Case {
        int effect;
        StepCode stepCode;
        int minAmount, maxAmount, minInterval, maxInterval;
        std::vector<int> variants;
    } cases[] = {
        {8, OutwardWipe, 3, 32, 10, 19, {1}},  {9, OutwardWipe, 3, 32, 10, 19, {2}},
        {10, OutwardWipe, 3, 32, 10, 19, {3}}, {11, MoveIn, 3, 22, 10, 24, {1, 2}},
        {12, MoveIn, 3, 22, 10, 24, {3, 4}},   {13, Wipe, 10, 29, 8, 27, {3, 4}},
        {14, Wipe, 10, 29, 8, 27, {1, 2}},     {15, Wipe, 10, 29, 8, 27, {5, 6, 7, 8}},
        {16, Wipe, 10, 29, 8, 27, {9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect);
        TestSlideshow show(64, 48, {}, unsigned(c.effect));
        std::set<int> variants;
        for (int run = 0; run < 60; ++run) {
            show.engine.StartEffect(c.effect, QStringLiteral("x.jpg"));
            const EffectState& s = show.engine.state();
            EXPECT_EQ(show.engine.stepCode(), c.stepCode);
            EXPECT_EQ(show.engine.phase(), TransitionEngine::Phase::Transition);
            EXPECT_GE(s.amount, c.minAmount);
            EXPECT_LE(s.amount, c.maxAmount);
            EXPECT_GE(show.timer.interval(), c.minInterval);
            EXPECT_LE(show.timer.interval(), c.maxInterval);
            variants.insert(s.movingEdge.variant);
        }
        EXPECT_EQ(variants, std::set<int>(c.variants.begin(), c.variants.end()));
    }
}

// The outward wipes send each pixel to the screen once: a tick copies only what its bands
// newly cover, and where the cross's bands cross, only what neither has revealed.
TEST(OutwardWipe, EveryPixelIsCopiedOnce)
{
    for (const int variant : {1, 2, 3})
        for (const auto& [w, h, amount] :
             {std::tuple{320, 200, 3}, {321, 201, 7}, {200, 310, 32}}) {
            SCOPED_TRACE(testing::Message()
                         << "variant " << variant << " " << w << "x" << h << " A=" << amount);
            TestSlideshow show(w, h);
            show.StartFamily(OutwardWipe, Params(amount, variant));
            const TransitionRecord run = RunToEnd(show);
            EXPECT_TRUE(show.FullyRevealed());
            const std::vector<int> counts = CopyCounts(run, w, h);
            EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 1);
        }
}

// The wipes send each pixel to the screen once: a tick copies only what no earlier shape has
// revealed. A square holds the earlier ones, but a triangle first narrows its rows as it
// widens, so the rows it spans later were partly on the screen already.
TEST(Wipe, EveryPixelIsCopiedOnce)
{
    for (int variant = 1; variant <= 10; ++variant)
        for (const auto& [w, h, amount] :
             {std::tuple{320, 200, 10}, {321, 201, 17}, {200, 310, 29}}) {
            SCOPED_TRACE(testing::Message()
                         << "variant " << variant << " " << w << "x" << h << " A=" << amount);
            TestSlideshow show(w, h);
            show.StartFamily(Wipe, Params(amount, variant));
            const TransitionRecord run = RunToEnd(show);
            EXPECT_TRUE(show.FullyRevealed());
            const std::vector<int> counts = CopyCounts(run, w, h);
            EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 1);
        }
}
