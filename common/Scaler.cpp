#include "common/Scaler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Bilinear scaling, separable: each source row that the output needs is scaled horizontally once
// into one of two row buffers, and each output row is the vertical blend of the two buffered rows
// around it. Weights are 8-bit fractions that sum to 256 and the sums are rounded, so a plain area
// stays exactly its colour (libyuv's column filter, with weights that sum to 127/128, darkens
// every picture by one or two levels). Output pixels sample the source at their centres.

namespace {

// Where an output coordinate samples the source: the left (upper) of the two source pixels and
// the weight of the right (lower) one, 0..256.
struct Tap {
    int at;
    int weight;
};

std::vector<Tap> Taps(int sourceSize, int targetSize, int first, int count)
{
    std::vector<Tap> taps(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        // In 16.16 fixed point: (i + 0.5) * source / target - 0.5.
        const std::int64_t pos = ((2 * std::int64_t(first + i) + 1) * sourceSize * 65536) /
                                     (2 * std::int64_t(targetSize)) -
                                 32768;
        Tap& t = taps[size_t(i)];
        if (sourceSize < 2 || pos <= 0) {
            t = {0, 0};
        } else if (pos >= std::int64_t(sourceSize - 1) * 65536) {
            t = {sourceSize - 2, 256};
        } else {
            t = {int(pos >> 16), int((pos & 0xffff) + 128) >> 8};
            // Rounded up to the next pixel: take that one whole, unless it is the last, which
            // only a pair that starts one to the left can reach (every tap reads at and at + 1).
            if (t.weight == 256 && t.at + 1 < sourceSize - 1)
                t = {t.at + 1, 0};
        }
    }
    return taps;
}

inline QRgb Blend(QRgb a, QRgb b, int weight)
{
    // Two channels at a time in 16-bit lanes: no lane can overflow (255 * 256 + 128 < 65536).
    const std::uint32_t wa = std::uint32_t(256 - weight), wb = std::uint32_t(weight);
    const std::uint32_t rb = ((a & 0x00ff00ffu) * wa + (b & 0x00ff00ffu) * wb + 0x00800080u) >> 8;
    const std::uint32_t ag =
        (((a >> 8) & 0x00ff00ffu) * wa + ((b >> 8) & 0x00ff00ffu) * wb + 0x00800080u) >> 8;
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

// The weights of each column's two neighbours, as the four 16-bit channels of each.
struct ColumnWeights {
    struct alignas(16) Lanes {
        std::uint16_t w[8];
    };
    std::vector<Lanes> lanes;
    explicit ColumnWeights(const std::vector<Tap>& taps) : lanes(taps.size())
    {
        for (size_t i = 0; i < taps.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                lanes[i].w[c] = std::uint16_t(256 - taps[i].weight);
                lanes[i].w[c + 4] = std::uint16_t(taps[i].weight);
            }
    }
};

void ScaleRow(const QRgb* in, int inWidth, const Tap* taps, const ColumnWeights& weights, int count,
              QRgb* out)
{
    int x = 0;
    if (inWidth < 2) {
        std::fill(out, out + count, in[0]);
        return;
    }
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const auto pair = [&](int i) {
        // The two neighbours as 16-bit channels, weighted; their halves are summed below.
        const __m128i px = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + taps[i].at)), zero);
        return _mm_mullo_epi16(
            px, _mm_load_si128(reinterpret_cast<const __m128i*>(&weights.lanes[size_t(i)])));
    };
    for (; x + 2 <= count; x += 2) {
        const __m128i p0 = pair(x), p1 = pair(x + 1);
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sum, sum));
    }
#else
    (void)weights;
#endif
    for (; x < count; ++x)
        out[x] = Blend(in[taps[x].at], in[taps[x].at + 1], taps[x].weight);
}

void BlendRows(const QRgb* upper, const QRgb* lower, int weight, int count, QRgb* out)
{
    int x = 0;
    if (weight == 0) {
        std::copy(upper, upper + count, out);
        return;
    }
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    const __m128i wa = _mm_set1_epi16(short(256 - weight)), wb = _mm_set1_epi16(short(weight));
    for (; x + 4 <= count; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const auto blend = [&](__m128i a16, __m128i b16) {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a16, wa), _mm_mullo_epi16(b16, wb)),
                              round),
                8);
        };
        const __m128i lo = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < count; ++x)
        out[x] = Blend(upper[x], lower[x], weight);
}

} // namespace

void ScaleInto(const QImage& src, QImage& dst, const Rect& to)
{
    const Rect t = to.normalized();
    const Rect visible = t.intersected(Rect{0, 0, dst.width(), dst.height()});
    if (src.isNull() || visible.isEmpty())
        return;
    const int sw = src.width(), sh = src.height();
    const std::vector<Tap> columns = Taps(sw, t.width(), visible.left - t.left, visible.width());
    const std::vector<Tap> rows = Taps(sh, t.height(), visible.top - t.top, visible.height());
    const ColumnWeights weights(columns);
    // The two horizontally scaled source rows the current output row lies between.
    std::vector<QRgb> buffers(2 * size_t(visible.width()));
    QRgb* upper = buffers.data();
    QRgb* lower = upper + visible.width();
    int upperRow = -1, lowerRow = -1;
    const auto sourceRow = [&](int y) {
        return reinterpret_cast<const QRgb*>(src.constScanLine(y));
    };
    for (int i = 0; i < visible.height(); ++i) {
        const Tap& r = rows[size_t(i)];
        const int below = std::min(r.at + 1, sh - 1);
        if (r.at == lowerRow) { // moving down by one row: the lower row becomes the upper one
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        if (r.at != upperRow) {
            ScaleRow(sourceRow(r.at), sw, columns.data(), weights, visible.width(), upper);
            upperRow = r.at;
        }
        if (r.weight != 0 && below != lowerRow) {
            ScaleRow(sourceRow(below), sw, columns.data(), weights, visible.width(), lower);
            lowerRow = below;
        }
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(visible.top + i)) + visible.left;
        BlendRows(upper, lower, r.weight, visible.width(), out);
    }
}
