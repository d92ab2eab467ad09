#include "photos/PhotoFraming.h"

#include "PhotoFixtures.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace photo_fixtures;

namespace {

const QRgb kUnwritten = qRgb(255, 0, 255); // no photograph or backdrop has this colour
const QRgb kWhite = qRgb(255, 255, 255);

// Quadrants inside a white border an eighth of each side wide: every edge of the photograph can
// be told where it lands.
QImage FramedPicture(int width, int height)
{
    QImage image = QuadrantPicture(width, height);
    const int bx = width / 8, by = height / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < bx || x >= width - bx || y < by || y >= height - by)
                image.setPixel(x, y, kWhite);
    return image;
}

// Where the photograph should land, in screen pixels, worked out from what each fit means.
struct Placement {
    double left, top, width, height;
};

Placement Aspect(QSize photo, QSize screen, bool cover)
{
    const double sx = double(screen.width()) / photo.width();
    const double sy = double(screen.height()) / photo.height();
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const double w = photo.width() * s, h = photo.height() * s;
    return {(screen.width() - w) / 2, (screen.height() - h) / 2, w, h};
}

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// What a screen pixel should be: the photograph's colour where the photograph stands and its
// colour is the same all around the point (the filter blends edges: skipped), or a margin.
// Within two pixels of an edge of the photograph inside the screen, rounding decides: skipped.
enum class Expect { Photo, Margin, Skip };

Expect Reference(const QImage& photo, const Placement& at, QSize screen, int x, int y, QRgb& colour)
{
    const double cx = x + 0.5, cy = y + 0.5;
    const auto nearEdge = [](double c, double edge, int limit) {
        return edge > 0 && edge < limit && std::abs(c - edge) < 2;
    };
    if (nearEdge(cx, at.left, screen.width()) || nearEdge(cx, at.left + at.width, screen.width()) ||
        nearEdge(cy, at.top, screen.height()) || nearEdge(cy, at.top + at.height, screen.height()))
        return Expect::Skip;
    const double px = (cx - at.left) * photo.width() / at.width;
    const double py = (cy - at.top) * photo.height() / at.height;
    if (px < 0 || py < 0 || px >= photo.width() || py >= photo.height())
        return Expect::Margin;
    colour = photo.pixel(int(px), int(py));
    const double rx = 2 * photo.width() / at.width + 1, ry = 2 * photo.height() / at.height + 1;
    for (int sy = int(py - ry); sy <= int(py + ry); ++sy)
        for (int sx = int(px - rx); sx <= int(px + rx); ++sx)
            if (photo.pixel(std::clamp(sx, 0, photo.width() - 1),
                            std::clamp(sy, 0, photo.height() - 1)) != colour)
                return Expect::Skip;
    return Expect::Photo;
}

struct Outcome {
    int photoChecked = 0, marginChecked = 0;
};

// Checks every pixel of the screen against the reference; margins must satisfy isMargin.
template <typename MarginCheck>
Outcome ExpectFramed(const Bitmap& screen, const QImage& photo, const Placement& at,
                     MarginCheck isMargin)
{
    Outcome out;
    int failures = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb seen = screen.pixel(x, y);
            QRgb colour = 0;
            const Expect expect = Reference(photo, at, screen.image().size(), x, y, colour);
            bool ok = seen != kUnwritten;
            if (expect == Expect::Photo) {
                ok = ok && Distance(seen, colour) <= 4;
                ++out.photoChecked;
            } else if (expect == Expect::Margin) {
                ok = ok && isMargin(seen, x, y);
                ++out.marginChecked;
            }
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << seen
                              << (expect == Expect::Photo ? " instead of the photograph's "
                                                          : " in a margin ")
                              << colour;
        }
    return out;
}

// Every pixel of the screen is inside some damage rectangle.
void ExpectAllDamaged(Bitmap& screen)
{
    std::vector<bool> covered(size_t(screen.width() * screen.height()));
    for (const QRect& r : screen.takeDamage())
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                covered[size_t(y * screen.width() + x)] = true;
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0) << "pixels not reported";
}

Bitmap FreshScreen(QSize size)
{
    Bitmap screen(size.width(), size.height());
    screen.fill(kUnwritten);
    screen.setDamageTracking(true);
    return screen;
}

const QSize kScreens[] = {{320, 180}, {240, 180}, {180, 320}};
const QSize kPhotos[] = {{480, 320}, {100, 150}}; // landscape larger, portrait smaller than screens

TEST(PhotoFramingTest, WholeAndFillKeepTheAspectAtEveryScreenShape)
{
    for (const QSize screenSize : kScreens)
        for (const QSize photoSize : kPhotos)
            for (const PhotoFit fit : {PhotoFit::Whole, PhotoFit::Fill}) {
                SCOPED_TRACE(testing::Message()
                             << photoSize.width() << " x " << photoSize.height() << " on "
                             << screenSize.width() << " x " << screenSize.height()
                             << (fit == PhotoFit::Whole ? ", whole" : ", fill"));
                const QImage photo = FramedPicture(photoSize.width(), photoSize.height());
                Bitmap screen = FreshScreen(screenSize);
                FramePhoto(photo, screen, fit, false, false, false, {});
                const Placement at = Aspect(photoSize, screenSize, fit == PhotoFit::Fill);
                const Outcome seen = ExpectFramed(
                    screen, photo, at, [](QRgb c, int, int) { return c == qRgb(0, 0, 0); });
                // Most of the photograph's area is checked (not skipped as an edge).
                const double area = std::min(at.width, double(screenSize.width())) *
                                    std::min(at.height, double(screenSize.height()));
                EXPECT_GT(seen.photoChecked, 0.6 * area);
                EXPECT_EQ(seen.marginChecked > 0, fit == PhotoFit::Whole);
                ExpectAllDamaged(screen);
            }
}

TEST(PhotoFramingTest, BackdropIsTheSamePhotographBlurredAndDarkened)
{
    for (const QSize screenSize : {QSize(640, 360), QSize(360, 640)}) {
        // A portrait photograph on a landscape screen has margins left and right, a landscape
        // one on a portrait screen above and below.
        const bool landscape = screenSize.width() > screenSize.height();
        const QSize photoSize = landscape ? QSize(300, 450) : QSize(450, 300);
        SCOPED_TRACE(landscape ? "landscape screen" : "portrait screen");
        const QImage photo = QuadrantPicture(photoSize.width(), photoSize.height());
        Bitmap screen = FreshScreen(screenSize);
        FramePhoto(photo, screen, PhotoFit::Whole, true, false, false, {});
        const Placement at = Aspect(photoSize, screenSize, false);
        const Outcome seen = ExpectFramed(screen, photo, at, [](QRgb c, int, int) {
            return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 230 / 2;
        });
        EXPECT_GT(seen.marginChecked, 0);
        ExpectAllDamaged(screen);
        // Far from the photograph's middle, each margin corner takes the colour of the nearest
        // quadrant: red, green, blue, yellow (red and green over blue).
        const int w = screenSize.width(), h = screenSize.height();
        const QRgb corner[4] = {screen.pixel(4, 4), screen.pixel(w - 5, 4), screen.pixel(4, h - 5),
                                screen.pixel(w - 5, h - 5)};
        EXPECT_GT(qRed(corner[0]), 2 * std::max(qGreen(corner[0]), qBlue(corner[0])));
        EXPECT_GT(qGreen(corner[1]), 2 * std::max(qRed(corner[1]), qBlue(corner[1])));
        EXPECT_GT(qBlue(corner[2]), 2 * std::max(qRed(corner[2]), qGreen(corner[2])));
        EXPECT_GT(std::min(qRed(corner[3]), qGreen(corner[3])), 2 * qBlue(corner[3]));
        // One backdrop behind the photograph: beside its edges, the margins show the parts of
        // the same quadrants (not a whole backdrop squeezed into each margin).
        const QRgb beside =
            landscape ? screen.pixel(int(at.left) - 5, 4) : screen.pixel(4, int(at.top) - 5);
        EXPECT_GT(qRed(beside), 2 * std::max(qGreen(beside), qBlue(beside)));
        const QRgb besideOther = landscape ? screen.pixel(int(at.left + at.width) + 4, 4)
                                           : screen.pixel(4, int(at.top + at.height) + 4);
        const int wanted = landscape ? qGreen(besideOther) : qBlue(besideOther);
        EXPECT_GT(wanted, 2 * std::min(qRed(besideOther),
                                       landscape ? qBlue(besideOther) : qGreen(besideOther)));
    }
    // A flat photograph: a flat backdrop under half as bright.
    const QRgb colour = qRgb(200, 120, 40);
    Bitmap screen = FreshScreen({320, 180});
    FramePhoto(FlatPicture(90, 120, colour), screen, PhotoFit::Whole, true, false, false, {});
    for (const QPoint p : {QPoint(0, 0), QPoint(30, 90), QPoint(319, 179)}) {
        const QRgb c = screen.pixel(p.x(), p.y());
        EXPECT_NEAR(qRed(c), 200 * 0.45, 12);
        EXPECT_NEAR(qGreen(c), 120 * 0.45, 8);
        EXPECT_NEAR(qBlue(c), 40 * 0.45, 4);
    }
}

TEST(PhotoFramingTest, AsBuiltInFollowsTheBuiltInPicturesPlacement)
{
    const QSize screenSize(320, 180);
    struct Case {
        const char* name;
        QSize photo;
        bool stretch, random;
        Placement expected;
        std::vector<int> randomCalls;
    };
    const Case cases[] = {
        {"stretched", {480, 320}, true, false, {0, 0, 320, 180}, {}},
        {"stretched, random place ignored", {100, 60}, true, true, {0, 0, 320, 180}, {}},
        {"random place", {100, 60}, false, true, {219, 119, 100, 60}, {220, 120}},
        {"top-left", {100, 60}, false, false, {0, 0, 100, 60}, {}},
        {"larger than the screen, random", {480, 320}, false, true, {0, 0, 320, 180}, {}},
        {"larger than the screen, top-left", {200, 320}, false, false, {0, 0, 320, 180}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage photo = FramedPicture(c.photo.width(), c.photo.height());
        Bitmap screen = FreshScreen(screenSize);
        std::vector<int> calls;
        FramePhoto(photo, screen, PhotoFit::AsBuiltIn, true, c.stretch, c.random, [&](int n) {
            calls.push_back(n);
            return n - 1;
        });
        EXPECT_EQ(calls, c.randomCalls);
        ExpectFramed(screen, photo, c.expected,
                     [](QRgb colour, int, int) { return colour == qRgb(0, 0, 0); });
        ExpectAllDamaged(screen);
    }
}

} // namespace
