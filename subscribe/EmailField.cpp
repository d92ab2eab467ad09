/*
 * Makes the hint text give way to typing.
 */
#include "subscribe/EmailField.h"

#include <QFocusEvent>
#include <QMouseEvent>

EmailField::EmailField(const QString& hint, QWidget* parent) : QLineEdit(hint, parent), hint_(hint)
{
    setMaxLength(MaxLength);
}

void EmailField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void EmailField::mousePressEvent(QMouseEvent* event)
{
    // Clearing comes before the base class handles the press, so the cursor lands in an already
    // empty field.
    if (event->button() == Qt::LeftButton && holdsHint())
        clear();
    QLineEdit::mousePressEvent(event);
}
