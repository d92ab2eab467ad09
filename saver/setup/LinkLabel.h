#pragma once

#include <QLabel>
#include <QUrl>

// A web link: blue, underlined, with a pointing-hand cursor. A click, or Enter or Space
// while it has the keyboard focus (it is reached with Tab), opens the page in the user's
// browser; a failure to open shows nothing.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QUrl url, QWidget* parent);

    const QUrl& url() const { return url_; }
    void open() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QUrl url_;
};
