/*
 * Keeps its own copy of the last frame, so repaints do not depend on the caller's image.
 */
#include "saver/setup/MonitorView.h"

#include <QPainter>

MonitorView::MonitorView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MonitorView::showFrame(const Bitmap& frame)
{
    if (shown_.width() != frame.width() || shown_.height() != frame.height())
        shown_.resize(frame.width(), frame.height());
    shown_.copyFrom(frame, frame.bounds());
    update();
}

void MonitorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawImage(0, 0, shown_.image());
}
