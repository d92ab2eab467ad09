#include "photos/PhotoDecoder.h"
#include "photos/PhotoDecodeSize.h"
#include "photos/PhotoPixels.h"

#include "FileHelpers.h"
#include "PhotoFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace photo_fixtures;

namespace {

constexpr qint64 kLimit = 64 * 1024 * 1024;

int Distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The largest distance of any pixel from the colour.
int WorstDistance(const QImage& image, QRgb colour)
{
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            worst = std::max(worst, Distance(image.pixel(x, y), colour));
    return worst;
}

// Whether every pixel's fourth byte is 0xff, as RGB32 requires (pixel() does not look at it).
bool AllOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

void ExpectUprightQuadrants(const QImage& image)
{
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    const QPoint centres[4] = {{w / 4, h / 4},
                               {3 * w / 4, h / 4},
                               {w / 4, 3 * h / 4},
                               {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q)
        EXPECT_LE(Distance(image.pixel(centres[q]), kQuadrants[q]), 40) << "quadrant " << q;
}

// A WebP animation of flat frames over the whole canvas, each frame a lossy WebP of Qt's.
QByteArray AnimatedWebp(int width, int height, std::initializer_list<QRgb> colours)
{
    const auto le24 = [](int value) {
        return QByteArray(1, char(value & 0xff)) + char((value >> 8) & 0xff) +
               char((value >> 16) & 0xff);
    };
    QByteArray header(10, '\0');
    header[0] = 0x02; // animation
    header.replace(4, 6, le24(width - 1) + le24(height - 1));
    QByteArray body = QByteArray("WEBP") + "VP8X" + LittleEndian32(10) + header + "ANIM" +
                      LittleEndian32(6) + QByteArray(6, '\0');
    for (const QRgb colour : colours) {
        const QByteArray frame = Encoded(FlatPicture(width, height, colour), "webp", 90).mid(12);
        const QByteArray placing =
            le24(0) + le24(0) + le24(width - 1) + le24(height - 1) + le24(100) + '\0';
        body += "ANMF" + LittleEndian32(quint32(placing.size() + frame.size())) + placing + frame;
    }
    return "RIFF" + LittleEndian32(quint32(body.size())) + body;
}

class PhotoDecoderTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PhotoDecoderTest, TurnsEveryOrientationUprightInEveryFormatThatRecordsIt)
{
    const QImage upright = QuadrantPicture(96, 64);
    using Maker = std::function<QByteArray(const QImage& stored, int orientation)>;
    const std::pair<const char*, Maker> formats[] = {
        {"JPEG",
         [](const QImage& s, int o) {
             // Both byte orders of the EXIF structure.
             const auto order = o % 2 ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
             return WithExifSegment(Jpeg(s), ExifBlock(o, nullptr, nullptr, order));
         }},
        {"PNG", [](const QImage& s, int o) { return PngWithExif(s, ExifBlock(o)); }},
        {"WebP", [](const QImage& s, int o) { return WebpWithExif(s, ExifBlock(o).mid(6)); }},
        {"WebP, chunk with the APP1 header",
         [](const QImage& s, int o) { return WebpWithExif(s, ExifBlock(o)); }},
        {"TIFF", [](const QImage& s, int o) { return TiffWithOrientation(s, o); }},
        {"TIFF with its directory past 64 KiB",
         [](const QImage& s, int o) {
             const QByteArray tiff = TiffWithOrientation(s.scaled(s.size() * 2), o);
             EXPECT_GT(qFromLittleEndian<quint32>(tiff.constData() + 4), 0xFFFFu);
             return tiff;
         }},
    };
    for (const auto& [name, make] : formats)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << name << ", orientation " << orientation);
            const QString path = Write(QStringLiteral("photo%1").arg(orientation),
                                       make(StoredFor(upright, orientation), orientation));
            const DecodedPhoto photo = DecodePhoto(path, QSize(48, 32), kLimit);
            EXPECT_EQ(photo.image.size(), QSize(48, 32));
            ExpectUprightQuadrants(photo.image);
        }
}

TEST_F(PhotoDecoderTest, TakesTheDateTakenFromTheExifData)
{
    const QImage picture = QuadrantPicture(32, 32);
    const QDateTime original(QDate(2024, 8, 12), QTime(14, 30, 5));
    const QDateTime stored(QDate(2025, 1, 2), QTime(3, 4, 5));
    struct Case {
        const char* name;
        QByteArray file;
        QDateTime expected;
    };
    const Case cases[] = {
        {"original and stored",
         WithExifSegment(Jpeg(picture), ExifBlock(1, "2024:08:12 14:30:05", "2025:01:02 03:04:05")),
         original},
        {"stored only",
         WithExifSegment(Jpeg(picture), ExifBlock(1, nullptr, "2025:01:02 03:04:05")), stored},
        {"original unknown",
         WithExifSegment(Jpeg(picture), ExifBlock(1, "    :  :     :  :  ", "2025:01:02 03:04:05")),
         stored},
        {"no date", WithExifSegment(Jpeg(picture), ExifBlock(6)), QDateTime()},
        {"no EXIF data", Jpeg(picture), QDateTime()},
        {"in a PNG", PngWithExif(picture, ExifBlock(3, "2024:08:12 14:30:05")), original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPhoto photo =
            DecodePhoto(Write(QStringLiteral("dated"), c.file), {16, 16}, kLimit);
        EXPECT_EQ(photo.taken.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(photo.taken, c.expected);
        }
    }
}

TEST_F(PhotoDecoderTest, DecodesFlatPicturesOfEveryFormatAtTheCoveringSize)
{
    const QRgb colour = qRgb(40, 140, 200);
    const QImage flat = FlatPicture(80, 60, colour);
    QImage clear(80, 60, QImage::Format_ARGB32);
    clear.fill(qRgba(40, 140, 200, 0));
    const QByteArray jpeg = Jpeg(flat);
    struct Case {
        const char* name;
        QByteArray file;
        QRgb expected;
    };
    const Case cases[] = {
        {"JPEG", jpeg, colour},
        {"progressive JPEG", Jpeg(flat, TJFLAG_PROGRESSIVE), colour},
        {"greyscale JPEG", Jpeg(FlatPicture(80, 60, qRgb(90, 90, 90)), 0, TJSAMP_GRAY),
         qRgb(90, 90, 90)},
        {"CMYK JPEG", CmykJpeg(80, 60, colour), colour},
        // libjpeg warns of the stray bytes, but the picture is whole.
        {"JPEG with stray bytes between segments",
         jpeg.left(jpeg.indexOf("\xFF\xDB")) + QByteArray(3, '\x11') +
             jpeg.mid(jpeg.indexOf("\xFF\xDB")),
         colour},
        {"PNG", Encoded(flat, "png"), colour},
        {"PNG, transparent", Encoded(clear, "png"), qRgb(0, 0, 0)},
        {"WebP", Encoded(flat, "webp", 100), colour},
        {"WebP, lossy", Encoded(flat, "webp", 90), colour},
        {"WebP, transparent", Encoded(clear, "webp", 100), qRgb(0, 0, 0)},
        {"WebP, first of two frames", AnimatedWebp(80, 60, {colour, qRgb(250, 250, 0)}), colour},
        {"BMP", Encoded(flat, "bmp"), colour},
        {"GIF, first of two frames", FlatGif(80, 60, {colour, qRgb(250, 250, 0)}), colour},
        {"TIFF", Encoded(flat, "tiff"), colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPhoto photo =
            DecodePhoto(Write(QStringLiteral("flat"), c.file), {40, 30}, kLimit);
        EXPECT_EQ(photo.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(photo.image.size(), QSize(40, 30));
        EXPECT_LE(WorstDistance(photo.image, c.expected), 6);
        EXPECT_TRUE(AllOpaque(photo.image));
    }
}

TEST_F(PhotoDecoderTest, RefusesWhatCannotBeShownWithTheReason)
{
    using Reason = PhotoError::Reason;
    const QImage picture = QuadrantPicture(160, 120);
    const QByteArray jpeg = Jpeg(picture), png = Encoded(picture, "png");
    const QByteArray bmp = Encoded(picture, "bmp"), webp = Encoded(picture, "webp");
    const QByteArray lossless = Encoded(picture, "webp", 100);
    const QByteArray progressive =
        Jpeg(FlatPicture(512, 512, qRgb(90, 20, 60)), TJFLAG_PROGRESSIVE);
    struct Case {
        const char* name;
        QByteArray file; // null: no file at all
        Reason reason;
        qint64 limit = kLimit;
    };
    const Case cases[] = {
        {"JPEG cut in half", jpeg.left(jpeg.size() / 2), Reason::Damaged},
        {"JPEG cut after its headers", jpeg.left(jpeg.indexOf("\xFF\xDA") + 20), Reason::Damaged},
        {"JPEG cut in its headers", jpeg.left(jpeg.indexOf("\xFF\xC0") + 4), Reason::Damaged},
        {"PNG cut short", png.left(png.size() * 2 / 3), Reason::Damaged},
        {"BMP cut short", bmp.left(bmp.size() * 2 / 3), Reason::Damaged},
        {"WebP cut short", webp.left(webp.size() * 2 / 3), Reason::Damaged},
        {"lossless WebP cut short", lossless.left(lossless.size() * 2 / 3), Reason::Damaged},
        {"WebP cut in its header", webp.left(24), Reason::Damaged},
        {"text", "no picture, only words", Reason::NotAnImage},
        {"empty file", QByteArray(""), Reason::NotAnImage},
        {"missing file", QByteArray(), Reason::Unreadable},
        // Tiny files whose headers claim 14.4 gigabytes of pixels: refused from the header, not
        // found damaged after the pixels were allocated.
        {"JPEG claiming 60000 x 60000", JpegClaiming(picture, 60000, 60000), Reason::TooLarge},
        {"PNG claiming 60000 x 60000", PngClaiming(picture, 60000, 60000), Reason::TooLarge},
        {"file larger than the limit", jpeg, Reason::TooLarge, jpeg.size() - 1},
        // Decoded at 1/8 it is 64 KiB, but a progressive JPEG is decoded through coefficients for
        // all of its 512 x 512 pixels.
        {"progressive JPEG beyond the limit", progressive, Reason::TooLarge, 200 * 1024},
        // Likewise a lossless WebP, decoded whole before it is scaled.
        {"lossless WebP beyond the limit",
         Encoded(FlatPicture(512, 512, qRgb(90, 20, 60)), "webp", 100), Reason::TooLarge,
         200 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.file.isNull() ? dir_.filePath(QStringLiteral("none"))
                                             : Write(QStringLiteral("broken"), c.file);
        try {
            DecodePhoto(path, {64, 64}, c.limit);
            ADD_FAILURE() << "decoded";
        } catch (const PhotoError& e) {
            EXPECT_EQ(int(e.reason), int(c.reason)) << e.what();
        }
    }
    // The same picture fits the same limit where its reader makes only the small picture: a
    // baseline JPEG, a PNG (Qt scales it row by row as it reads), a lossy WebP (scaled as it is
    // decoded). And a folder is no photograph.
    const QImage large = FlatPicture(512, 512, qRgb(90, 20, 60));
    for (const QByteArray& file : {Jpeg(large), Encoded(large, "png"), Encoded(large, "webp", 90)})
        EXPECT_EQ(
            DecodePhoto(Write(QStringLiteral("small"), file), {64, 64}, 200 * 1024).image.size(),
            QSize(64, 64));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
    EXPECT_THROW(DecodePhoto(dir_.filePath(QStringLiteral("folder")), {64, 64}, kLimit),
                 PhotoError);
}

TEST(PhotoDecodeSizeTest, ChoosesTheSmallestScaleThatCoversTheScreen)
{
    struct Case {
        QSize stored, screen;
        int orientation;
        QSize jpeg, covering;
    };
    const Case cases[] = {
        // 3/8: 1/2 would give 3000 x 2000, 1/4 only 1500 x 1000.
        {{6000, 4000}, {1920, 1080}, 1, {2250, 1500}, {1920, 1280}},
        // 3/4: 5/8 gives 3750 wide.
        {{6000, 4000}, {3840, 2160}, 1, {4500, 3000}, {3840, 2560}},
        // A portrait photograph on a landscape screen.
        {{4000, 6000}, {1920, 1080}, 1, {2000, 3000}, {1920, 2880}},
        // Stored landscape, upright portrait (turned a quarter).
        {{6000, 4000}, {1920, 1080}, 6, {3000, 2000}, {2880, 1920}},
        {{6000, 4000}, {640, 480}, 1, {750, 500}, {720, 480}},
        // Sides are rounded up.
        {{5121, 4000}, {1920, 1080}, 1, {1921, 1500}, {1920, 1500}},
        {{801, 601}, {400, 300}, 1, {401, 301}, {400, 301}},
        // Smaller than the screen, or on one side only: as stored.
        {{1600, 1200}, {1920, 1080}, 1, {1600, 1200}, {1600, 1200}},
        {{8000, 1000}, {1920, 1080}, 1, {8000, 1000}, {8000, 1000}},
        {{1920, 1080}, {1920, 1080}, 1, {1920, 1080}, {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stored.width() << " x " << c.stored.height() << " on " << c.screen.width()
                     << " x " << c.screen.height() << ", orientation " << c.orientation);
        EXPECT_EQ(JpegDecodeSize(c.stored, c.screen, c.orientation), c.jpeg);
        EXPECT_EQ(CoveringSize(c.stored, c.screen, c.orientation), c.covering);
    }
}

TEST(PhotoDecodeSizeTest, TheWholePhotographNeedsOnlyThePlaceItTakesOnTheScreen)
{
    struct Case {
        QSize stored, screen;
        int orientation;
        QSize jpeg, covering; // as stored
    };
    const Case cases[] = {
        // Portrait on a landscape screen: 720 x 1080 on the screen; 1/4, not the covering 1/2.
        {{4000, 6000}, {1920, 1080}, 1, {1000, 1500}, {720, 1080}},
        // The same stored landscape and turned a quarter either way by EXIF.
        {{6000, 4000}, {1920, 1080}, 6, {1500, 1000}, {1080, 720}},
        {{6000, 4000}, {1920, 1080}, 8, {1500, 1000}, {1080, 720}},
        // Landscape of 3:2 on 16:9: the screen's height limits it, as for the covering scale.
        {{6000, 4000}, {1920, 1080}, 1, {2250, 1500}, {1620, 1080}},
        // A panorama: the screen's width; the covering size would keep all of it.
        {{8000, 1000}, {1920, 1080}, 1, {2000, 250}, {1920, 240}},
        // Landscape on a portrait screen; sides rounded up.
        {{6000, 4000}, {1080, 1920}, 1, {1500, 1000}, {1080, 720}},
        {{801, 601}, {400, 300}, 1, {401, 301}, {400, 301}},
        // Smaller than its place: as stored.
        {{600, 900}, {1920, 1080}, 1, {600, 900}, {600, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stored.width() << " x " << c.stored.height() << " on " << c.screen.width()
                     << " x " << c.screen.height() << ", orientation " << c.orientation);
        EXPECT_EQ(JpegDecodeSize(c.stored, c.screen, c.orientation, PhotoFit::Whole), c.jpeg);
        EXPECT_EQ(CoveringSize(c.stored, c.screen, c.orientation, PhotoFit::Whole), c.covering);
        // Filling the screen, and the built-in pictures' placement, still need it covered.
        for (const PhotoFit fit : {PhotoFit::Fill, PhotoFit::AsBuiltIn})
            EXPECT_EQ(JpegDecodeSize(c.stored, c.screen, c.orientation, fit),
                      JpegDecodeSize(c.stored, c.screen, c.orientation));
    }
}

TEST_F(PhotoDecoderTest, DecodesAtTheChosenSize)
{
    const QImage picture = QuadrantPicture(800, 600);
    const QImage portrait = QuadrantPicture(400, 600);
    const QByteArray turned = WithExifSegment(Jpeg(StoredFor(portrait, 6)), ExifBlock(6));
    struct Case {
        const char* name;
        QByteArray file;
        QSize screen;
        PhotoFit fit;
        QSize expected;
    };
    const Case cases[] = {
        {"JPEG at 1/4", Jpeg(picture), {200, 150}, PhotoFit::Fill, {200, 150}},
        {"JPEG at 3/8", Jpeg(picture), {201, 150}, PhotoFit::Fill, {300, 225}},
        {"PNG", Encoded(picture, "png"), {201, 150}, PhotoFit::Fill, {201, 151}},
        {"WebP", Encoded(picture, "webp", 90), {201, 150}, PhotoFit::Fill, {201, 151}},
        {"JPEG smaller than the screen", Jpeg(picture), {1024, 768}, PhotoFit::Fill, {800, 600}},
        // A portrait photograph whole on a landscape screen takes 120 x 180 of it.
        {"portrait JPEG, whole", Jpeg(portrait), {320, 180}, PhotoFit::Whole, {150, 225}},
        {"portrait JPEG turned by EXIF, whole", turned, {320, 180}, PhotoFit::Whole, {150, 225}},
        {"portrait PNG, whole", Encoded(portrait, "png"), {320, 180}, PhotoFit::Whole, {120, 180}},
        {"portrait WebP, whole",
         Encoded(portrait, "webp", 90),
         {320, 180},
         PhotoFit::Whole,
         {120, 180}},
        {"portrait JPEG, fill", Jpeg(portrait), {320, 180}, PhotoFit::Fill, {350, 525}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPhoto photo =
            DecodePhoto(Write(QStringLiteral("sized"), c.file), c.screen, kLimit, c.fit);
        EXPECT_EQ(photo.image.size(), c.expected);
        ExpectUprightQuadrants(photo.image);
    }
}

} // namespace

namespace {

TEST(PhotoPixelsTest, MemoryIsKeptForTheNextPhotographOnceItsLastCopyIsGone)
{
    // Larger than any picture the other tests decode, so that no block of theirs fits.
    const QSize size(1000, 1000);
    QImage image = PhotoPixels(size);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const uchar* block = image.constBits();
    QImage copy = image;
    image = QImage();
    const QImage other = PhotoPixels(size); // the copy still holds the block
    EXPECT_NE(other.constBits(), block);
    // The last copy goes on another thread: the block is kept for the next image.
    std::thread([&copy] { copy = QImage(); }).join();
    EXPECT_EQ(PhotoPixels(size).constBits(), block);
}

TEST_F(PhotoDecoderTest, OneBlockIsKeptAfterAPhotographTurnedUprightAndAnother)
{
    // Larger than the blocks of the other tests: the block kept afterwards is one of these.
    const QImage landscape = QuadrantPicture(1600, 1200);
    const QString turned =
        Write(QStringLiteral("turned"), WithExifSegment(Jpeg(landscape), ExifBlock(6)));
    const QString upright = Write(QStringLiteral("upright"), Jpeg(landscape));
    const qint64 block = 1600 * 1200 * 4;
    // Decoded at full size: the stored picture and the turned one take a block each.
    ASSERT_EQ(DecodePhoto(turned, {4000, 4000}, kLimit).image.size(), QSize(1200, 1600));
    EXPECT_EQ(PhotoPixelsKeptBytes(), block);
    ASSERT_EQ(DecodePhoto(upright, {4000, 4000}, kLimit).image.size(), QSize(1600, 1200));
    EXPECT_EQ(PhotoPixelsKeptBytes(), block);
}

} // namespace
