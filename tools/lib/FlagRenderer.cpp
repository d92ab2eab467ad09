#include "tools/lib/FlagRenderer.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace artwork {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlyToHoist = 1.9;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kRed{178, 34, 52};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{60, 59, 110};

// Is the point (x, y), in units of the flag's height, inside a five-pointed star of outer
// radius radius centred at the origin with one point upwards?
bool insideStar(double x, double y, double radius)
{
    static const std::array<std::pair<double, double>, 10> unit = [] {
        std::array<std::pair<double, double>, 10> v{};
        const double inner =
            std::sin(kPi / 10) / std::sin(7 * kPi / 10); // ratio for a regular star
        for (int i = 0; i < 10; ++i) {
            const double angle = -kPi / 2 + i * kPi / 5;
            const double r = (i % 2 == 0) ? 1.0 : inner;
            v[size_t(i)] = {r * std::cos(angle), r * std::sin(angle)};
        }
        return v;
    }();
    if (x * x + y * y > radius * radius)
        return false;
    bool inside = false;
    for (size_t i = 0, j = unit.size() - 1; i < unit.size(); j = i++) {
        const double xi = unit[i].first * radius, yi = unit[i].second * radius;
        const double xj = unit[j].first * radius, yj = unit[j].second * radius;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Colour of the flag at (u, v): u from the hoist (0) to the fly (1), v from top (0) to bottom (1).
Rgb flagColour(double u, double v)
{
    const double x = u * kFlyToHoist; // in units of the hoist
    const double y = v;
    const double cantonWidth = 0.76;
    const double cantonHeight = 7.0 / 13.0;
    if (x < cantonWidth && y < cantonHeight) {
        // Nine rows 0.054 apart; rows of six stars on odd columns, rows of five on even ones,
        // columns 0.063 apart; star diameter 0.0616.
        const int row = std::clamp(int(std::lround(y / 0.054)), 1, 9);
        const int offset = (row % 2 == 1) ? 1 : 2;
        const int last = offset == 1 ? 11 : 10;
        const int column =
            std::clamp(offset + 2 * int(std::lround((x / 0.063 - offset) / 2)), offset, last);
        if (insideStar(x - column * 0.063, y - row * 0.054, 0.0308))
            return kWhite;
        return kBlue;
    }
    const int stripe = std::clamp(int(y * 13), 0, 12);
    return stripe % 2 == 0 ? kRed : kWhite;
}

QRgb toPixel(Rgb c)
{
    auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    return qRgb(channel(c.r), channel(c.g), channel(c.b));
}

// Layout of a frame, in pixels.
constexpr double kPoleLeft = 7, kPoleRight = 11, kPoleTop = 7;
constexpr double kKnobX = 9, kKnobY = 5.5, kKnobRadius = 3.2;
constexpr double kFlagLeft = 11, kFlagLength = 178, kFlagTop = 11, kFlagHeight = 94;
constexpr double kAmplitude = 6.0;   // largest vertical swing, pixels
constexpr double kWavesAlong = 1.25; // waves across the length of the flag
constexpr double kSkew = 0.18;       // wave fronts lean a little, as on cloth
constexpr int kSamples = 5;          // per pixel and axis

double envelope(double u)
{
    return std::pow(u, 0.7); // the hoist is held by the pole; the fly swings most
}

double waveAngle(double u, double v, double phase)
{
    return 2 * kPi * (kWavesAlong * u - kSkew * v) - phase;
}

Rgb sampleFrame(double x, double y, double phase)
{
    // Pole with a golden knob.
    const double kdx = x - kKnobX, kdy = y - kKnobY;
    if (kdx * kdx + kdy * kdy <= kKnobRadius * kKnobRadius) {
        const double light = std::clamp(1.15 - 0.18 * (kdx + kdy), 0.5, 1.4);
        return {212 * light, 175 * light, 55 * light};
    }
    if (x >= kPoleLeft && x < kPoleRight && y >= kPoleTop) {
        const double t = (x - kPoleLeft) / (kPoleRight - kPoleLeft);
        const double shade = 0.55 + 0.45 * std::sin(kPi * std::min(1.0, t * 1.3));
        return {200 * shade, 200 * shade, 205 * shade};
    }
    const double u = (x - kFlagLeft) / kFlagLength;
    if (u < 0 || u > 1)
        return {0, 0, 0};
    // The cloth point seen here: solve y = top + v * height + swing(u, v) for v.
    double v = (y - kFlagTop) / kFlagHeight;
    for (int i = 0; i < 6; ++i)
        v = (y - kFlagTop - kAmplitude * envelope(u) * std::sin(waveAngle(u, v, phase))) /
            kFlagHeight;
    if (v < 0 || v > 1)
        return {0, 0, 0};
    // Light falls from the upper left: slopes facing it are brighter, the others in shade.
    const double slope = envelope(u) * std::cos(waveAngle(u, v, phase));
    const double light = 0.86 - 0.30 * slope + 0.16 * std::pow(std::max(0.0, -slope), 6);
    const Rgb c = flagColour(u, v);
    return {c.r * light, c.g * light, c.b * light};
}

} // namespace

QImage renderWavingFlag(int frame, int frameCount)
{
    const double phase = 2 * kPi * frame / frameCount;
    QImage image(kFlagFrameWidth, kFlagFrameHeight, QImage::Format_RGB32);
    for (int py = 0; py < image.height(); ++py) {
        for (int px = 0; px < image.width(); ++px) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgb c =
                        sampleFrame(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples, phase);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            const double n = kSamples * kSamples;
            image.setPixel(px, py, toPixel({sum.r / n, sum.g / n, sum.b / n}));
        }
    }
    return image;
}

QImage renderFlagStrip()
{
    QImage strip(kFlagFrameWidth * kFlagFrameCount, kFlagFrameHeight, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int n = 0; n < kFlagFrameCount; ++n)
        painter.drawImage(n * kFlagFrameWidth, 0, renderWavingFlag(n));
    return strip;
}

QImage renderSmallFlag()
{
    QImage image(20, 12, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            Rgb c = y % 2 == 0 ? kRed : kWhite;
            if (x < 8 && y < 6)
                c = (x >= 1 && x <= 6 && y >= 1 && y <= 4 && (x + y) % 2 == 0) ? Rgb{225, 228, 240}
                                                                               : kBlue;
            image.setPixel(x, y, toPixel(c));
        }
    }
    return image;
}

} // namespace artwork
