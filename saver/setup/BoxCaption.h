#pragma once

#include <QLabel>

class QAbstractButton;

// A check box's caption beside it: a click on the caption clicks the box, as a click on a
// box's own text would.
class BoxCaption : public QLabel {
    Q_OBJECT
public:
    BoxCaption(const QString& text, QAbstractButton* box, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QAbstractButton* box_;
};
