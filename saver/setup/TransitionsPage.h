#pragma once

#include <QWidget>

class ArrowSpinBox;
class QListWidget;
struct SaverSettings;

// The Transitions page: the check list of the thirty effects (item n is effect n) and the
// pause between pictures, 2 to 60 seconds, changed only with the arrows.
class TransitionsPage : public QWidget {
    Q_OBJECT
public:
    TransitionsPage(SaverSettings& settings, QWidget* parent);

    // Checks item p as character p of TransEffects says, for the string's length; items
    // beyond it keep their state.
    void showEffects();
    // Shows WaitBetweenFrames brought into 2..60, and stores the shown number when it differs.
    void showWait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list as a string of "1" and "0", one character per item.
    void storeEffects();

    SaverSettings& settings_;
    QListWidget* effects_;
    ArrowSpinBox* wait_;
    bool filling_ = false;
};
