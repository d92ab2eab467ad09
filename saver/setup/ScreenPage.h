#pragma once

#include "saver/setup/MonitorFrame.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class MonitorView;
struct SaverSettings;

// The Screen page: the three placement boxes (stretch, random position, flag), each with its
// caption beside it, the small-screen warning and the preview monitor.
class ScreenPage : public QWidget {
    Q_OBJECT
public:
    ScreenPage(SaverSettings& settings, RandomGenerator& rng, QWidget* parent);

    // Fills the boxes from the settings for a screen of the given size in pixels. A screen
    // smaller than 1024 x 768 shows the warning and forces stretching, in the settings too.
    void showPlacement(QSize screen);
    void showFlagChoice();

    // The miniatures of a photograph (78 x 59 and 39 x 30); empty images draw nothing.
    void setMiniatures(const QImage& fullScreen, const QImage& halfSize);
    // The colour around the monitor picture: the dialog's background.
    void setBackground(QColor colour);

    // Composes a frame from the boxes' states on the work image and shows it.
    void redrawMonitor();

    MonitorChoices choices() const;
    const MonitorView* monitor() const { return monitor_; }

private:
    void stretchClicked();
    void randomPositionClicked();
    void flagClicked();

    SaverSettings& settings_;
    RandomGenerator& rng_;
    QCheckBox* stretchBox_;
    QCheckBox* randomBox_;
    QCheckBox* flagBox_;
    QLabel* lowResolutionWarning_;
    MonitorView* monitor_;
    MonitorArtwork artwork_;
    Bitmap cleanMonitor_;
    Bitmap work_;
};
