#include "saver/setup/ArrowSpinBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>
#include <memory>

ArrowSpinBox::ArrowSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // Read-only text, yet the arrows still step (the spin box's own read-only mode would stop
    // them too).
    lineEdit()->setReadOnly(true);
}

void ArrowSpinBox::keyPressEvent(QKeyEvent* event)
{
    // QSpinBox steps ten at a time on these; here they are not the box's keys at all.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void ArrowSpinBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ArrowSpinBox::contextMenuEvent(QContextMenuEvent* event)
{
    // The text's own menu (copy, select all), without QSpinBox's "Step up" and "Step down".
    const std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
    menu->exec(event->globalPos());
}
