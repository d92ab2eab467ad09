#include "common/Scaler.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A source picture whose last pixel is the last byte before an inaccessible page: any read
// past the picture ends the test with a fault, in every build, not only under the sanitizer.
class GuardedPicture {
public:
    GuardedPicture(int width, int height)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t bytes = size_t(width) * size_t(height) * 4;
        length_ = (bytes + page - 1) / page * page + page;
        base_ = static_cast<uchar*>(
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED)
            std::abort();
        uchar* guard = base_ + length_ - page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            std::abort();
        image_ = QImage(guard - bytes, width, height, width * 4, QImage::Format_RGB32);
        // Neighbouring pixels far apart in every channel, so a wrong neighbour or weight shows.
        std::uint32_t state = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                image_.setPixel(x, y, 0xff000000u | (state >> 8));
            }
    }
    ~GuardedPicture() { munmap(base_, length_); }
    GuardedPicture(const GuardedPicture&) = delete;
    GuardedPicture& operator=(const GuardedPicture&) = delete;

    const QImage& image() const { return image_; }

private:
    uchar* base_ = nullptr;
    size_t length_ = 0;
    QImage image_;
};

// Where an output pixel's centre falls in the source, and the two source pixels around it.
struct Sample {
    int low, high;
    double weight; // of high
};

Sample SampleAt(int i, int sourceSize, int targetSize)
{
    const double pos = std::clamp((i + 0.5) * sourceSize / targetSize - 0.5, 0.0,
                                  double(std::max(sourceSize - 1, 0)));
    const int low = int(pos);
    return {low, std::min(low + 1, sourceSize - 1), pos - low};
}

// The largest difference of any channel of dst from a floating-point bilinear reference.
double WorstError(const QImage& src, const QImage& dst)
{
    std::vector<Sample> columns, rows;
    for (int x = 0; x < dst.width(); ++x)
        columns.push_back(SampleAt(x, src.width(), dst.width()));
    for (int y = 0; y < dst.height(); ++y)
        rows.push_back(SampleAt(y, src.height(), dst.height()));
    double worst = 0;
    for (int y = 0; y < dst.height(); ++y) {
        const Sample& r = rows[size_t(y)];
        const auto* upper = reinterpret_cast<const QRgb*>(src.constScanLine(r.low));
        const auto* lower = reinterpret_cast<const QRgb*>(src.constScanLine(r.high));
        const auto* out = reinterpret_cast<const QRgb*>(dst.constScanLine(y));
        for (int x = 0; x < dst.width(); ++x) {
            const Sample& c = columns[size_t(x)];
            for (int shift : {0, 8, 16}) {
                const auto at = [&](const QRgb* row, int px) {
                    return double((row[px] >> shift) & 0xff);
                };
                const double top =
                    at(upper, c.low) + (at(upper, c.high) - at(upper, c.low)) * c.weight;
                const double bottom =
                    at(lower, c.low) + (at(lower, c.high) - at(lower, c.low)) * c.weight;
                const double expected = top + (bottom - top) * r.weight;
                worst = std::max(worst, std::abs(double((out[x] >> shift) & 0xff) - expected));
            }
        }
    }
    return worst;
}

} // namespace

// Every target width up to 8192 for the picture widths of the programs and a few small ones:
// the last tap must never reach past the row (a weight rounded up to a whole pixel once did,
// for a 1024-wide picture scaled to 1021-1023, 3061-3071, ... pixels).
TEST(Scaler, EveryTargetWidthStaysInsideTheRowAndMatchesBilinear)
{
    struct Case {
        int sourceWidth, widestTarget;
    } cases[] = {{1024, 8192}, {1023, 2100}, {161, 2100}, {3, 600}, {2, 600}, {1, 64}};
    for (const Case& c : cases) {
        const GuardedPicture src(c.sourceWidth, 1);
        for (int width = 1; width <= c.widestTarget; ++width) {
            QImage dst(width, 1, QImage::Format_RGB32);
            ScaleInto(src.image(), dst, Rect{0, 0, width, 1});
            ASSERT_LE(WorstError(src.image(), dst), 1.0) << c.sourceWidth << " -> " << width;
        }
    }
}

TEST(Scaler, EveryTargetHeightStaysInsideThePictureAndMatchesBilinear)
{
    struct Case {
        int sourceHeight, tallestTarget;
    } cases[] = {{768, 8192}, {313, 1400}, {2, 300}, {1, 64}};
    for (const Case& c : cases) {
        const GuardedPicture src(2, c.sourceHeight);
        for (int height = 1; height <= c.tallestTarget; ++height) {
            QImage dst(1, height, QImage::Format_RGB32);
            ScaleInto(src.image(), dst, Rect{0, 0, 1, height});
            ASSERT_LE(WorstError(src.image(), dst), 2.0) << c.sourceHeight << " -> " << height;
        }
    }
}

// A target hanging off the destination is cut, and what is drawn is the same part of the
// whole scaled picture.
TEST(Scaler, ClippedTargetDrawsThePartOfTheWholeScaledPicture)
{
    const GuardedPicture src(1024, 4);
    QImage whole(1023, 7, QImage::Format_RGB32);
    ScaleInto(src.image(), whole, Rect{0, 0, 1023, 7});
    QImage part(600, 5, QImage::Format_RGB32);
    part.fill(Qt::white);
    ScaleInto(src.image(), part, Rect{-423, -2, 600, 5});
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ASSERT_EQ(part.pixel(x, y), whole.pixel(x + 423, y + 2)) << x << "," << y;
}
