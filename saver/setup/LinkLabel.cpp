#include "saver/setup/LinkLabel.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(const QString& text, QUrl url, QWidget* parent)
    : QLabel(text, parent), url_(std::move(url))
{
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(url_.toString());
}

void LinkLabel::open() const
{
    // xdg-open through Qt, never a shell command line; its result is of no concern here.
    QDesktopServices::openUrl(url_);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        open();
        event->accept(); // not the dialog's default button
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

// The keyboard focus shows as a dotted frame, so that a user tabbing through sees the link.
void LinkLabel::focusInEvent(QFocusEvent* event)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QLabel::focusInEvent(event);
}

void LinkLabel::focusOutEvent(QFocusEvent* event)
{
    setFrameStyle(QFrame::NoFrame);
    QLabel::focusOutEvent(event);
}
