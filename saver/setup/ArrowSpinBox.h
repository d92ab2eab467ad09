#pragma once

#include <QSpinBox>

// A spin box whose number moves only one step at a time through its arrows: the arrow
// buttons and the Up and Down keys. Typing, PageUp and PageDown, the mouse wheel and the
// context menu change nothing.
class ArrowSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit ArrowSpinBox(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
