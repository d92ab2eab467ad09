// Checks every embedded media file: present under its resource name, with the exact size and
// format the programs rely on, read by parsers independent of the writers that made them.

#include "common/ProductFacts.h"
#include "saver/AboutTexts.h"
#include "tools/lib/MidiReader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so the callers
// assert on emptiness before parsing. Plain file paths work as well as ":/" names, and jpegCases()
// uses both.
QByteArray readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The macro is joined to "/" as a string literal at compile time, so these files are found through
// the configured tree and not through the embedded resources.
QString sourcePath(const QString& relative)
{
    return QStringLiteral(HALVERIN_SOURCE_DIR "/") + relative;
}

// Reads an unsigned little-endian number of up to four bytes, starting from its last byte: 40 06
// 00 00 gives 0x0640 = 1600. There is no bounds check here, so the caller must know that at +
// bytes lies inside the array. The uint8_t cast keeps a byte of 0x80 or more from being
// sign-extended over the higher bits.
uint32_t le(const QByteArray& b, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// valid stays false until all the checks have passed, but the dimensions are filled in before
// them, so a test can report a wrong size together with the structural problem.
struct BmpInfo {
    bool valid = false;
    int width = 0, height = 0, bitsPerPixel = 0, paletteEntries = 0;
};

// Reads the headers of an uncompressed Windows bitmap and checks that its sizes add up.
BmpInfo readBmpHeader(const QByteArray& b, std::string& problem)
{
    BmpInfo info;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. All fields read below end
    // by byte 50, so this one check covers every le() call.
    if (b.size() < 54 || !b.startsWith("BM")) {
        problem = "not a BMP file";
        return info;
    }
    const uint32_t fileSize = le(b, 2, 4), offset = le(b, 10, 4), headerSize = le(b, 14, 4);
    // The casts to int32_t keep the sign. A bitmap stored top-down has a negative height: it
    // passes the size check below, which uses the absolute value, but not the tests' comparison
    // with a positive height.
    info.width = int32_t(le(b, 18, 4));
    info.height = int32_t(le(b, 22, 4));
    info.bitsPerPixel = int(le(b, 28, 2));
    const uint32_t compression = le(b, 30, 4), clrUsed = le(b, 46, 4);
    // A colour count of zero stands for the full palette, 1 << 8 = 256 entries at 8 bits per
    // pixel. Deeper bitmaps are expected to have none, so their pixels must start at byte 54.
    info.paletteEntries =
        info.bitsPerPixel <= 8 ? int(clrUsed ? clrUsed : 1u << info.bitsPerPixel) : 0;
    // Each row is padded to a multiple of four bytes. A row of 78 pixels at 8 bits is 624 bits,
    // (624 + 31) / 32 = 20 words, so 80 bytes.
    const uint32_t stride = ((uint32_t(info.width) * uint32_t(info.bitsPerPixel) + 31) / 32) * 4;
    // The first check that fails names the problem, and only a file that passes them all becomes
    // valid. For the 1600 x 116 strip at 24 bits the last check expects 54 + 4800 * 116 = 556854
    // bytes.
    if (fileSize != uint32_t(b.size()))
        problem = "file size field differs from the file";
    else if (headerSize != 40 || le(b, 26, 2) != 1 || compression != 0)
        problem = "not an uncompressed BITMAPINFOHEADER bitmap";
    else if (offset != 54u + 4u * uint32_t(info.paletteEntries))
        problem = "pixel data does not follow the palette";
    else if (offset + stride * uint32_t(std::abs(info.height)) != fileSize)
        problem = "pixel data size does not match the dimensions";
    else
        info.valid = true;
    return info;
}

// Width and height stay zero when no frame header is found, which no expected size matches.
struct JpegInfo {
    bool jfif = false;
    int width = 0, height = 0;
};

// Finds the APP0 "JFIF" segment right after the start of image, and the frame's dimensions.
JpegInfo readJpegHeader(const QByteArray& b)
{
    JpegInfo info;
    // The minimum of 20 bytes is the start marker and a JFIF segment without a thumbnail, so the
    // fixed offsets below are in range.
    if (b.size() < 20 || uint8_t(b[0]) != 0xff || uint8_t(b[1]) != 0xd8)
        return info;
    // Bytes 4 and 5 hold the segment length, so the identifier starts at 6. It is compared with
    // its terminating zero, hence the explicit length of 5.
    info.jfif =
        uint8_t(b[2]) == 0xff && uint8_t(b[3]) == 0xe0 && b.mid(6, 5) == QByteArray("JFIF", 5);
    int at = 2;
    // Walks from segment to segment, starting behind the start marker. The bound keeps the
    // furthest byte read, at + 8, inside the data, and a byte other than 0xff where a marker is
    // due ends the search.
    while (at + 9 < b.size() && uint8_t(b[at]) == 0xff) {
        const uint8_t marker = uint8_t(b[at + 1]);
        const int length = int(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
        // Markers 0xc0 to 0xcf start a frame, whatever its coding, except for three: 0xc4 holds
        // Huffman tables, 0xc8 is reserved and 0xcc holds arithmetic coding conditions. Reading a
        // size from those would give nonsense.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            // The byte at + 4 is the sample precision. The height comes before the width, both
            // with the high byte first, unlike in a bitmap.
            info.height = int(uint8_t(b[at + 5])) << 8 | uint8_t(b[at + 6]);
            info.width = int(uint8_t(b[at + 7])) << 8 | uint8_t(b[at + 8]);
            break;
        }
        // The stored length includes its own two bytes but not the two of the marker. A JFIF
        // segment of length 16 at offset 2 therefore leads to offset 20.
        at += 2 + length;
    }
    return info;
}

// Mean absolute difference per channel of two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one format, so palette, 16-bit and 24-bit sources can be
    // compared. The loops follow the size of the first picture, so the second must not be smaller.
    const QImage x = a.convertToFormat(QImage::Format_RGB32),
                 y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // The result runs from 0 for equal colours to 255 for black against white. A pixel that
    // differs by 30 in red alone contributes 10.
    return sum / (3.0 * x.width() * x.height());
}

// Ignoring the aspect ratio makes the result exactly width x height, as meanDifference() needs.
// Smooth scaling averages the source pixels instead of picking single ones.
QImage thumbnailOf(const QImage& picture, int width, int height)
{
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct BmpCase {
    QString path;
    int width, height, bitsPerPixel;
};

std::vector<BmpCase> bmpCases()
{
    std::vector<BmpCase> cases = {
        {":/BMP/FLAGS", 1600, 116, 24},  {":/BMP/PREVL", 78, 59, 8},     {":/BMP/PREVS", 39, 30, 8},
        {":/ART/MONITOR", 100, 100, 24}, {":/ART/SMALLFLAG", 20, 12, 8},
    };
    // Resource numbers start at 1. These bitmaps have 16 bits per pixel, so readBmpHeader()
    // expects no palette in them.
    for (int n = 1; n <= kPictureCount; ++n)
        cases.push_back(
            {QStringLiteral(":/BMP/MINI%1").arg(n), kThumbnailWidth, kThumbnailHeight, 16});
    return cases;
}

struct JpegCase {
    QString path;
    int width, height;
};

// Each entry must name a different picture, because the test below compares the number of distinct
// files with the length of this list.
std::vector<JpegCase> jpegCases()
{
    std::vector<JpegCase> cases = {{":/ART/BIRD", 65, 65}};
    for (int n = 1; n <= kPictureCount; ++n)
        cases.push_back({QStringLiteral(":/JPG/IMAGE%1").arg(n), kPictureWidth, kPictureHeight});
    // subscribe's own pictures are not linked into the tests; they are read from the tree.
    for (int n = 1; n <= 10; ++n)
        cases.push_back(
            {sourcePath(QStringLiteral("resources/subscribe/JPG/IMAGE%1.jpg").arg(n)), 161, 313});
    return cases;
}

} // namespace

// A missing file ends the test at once, since there is nothing to parse. Wrong values are only
// recorded, so one run lists every bitmap that deviates.
TEST(ArtworkTest, BitmapsHaveTheirSizeAndDepth)
{
    for (const BmpCase& c : bmpCases()) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray bytes = readResource(c.path);
        ASSERT_FALSE(bytes.isEmpty()) << "missing";
        std::string problem;
        const BmpInfo info = readBmpHeader(bytes, problem);
        EXPECT_TRUE(info.valid) << problem;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bitsPerPixel, c.bitsPerPixel);
        if (c.bitsPerPixel == 8) {
            EXPECT_LE(info.paletteEntries, 256);
        }
        // An independent decoder reads the same picture.
        const QImage image = QImage::fromData(bytes, "BMP");
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
    }
}

TEST(ArtworkTest, PhotographsAreJfifOfTheirSize)
{
    // Holds whole file contents, so two names with identical bytes collapse into one entry and the
    // final count falls short of the number of cases.
    std::set<QByteArray> distinct;
    for (const JpegCase& c : jpegCases()) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray bytes = readResource(c.path);
        ASSERT_FALSE(bytes.isEmpty()) << "missing";
        const JpegInfo info = readJpegHeader(bytes);
        EXPECT_TRUE(info.jfif) << "no APP0 JFIF segment after the start of image";
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        const QImage image = QImage::fromData(bytes, "JPG");
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        distinct.insert(bytes);
    }
    EXPECT_EQ(distinct.size(), jpegCases().size()) << "a photograph is embedded twice";
}

TEST(ArtworkTest, ThumbnailNShowsPhotographN)
{
    std::vector<QImage> pictures, thumbnails;
    for (int n = 1; n <= kPictureCount; ++n) {
        // Index n - 1 in both lists belongs to number n. The photograph is reduced to the
        // thumbnail's size first, so the two can be compared pixel by pixel.
        pictures.push_back(thumbnailOf(QImage(QStringLiteral(":/JPG/IMAGE%1").arg(n)),
                                       kThumbnailWidth, kThumbnailHeight));
        thumbnails.push_back(QImage(QStringLiteral(":/BMP/MINI%1").arg(n)));
        ASSERT_FALSE(thumbnails.back().isNull());
    }
    for (size_t n = 0; n < pictures.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const double own = meanDifference(thumbnails[n], pictures[n]);
        EXPECT_LT(own, 8.0);
        for (size_t other = 0; other < pictures.size(); ++other)
            if (other != n) {
                // Being close to its own photograph is not enough: every other one must be more
                // than twice as far away. With an own difference of 5, the nearest other must
                // exceed 10, which exposes swapped numbers.
                EXPECT_LT(own * 2, meanDifference(thumbnails[n], pictures[other]))
                    << "looks like photograph " << other + 1;
            }
    }
}

TEST(ArtworkTest, MiniaturesShowPhotographOneAtTwoSizes)
{
    const QImage picture(QStringLiteral(":/JPG/IMAGE1"));
    const QImage large(QStringLiteral(":/BMP/PREVL")), small(QStringLiteral(":/BMP/PREVS"));
    ASSERT_FALSE(large.isNull());
    ASSERT_FALSE(small.isNull());
    EXPECT_LT(meanDifference(large, thumbnailOf(picture, 78, 59)), 8.0);
    EXPECT_LT(meanDifference(small, thumbnailOf(picture, 39, 30)), 8.0);
    // The limit is wider here because both sides have been through a reduction of their own, and
    // their rounding and smoothing add up.
    EXPECT_LT(meanDifference(small, thumbnailOf(large, 39, 30)), 10.0);
    // The counter-check: against another photograph the difference must be large, which shows that
    // the limit of 8 really tells pictures apart.
    EXPECT_GT(meanDifference(large, thumbnailOf(QImage(QStringLiteral(":/JPG/IMAGE2")), 78, 59)),
              20.0);
}

TEST(ArtworkTest, MonitorScreenAreaHasTheScreenColour)
{
    const QImage monitor(QStringLiteral(":/ART/MONITOR"));
    ASSERT_EQ(monitor.size(), QSize(100, 100));
    // Both ranges are inclusive, so the screen is 78 x 59 pixels, the size of the larger
    // miniature. The four points checked afterwards each lie one pixel beyond one of its edges.
    for (int y = 10; y <= 68; ++y)
        for (int x = 12; x <= 89; ++x)
            ASSERT_EQ(monitor.pixel(x, y), qRgb(0, 51, 51)) << "at " << x << "," << y;
    // The case around the screen is drawn, not screen colour.
    for (const QPoint p : {QPoint(11, 40), QPoint(90, 40), QPoint(50, 9), QPoint(50, 69)})
        EXPECT_NE(monitor.pixel(p), qRgb(0, 51, 51)) << p.x() << "," << p.y();
}

TEST(ArtworkTest, FlagFramesLoopSmoothlyOnBlack)
{
    const QImage strip(QStringLiteral(":/BMP/FLAGS"));
    ASSERT_EQ(strip.size(), QSize(1600, 116));
    std::vector<QImage> frames;
    for (int n = 0; n < 8; ++n)
        frames.push_back(strip.copy(200 * n, 0, 200, 116));
    // Each step of the cycle, including the one from frame 8 back to frame 1, moves the cloth
    // by about the same amount: no jump where the loop closes, and no frame standing still.
    std::vector<double> steps;
    // The modulo pairs the last frame, index 7, with index 0, so the closing step is measured like
    // the others.
    for (int n = 0; n < 8; ++n)
        steps.push_back(meanDifference(frames[size_t(n)], frames[size_t((n + 1) % 8)]));
    const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    // The lower limit rejects a repeated frame, the ratio an uneven step: if the smallest step is
    // 4, the largest must stay below 6.
    EXPECT_GT(*lo, 1.0);
    EXPECT_LT(*hi, *lo * 1.5);
    for (const QImage& frame : frames) {
        EXPECT_EQ(frame.pixel(199, 115), qRgb(0, 0, 0));
        EXPECT_EQ(frame.pixel(199, 0), qRgb(0, 0, 0));
        // The canton is blue and the stripes red and white.
        const QRgb canton = frame.pixel(30, 20);
        EXPECT_GT(qBlue(canton), qRed(canton) + 20);
    }
}

TEST(ArtworkTest, SetupDialogPicturesHaveTheirSizes)
{
    const std::map<QString, QSize> pictures = {{":/ART/ICON", {32, 32}},
                                               {":/ART/CAMERA", {65, 65}},
                                               {":/ART/BIRD", {65, 65}},
                                               {":/ART/SMALLFLAG", {20, 12}}};
    // An image that cannot be loaded has size 0 x 0, so a missing or unreadable picture fails the
    // same comparison.
    for (const auto& [path, size] : pictures) {
        const QImage image(path);
        EXPECT_EQ(image.size(), size) << path.toStdString();
    }
}

TEST(ArtworkTest, SongsAreStandardMidiFilesOfMusic)
{
    std::set<int> formats;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const QByteArray bytes = readResource(QStringLiteral(":/MID/SONG%1").arg(n));
        ASSERT_FALSE(bytes.isEmpty()) << "missing";
        artwork::MidiFile song;
        // The assignment sits inside the assertion, so a parse error ends the test before the
        // empty song is examined.
        ASSERT_NO_THROW(
            song = artwork::readStandardMidiFile(artwork::Bytes(bytes.begin(), bytes.end())));
        formats.insert(song.format);
        if (song.format == 0)
            EXPECT_EQ(song.tracks.size(), 1u);
        else
            EXPECT_GE(song.tracks.size(), 4u) << "a tempo track and melody, harmony and bass";
        EXPECT_GT(song.noteOnCount(), 200);
        EXPECT_GE(song.durationSeconds(), 60.0);
        EXPECT_LE(song.durationSeconds(), 180.0);

        // Every struck note is released, and every channel that plays has chosen its
        // instrument first and is not the percussion channel.
        std::map<std::pair<int, int>, int> sounding;
        std::set<int> programmed;
        std::set<int> playing;
        // Tracks are walked one after another, not merged by time. A program change therefore
        // counts for a note if it stands earlier in the same track or in a track before it.
        for (const artwork::MidiFileTrack& track : song.tracks) {
            for (const artwork::MidiFileEvent& e : track.events) {
                // The high half of the status byte is the kind of event, the low half the channel:
                // 0x93 is a note on channel 3. A status from 0xf0 up matches none of the kinds
                // below.
                const int kind = e.status & 0xf0, channel = e.status & 0x0f;
                if (kind == 0xc0)
                    programmed.insert(channel);
                if (kind == 0x90 && e.data[1] > 0) {
                    EXPECT_TRUE(programmed.count(channel))
                        << "note before program change on channel " << channel;
                    // A count rather than a flag, so a key struck twice before its release needs
                    // two releases. A note-on with velocity zero is a release in MIDI and is
                    // counted as one below.
                    ++sounding[{channel, e.data[0]}];
                    playing.insert(channel);
                } else if (kind == 0x80 || (kind == 0x90 && e.data[1] == 0)) {
                    --sounding[{channel, e.data[0]}];
                }
            }
        }
        // A positive count is a note left sounding, a negative one a release without a note.
        for (const auto& [note, count] : sounding)
            EXPECT_EQ(count, 0) << "channel " << note.first << " key " << note.second;
        EXPECT_GE(playing.size(), 3u) << "melody, harmony and bass";
        // Channels count from zero here, so 9 is the General MIDI percussion channel, usually
        // called channel 10.
        EXPECT_FALSE(playing.count(9));
    }
    // Single songs may have either format, but the four together must cover both.
    EXPECT_EQ(formats, (std::set<int>{0, 1}));
}

TEST(ArtworkTest, DescriptionIsUtf16TextWithTerminatingZero)
{
    const QByteArray bytes = readResource(QStringLiteral(":/RCDATA/DESCRIPTION"));
    const char16_t expected[] = u"CRNSAVE Halverin"; // includes the terminating zero
    // 16 characters and the terminating zero, two bytes each, make 34 bytes. A missing terminator
    // or a leading byte order mark changes the size.
    ASSERT_EQ(bytes.size(), qsizetype(sizeof expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // The low byte comes first, so "C" is 43 00. Comparing byte by byte keeps the result
        // independent of the byte order of the machine running the test.
        EXPECT_EQ(uint8_t(bytes[qsizetype(2 * i)]), expected[i] & 0xff) << i;
        EXPECT_EQ(uint8_t(bytes[qsizetype(2 * i + 1)]), expected[i] >> 8) << i;
    }
}

TEST(ArtworkTest, EmbeddedMediaStayCompact)
{
    qint64 total = 0;
    for (const QString& folder :
         {QStringLiteral("resources/saver"), QStringLiteral("resources/subscribe")}) {
        QDir dir(sourcePath(folder));
        // Only files exactly one folder below each root are counted.
        for (const QString& type : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& f : QDir(dir.filePath(type)).entryInfoList(QDir::Files))
                total += f.size();
    }
    // The lower limit of 1 MiB also catches a wrong path: a folder that does not exist lists no
    // files and would pass the upper limit of 8 MiB with a total of zero.
    EXPECT_GT(total, 1 << 20);
    EXPECT_LT(total, 8 << 20);
}

TEST(ArtworkTest, AboutPageNamesEveryPhotographerOfTheSlideshow)
{
    QFile credits(sourcePath(QStringLiteral("resources/CREDITS.md")));
    ASSERT_TRUE(credits.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(credits.readAll()).split(u'\n');
    const QString about = AboutTexts::credits(u' ');
    // The author column of the slideshow table: "Name, year" entries separated by ';'.
    bool inTable = false;
    int rows = 0;
    for (const QString& line : lines) {
        if (line.startsWith(u"## "))
            inTable = line.startsWith(u"## Slideshow photographs");
        // Table rows are recognised by the digit after the first bar, which passes over the column
        // titles and the separator line.
        if (!inTable || !line.startsWith(u"| ") || !line.at(2).isDigit())
            continue;
        ++rows;
        // The bar at the start of the line yields an empty first part, so columns[5] is the fifth
        // column of the table. Five columns with bars on both ends give the minimum of seven
        // parts.
        const QStringList columns = line.split(u'|');
        ASSERT_GE(columns.size(), 7) << line.toStdString();
        for (const QString& author : columns[5].split(u';')) {
            // Keeps what stands before the first comma, or the whole entry if it has none.
            const QString name = author.section(u',', 0, 0).trimmed();
            EXPECT_TRUE(about.contains(name))
                << name.toStdString() << " is not named on the About page";
        }
    }
    // Without this count, a renamed heading or a changed row layout would leave the loop with
    // nothing to check and the test would still pass.
    EXPECT_EQ(rows, kPictureCount);
    EXPECT_TRUE(AboutTexts::kProductLine.contains(u"Halverin"));
    EXPECT_TRUE(AboutTexts::kStockPhotoOffer.contains(u"Quorvane"));
    EXPECT_TRUE(AboutTexts::kPhotographyOffer.contains(u"Quorvane"));
}
