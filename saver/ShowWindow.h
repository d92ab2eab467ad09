#pragma once

#include "common/Random.h"
#include "saver/SaverSlideshow.h"
#include "saver/Settings.h"
#include "transition/QtStepTimer.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class Music;
class QWindow;
class SaverMessageFilter;
class UserStore;

// The full-screen slideshow form: black, frameless, topmost over the primary screen (the
// other screens are covered black), cursor hidden, keyboard and pointer grabbed. It shows the
// slideshow's visible image and ends on a key (not the right arrow, which skips a song), a
// click, a real pointer movement or the saver's close message; a real show asks for the
// screen-saver password first when the user switched it on.
class ShowWindow : public QWidget {
    Q_OBJECT
public:
    // A real show asks for the password before it ends; a test show (from the setup dialog)
    // never does; an embedded show runs inside another program's window (the desktop
    // saver daemon's), which reads the user's input itself and ends the show with SIGTERM.
    enum class Kind { RealShow, TestShow, Embedded };

    // store is where the password switch and hash are read in a real show; the other kinds
    // never ask, and may pass nullptr. hostWindow is the X window an embedded show draws in.
    ShowWindow(SaverSettings& settings, Kind kind, UserStore* store, unsigned long hostWindow = 0,
          QWidget* parent = nullptr);
    ~ShowWindow() override;

    // Every user action that ends the show comes here.
    void requestClose();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormActivate();
    void FormClose();
    void FirstActivation();
    void FormMouseMove(int x, int y);
    bool ShowMayEnd();
    void onStepTick();
    void onFlagTick();
    void ShowDamage();
    void CoverOtherScreens();
    void Grab();
    void Ungrab();
    void HideCursor();
    void ShowCursor();
    void EndProgram();

    QRect ShowGeometry();

    SaverSettings& settings_;
    Kind kind_;
    UserStore* store_;
    unsigned long hostWindowId_;
    std::unique_ptr<QWindow> hostWindow_;
    RandomGenerator rng_;
    QtStepTimer stepTimer_;
    QTimer flagTimer_;
    SaverSlideshow slideshow_;
    std::unique_ptr<Music> music_;
    std::unique_ptr<SaverMessageFilter> messages_;
    std::vector<std::unique_ptr<QWidget>> covers_;

    bool FirstActivation_ = true;
    bool deactivatedSinceActivation_ = false;
    bool closed_ = false;
    bool cursorHidden_ = false;
    int MouseAnchorX = -1;
    int MouseAnchorY = -1;
    int IgnoreMouseMoves = 0;
    qreal pixelRatio_ = 1.0;
};
