/*
 * Blacks out one screen and passes its key, button and pointer events to the callbacks given at
 * construction.
 */
#include "saver/ShowCover.h"

#include <QKeyEvent>
#include <QMouseEvent>

ShowCover::ShowCover(Qt::WindowFlags flags, Input input)
    : QWidget(nullptr, flags), input_(std::move(input))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

void ShowCover::keyPressEvent(QKeyEvent* e)
{
    input_.keyPressed(e->key());
    e->accept();
}

void ShowCover::mousePressEvent(QMouseEvent*) { input_.buttonPressed(); }

void ShowCover::mouseMoveEvent(QMouseEvent* e)
{
    // Local x 10 on a cover at x 1920 becomes desktop 1930.
    input_.pointerMoved(e->scenePosition() + geometry().topLeft(), devicePixelRatioF());
}
