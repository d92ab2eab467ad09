#pragma once

#include <QLineEdit>

// The entry field for the e-mail address: at most 60 characters, starting with the hint text.
// It selects its whole text whenever it gets the focus other than by a mouse click, so that the
// first key typed replaces the hint; a left click into the field clears the hint (and only
// the hint). The other buttons keep it: the right one opens the field's menu.
class EmailField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int MaxLength = 60;

    EmailField(const QString& hint, QWidget* parent);

    bool holdsHint() const { return text() == hint_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString hint_;
};
