// The bitmap writers of the artwork tools: header fields, row order and padding, pixel
// layout of each depth, the palette, and the colour reduction for 8-bit pictures.

#include "tools/lib/BmpWriter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

using artwork::IndexedImage;

namespace {

// Builds the number from its highest byte down, shifting each lower byte in beneath: stored bytes
// 36 00 00 00 (hex) give 0x36, which is 54. The cast to uint8_t keeps a byte of 0x80 or more from
// being sign-extended and setting the bits above it. At most four bytes fit the result, and at +
// bytes must stay within the array.
uint32_t le(const QByteArray& b, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Red depends on the column and green on the row. In wide pictures the products pass 255, and qRgb
// keeps just their low eight bits: column 7 gives 287, stored as 31.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 * x + 7, 60 * y + 3, (x * 31 + y * 17) % 256));
    return image;
}

// The indices run 0, 1, 2 on across row ends, so at width 4 the second row starts with 1. The
// layout test counts on exactly three palette entries here, both for the pixel offset and for the
// colour count in the header.
IndexedImage indexedPattern(int width, int height)
{
    IndexedImage image{width, height, {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 30)}, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels.push_back(uint8_t(i % 3));
    return image;
}

// One case of the layout test. The stride is written out by hand rather than computed, so it
// checks the encoder's rounding independently: 5 pixels of 24 bits take 15 bytes and are stored in
// 16.
struct Layout {
    int bitsPerPixel;
    int width;
    int stride; // bytes per stored row, a multiple of four
};

// The case's name in test names and listings, the same in every build.
std::string NameOf(const Layout& c)
{
    // GoogleTest needs unique names made of letters, digits and underscores. The stride is not
    // part of the name, so two cases with the same depth and width would clash.
    return std::to_string(c.bitsPerPixel) + "bit_width" + std::to_string(c.width);
}
// GoogleTest finds this through argument-dependent lookup, so it must stay in the same namespace
// as Layout.
void PrintTo(const Layout& c, std::ostream* out) { *out << NameOf(c); }

// Any depth other than 8 or 16 is encoded as 24 bits, so a case with a new depth needs its own
// branch here.
QByteArray encode(int bitsPerPixel, int width, int height)
{
    switch (bitsPerPixel) {
    case 8:
        return artwork::encodeBmp8(indexedPattern(width, height));
    case 16:
        return artwork::encodeBmp16(pattern(width, height));
    default:
        return artwork::encodeBmp24(pattern(width, height));
    }
}

} // namespace

class BmpWriterLayout : public ::testing::TestWithParam<Layout> {};

// Header fields and row padding for widths around each multiple of four bytes.
TEST_P(BmpWriterLayout, HeaderAndPaddingFollowTheWidth)
{
    const Layout c = GetParam();
    const int height = 3;
    const QByteArray bmp = encode(c.bitsPerPixel, c.width, height);
    const int paletteBytes = c.bitsPerPixel == 8 ? 3 * 4 : 0;
    // File header, info header and palette come before the pixels: 54 bytes without a palette, 66
    // with the three entries of four bytes.
    const int offset = 14 + 40 + paletteBytes;

    // Fatal on a mismatch, because the reads below index into the array by these sizes. For 16
    // bits at width 153 the total is 54 + 308 * 3 = 978.
    ASSERT_EQ(bmp.size(), offset + c.stride * height);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(le(bmp, 2, 4), uint32_t(bmp.size()));
    EXPECT_EQ(le(bmp, 6, 4), 0u);
    EXPECT_EQ(le(bmp, 10, 4), uint32_t(offset));
    EXPECT_EQ(le(bmp, 14, 4), 40u);
    EXPECT_EQ(le(bmp, 18, 4), uint32_t(c.width));
    EXPECT_EQ(le(bmp, 22, 4), uint32_t(height)); // positive: bottom-up
    EXPECT_EQ(le(bmp, 26, 2), 1u);
    EXPECT_EQ(le(bmp, 28, 2), uint32_t(c.bitsPerPixel));
    EXPECT_EQ(le(bmp, 30, 4), 0u); // BI_RGB
    EXPECT_EQ(le(bmp, 34, 4), uint32_t(c.stride * height));
    EXPECT_EQ(le(bmp, 46, 4), c.bitsPerPixel == 8 ? 3u : 0u);

    // Bytes of a row that hold pixels; the rest up to the stride must be zero. Width 153 at 16
    // bits uses 306 of 308, while width 4 at 24 bits fills all 12 and leaves the inner loop
    // nothing to check.
    const int used = c.width * c.bitsPerPixel / 8;
    for (int row = 0; row < height; ++row)
        for (int i = used; i < c.stride; ++i)
            EXPECT_EQ(bmp[offset + row * c.stride + i], '\0') << "padding of row " << row;

    // Qt's own reader sees the same picture.
    const QImage back = QImage::fromData(bmp, "BMP");
    // An unreadable file gives a null image of size 0 x 0, which fails here.
    ASSERT_EQ(back.size(), QSize(c.width, height));
}

INSTANTIATE_TEST_SUITE_P(Widths, BmpWriterLayout,
                         ::testing::Values(Layout{24, 1, 4}, Layout{24, 3, 12}, Layout{24, 4, 12},
                                           Layout{24, 5, 16}, Layout{16, 1, 4}, Layout{16, 2, 4},
                                           Layout{16, 3, 8}, Layout{16, 153, 308}, Layout{8, 1, 4},
                                           Layout{8, 4, 4}, Layout{8, 5, 8}, Layout{8, 78, 80}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return NameOf(info.param);
                         });

TEST(BmpWriter, TwentyFourBitRowsAreBottomUpInBlueGreenRedOrder)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    image.setPixel(1, 0, qRgb(4, 5, 6));
    image.setPixel(0, 1, qRgb(7, 8, 9));
    image.setPixel(1, 1, qRgb(10, 11, 12));
    const QByteArray bmp = artwork::encodeBmp24(image);
    // First stored row is the bottom one: (7,8,9) (10,11,12) then two bytes of padding.
    const QByteArray expected("\x09\x08\x07\x0c\x0b\x0a\x00\x00"
                              "\x03\x02\x01\x06\x05\x04\x00\x00",
                              16);
    // Comparing everything from byte 54 to the end also shows that nothing follows the last row.
    // The explicit length of 16 is needed because the data contains zero bytes, where a plain C
    // string would end.
    EXPECT_EQ(bmp.mid(54), expected);
}

// Red lies in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, with the top bit clear. A channel
// is scaled by 31/255: 128 gives 15.56, rounded to 16, so the grey becomes 0x4210.
TEST(BmpWriter, SixteenBitPixelsAreFiveFiveFiveRounded)
{
    struct Case {
        QRgb colour;
        uint16_t stored;
    } cases[] = {
        {qRgb(0, 0, 0), 0x0000},   {qRgb(255, 255, 255), 0x7fff}, {qRgb(255, 0, 0), 0x7c00},
        {qRgb(0, 255, 0), 0x03e0}, {qRgb(0, 0, 255), 0x001f},     {qRgb(128, 128, 128), 0x4210},
        {qRgb(4, 4, 12), 0x0001}, // 4 rounds down to 0 and 12 up to 1 (of 31)
    };
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, c.colour);
        const QByteArray bmp = artwork::encodeBmp16(image);
        EXPECT_EQ(le(bmp, 54, 2), c.stored) << std::hex << c.colour;
        EXPECT_EQ(le(bmp, 56, 2), 0u) << "padding";
    }
}

TEST(BmpWriter, EightBitWritesPaletteThenIndices)
{
    IndexedImage image{3,
                       2,
                       {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 30)},
                       {0, 1, 2, 2, 1, 0}};
    const QByteArray bmp = artwork::encodeBmp8(image);
    // Entries are stored as blue, green, red and a zero byte, so (10, 20, 30) becomes 1e 14 0a 00.
    EXPECT_EQ(bmp.mid(54, 12), QByteArray("\x00\x00\xff\x00"
                                          "\x00\x80\x00\x00"
                                          "\x1e\x14\x0a\x00",
                                          12));
    // Bottom row first, each padded from 3 to 4 bytes.
    EXPECT_EQ(bmp.mid(66), QByteArray("\x02\x01\x00\x00\x00\x01\x02\x00", 8));

    // Reading back turns the rows upright again: pixel (1, 1) is the fifth index given, 1, which
    // is the green entry.
    const QImage back = QImage::fromData(bmp, "BMP");
    EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(2, 0), qRgb(10, 20, 30));
    EXPECT_EQ(back.pixel(1, 1), qRgb(0, 128, 0));
}

TEST(BmpWriter, RejectsPicturesItCannotWrite)
{
    // Index 1 needs a second palette entry, but there is just one.
    IndexedImage outsidePalette{2, 1, {qRgb(0, 0, 0)}, {0, 1}};
    EXPECT_THROW(artwork::encodeBmp8(outsidePalette), std::invalid_argument);
    IndexedImage noPalette{1, 1, {}, {0}};
    EXPECT_THROW(artwork::encodeBmp8(noPalette), std::invalid_argument);
    // A 2 x 2 picture needs four indices and gets three.
    IndexedImage shortPixels{2, 2, {qRgb(0, 0, 0)}, {0, 0, 0}};
    EXPECT_THROW(artwork::encodeBmp8(shortPixels), std::invalid_argument);
    // One entry more than a one-byte index can address.
    IndexedImage hugePalette{1, 1, std::vector<QRgb>(257, qRgb(0, 0, 0)), {0}};
    EXPECT_THROW(artwork::encodeBmp8(hugePalette), std::invalid_argument);
    EXPECT_THROW(artwork::encodeBmp24(QImage()), std::invalid_argument);
}

TEST(BmpWriter, QuantizeKeepsFewColoursExactly)
{
    QImage image(7, 5, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200),
                            qRgb(250, 250, 250)};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, colours[(x + 2 * y) % 4]);
    const IndexedImage indexed = artwork::quantize(image, 256);
    // Exactly four entries means no duplicates and no unused ones. Their order is left open, so
    // the loop below compares looked-up colours, not indices.
    EXPECT_EQ(indexed.palette.size(), 4u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(indexed.palette[indexed.pixels[size_t(y * 7 + x)]], image.pixel(x, y));
}

TEST(BmpWriter, QuantizeReducesManyColoursCloselyAndRepeatably)
{
    // Red and green together identify the position, so all 64 * 48 = 3072 pixels differ in colour
    // and the palette cannot hold them all. No channel leaves 0 to 255: red ends at 252, green at
    // 235, and blue stays within 28 to 228.
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(
                x, y, qRgb(x * 4, y * 5, 128 + int(100 * std::sin(x * 0.2) * std::cos(y * 0.15))));
    const IndexedImage a = artwork::quantize(image, 256);
    const IndexedImage b = artwork::quantize(image, 256);
    EXPECT_EQ(a.palette, b.palette);
    EXPECT_EQ(a.pixels, b.pixels);
    ASSERT_LE(a.palette.size(), 256u);
    // A lower bound too, so that a quantizer leaving much of the allowed palette unused fails.
    EXPECT_GE(a.palette.size(), 200u);
    double error = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb p = image.pixel(x, y), q = a.palette[a.pixels[size_t(y * 64 + x)]];
            error += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q));
        }
    // The mean absolute difference per channel, over 3072 pixels of three channels each.
    EXPECT_LT(error / (64 * 48 * 3), 6.0); // a uniform 6x6x6 palette errs by about 13
    EXPECT_LE(artwork::quantize(image, 16).palette.size(), 16u);
}
