/*
 * Turns a left button release inside the label into box_->click(), so the box changes and signals
 * just as if it had been clicked.
 */
#include "saver/setup/BoxCaption.h"

#include <QAbstractButton>
#include <QMouseEvent>

BoxCaption::BoxCaption(const QString& text, QAbstractButton* box, QWidget* parent)
    : QLabel(text, parent), box_(box)
{
    setBuddy(box);
}

void BoxCaption::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && box_->isEnabled() &&
        rect().contains(event->position().toPoint()))
        box_->click();
    QLabel::mouseReleaseEvent(event);
}
