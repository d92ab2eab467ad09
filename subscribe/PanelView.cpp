/*
 * Paints a borrowed bitmap that records its own changed areas, merging them into one rectangle per
 * repaint.
 */
#include "subscribe/PanelView.h"

#include "common/Bitmap.h"

#include <QPaintEvent>
#include <QPainter>

PanelView::PanelView(Bitmap& image, QWidget* parent) : QWidget(parent), image_(image)
{
    // Qt skips erasing the background, so the image must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    image_.setDamageTracking(true);
}

void PanelView::showChanges()
{
    QRect changed;
    for (const QRect& r : image_.takeDamage())
        changed |= r;
    if (!changed.isEmpty())
        update(changed);
}

void PanelView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), image_.image(), event->rect());
}
