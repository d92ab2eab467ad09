#pragma once

#include "common/Random.h"
#include "platform/password/PasswordGate.h"
#include "platform/x11/WindowActivations.h"
#include "saver/SaverSlideshow.h"
#include "saver/ScreenCanvas.h"
#include "saver/Settings.h"
#include "saver/ShowCover.h"
#include "saver/ShowEndPolicy.h"
#include "transition/QtStepTimer.h"

#include <QTimer>
#include <memory>
#include <vector>

class MonitorShow;
class Music;
class QScreen;
class QWindow;
class SaverMessageFilter;
class UserStore;
class WindowWatch;

// The full-screen slideshow window: black, frameless, topmost over the primary screen (the
// other screens are covered black, or each runs a slideshow of its own with AllMonitors on),
// cursor hidden, keyboard and pointer grabbed, kept mapped
// and on top while it runs. It paints the slideshow's visible image and hands every key,
// click, pointer movement and close request to its ShowEndPolicy, which decides when the show
// ends (a real show asks for the screen-saver password first when the user switched it on).
// Where the compositor places windows (Wayland) it and its covers ask for full screen on their
// outputs instead, nothing is grabbed, the covers pass their input on, and no password is asked.
class ShowWindow : public ScreenCanvas, private ShowEndHost {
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

    // An embedded show takes its host window's size again (the daemon's window follows its
    // monitor, a settings dialog resizes its preview): its images are made again at that size
    // and the slideshow goes on. Nothing for other shows, or when the size is the same.
    void followHostSize();

    // The picture being shown (1..20), 0 before the first and after an activation.
    int pictureNumber() const { return slideshow_.pictureNumber(); }
    // The slideshow, to look at (tests).
    const SaverSlideshow& slideshow() const { return slideshow_; }
    // The choices this show runs with.
    const SaverSettings& settings() const { return settings_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // ShowEndHost
    void skipSong() override;
    bool passwordAccepted() override;
    void endShow() override;

    void onActivated();
    void startShow();
    void finishShow();
    void onStepTick();
    void onFlagTick();
    void CoverOtherScreens();
    // A slideshow of its own over a monitor beside the primary one, its input to the end rules.
    void addMonitorShow(QScreen* screen, const QRect& area, const ShowCover::Input& input);
    // Shows a window of the show over a screen: placed there (X11), or full screen on that
    // output where the compositor places windows (Wayland).
    void showOver(QWidget* window, QScreen* screen);
    void keepOnTop(bool remap);
    void grabInput();
    void releaseInput();
    void hideCursor();
    void showCursor();
    void endProgram();

    QRect ShowGeometry();
    // The geometry in device pixels, at the window's pixel ratio.
    QSize DevicePixels(const QRect& geometry) const;
    void ShowSlideshowScreen();

    SaverSettings& settings_;
    Kind kind_;
    unsigned long hostWindowId_;
    std::unique_ptr<QWindow> hostWindow_;
    RandomGenerator rng_;
    QtStepTimer stepTimer_;
    QTimer flagTimer_;
    SaverSlideshow slideshow_;
    ShowEndPolicy endPolicy_;
    PasswordGate passwordGate_;
    std::unique_ptr<Music> music_;
    WindowActivations activations_; // calls onActivated
    std::unique_ptr<SaverMessageFilter> messages_;
    std::unique_ptr<WindowWatch> watch_;
    std::vector<std::unique_ptr<QWidget>> covers_;
    std::vector<std::unique_ptr<MonitorShow>> monitors_; // with AllMonitors on

    bool started_ = false; // the first activation has run
    bool closed_ = false;
    bool cursorHidden_ = false;
};
