#include "photos/PhotoCaption.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Positions along each side of the box the caption drifts in. A prime, so that the steps below
// (5 and 8 positions a picture) move the caption on both axes at every picture and visit every
// position of the box before any comes again.
constexpr int kDriftPositions = 13;

const QColor kTextColour(245, 245, 245);
const QColor kOutlineColour(16, 16, 16);

struct CaptionLayout {
    QFont font;
    int outline; // the dark border's width around each letter
    int margin;  // from the screen's edges
    int unit;    // pixels of one drift step
};

// Sizes follow the screen's shorter side: about 20 pixels high letters on 1080 lines.
CaptionLayout LayoutFor(int screenWidth, int screenHeight)
{
    const int pixels = std::max(10, std::min(screenWidth, screenHeight) / 54);
    CaptionLayout layout;
    layout.font.setPixelSize(pixels);
    layout.font.setWeight(QFont::DemiBold);
    layout.outline = std::max(1, pixels / 8);
    layout.margin = pixels;
    layout.unit = std::max(1, pixels / 20);
    return layout;
}

} // namespace

QString CaptionText(const QDateTime& taken, const QDateTime& fileTime, const QString& folderName,
                    const QLocale& locale)
{
    const QDateTime when = taken.isValid() ? taken : fileTime;
    QStringList parts;
    if (when.isValid())
        parts.append(locale.toString(when.date(), QStringLiteral("d MMMM yyyy")));
    if (!folderName.isEmpty())
        parts.append(folderName);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QRect DrawCaption(Bitmap& screen, const QString& text, int pictureIndex, const QRect& avoid)
{
    const int sw = screen.width(), sh = screen.height();
    if (text.isEmpty() || sw <= 0 || sh <= 0)
        return {};
    const CaptionLayout layout = LayoutFor(sw, sh);
    const int drift = (kDriftPositions - 1) * layout.unit;
    const int widest = sw - 2 * layout.margin - drift - 2 * layout.outline - 2;
    if (widest <= 0)
        return {};
    const QString shown = QFontMetrics(layout.font).elidedText(text, Qt::ElideRight, widest);
    QPainterPath path;
    path.addText(0, 0, layout.font, shown);
    if (path.isEmpty())
        return {};
    const int pad = layout.outline + 1;
    const QRectF bounds = path.boundingRect().adjusted(-pad, -pad, pad, pad);
    const QSize box(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));

    // The area the caption may drift over, in the first clear corner.
    const QSize area = box + QSize(drift, drift);
    const int left = layout.margin, right = sw - layout.margin - area.width();
    const int top = layout.margin, bottom = sh - layout.margin - area.height();
    const QPoint corners[] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
    const QRect* chosen = nullptr;
    QRect candidate;
    for (const QPoint& corner : corners) {
        candidate = QRect(corner, area);
        if (QRect(0, 0, sw, sh).contains(candidate) && !candidate.intersects(avoid)) {
            chosen = &candidate;
            break;
        }
    }
    if (!chosen)
        return {};
    const int step = (pictureIndex % kDriftPositions + kDriftPositions) % kDriftPositions;
    const QPoint offset((step * 5 % kDriftPositions) * layout.unit,
                        (step * 8 % kDriftPositions) * layout.unit);
    const QRect target(chosen->topLeft() + offset, box);

    // Painted through an image over the box's pixels only.
    QImage& image = screen.image();
    const qsizetype stride = image.bytesPerLine();
    QImage view(image.bits() + target.top() * stride + target.left() * qsizetype(sizeof(QRgb)),
                target.width(), target.height(), stride, QImage::Format_RGB32);
    {
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.left(), -bounds.top());
        painter.strokePath(path, QPen(kOutlineColour, 2.0 * layout.outline, Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, kTextColour);
    }
    screen.markDamaged(Rect{target.left(), target.top(), target.left() + target.width(),
                            target.top() + target.height()});
    return target;
}
