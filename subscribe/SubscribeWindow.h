#pragma once

#include "common/Random.h"
#include "platform/x11/WindowActivations.h"
#include "subscribe/PanelPictures.h"
#include "subscribe/PanelSlideshow.h"
#include "transition/QtStepTimer.h"

#include <QWidget>
#include <functional>

class EmailField;
class PanelView;
class QPushButton;

// The subscription program's one window: the side panel's slideshow on the left, three texts
// and the e-mail address field on a white panel, "&Subscribe!" (Enter) and "&No Thanks"
// (Escape) at the bottom. 493 x 356, centred, fixed size, minimize and close buttons only.
class SubscribeWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 493;
    static constexpr int ClientHeight = 356;

    // end is called once, when the program is to end, with its exit code: 0, or 1 when the
    // panel's pictures failed. beep is the system's beep. Both default to the application's.
    explicit SubscribeWindow(std::function<void(int)> end = {}, std::function<void()> beep = {});
    ~SubscribeWindow() override;

    // "&Subscribe!": the hint earns a warning, an address that fails IsFullEmailAddress another
    // one; a plausible address is handed to the browser inside the sign-up address after an
    // information box, and the program ends.
    void subscribeClicked();

    // "&No Thanks": asks, and ends the program on "&Yes".
    void noThanksClicked();

    // Whether the window has closed or the program is ending.
    bool hasEnded() const { return ended_; }

    PanelSlideshow& slideshow() { return slideshow_; }
    const PanelPictures& pictures() const { return pictures_; }
    EmailField* emailField() const { return email_; }
    QPushButton* subscribeButton() const { return subscribe_; }
    QPushButton* noThanksButton() const { return noThanks_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    // Every activation of the window (WindowActivations): the pictures are written anew, the
    // focus goes into the field, and the slideshow goes on with its cycle.
    void onActivated();
    // The close handler's work: the slideshow stops, the pictures go and the program ends.
    void endProgram();
    void onTick();
    void endAfterPictureFailure();

    std::function<void(int)> end_;
    std::function<void()> beep_;
    RandomGenerator rng_;
    QtStepTimer timer_;
    PanelPictures pictures_;
    PanelSlideshow slideshow_;
    WindowActivations activations_;
    PanelView* panelView_ = nullptr;
    EmailField* email_ = nullptr;
    QPushButton* subscribe_ = nullptr;
    QPushButton* noThanks_ = nullptr;
    int exitCode_ = 0;
    bool ended_ = false;
};
