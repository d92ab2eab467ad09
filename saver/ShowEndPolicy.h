#pragma once

#include <QPoint>
#include <QPointF>
#include <optional>

// What the end-of-show rules need of the window that runs the show.
class ShowEndHost {
public:
    virtual ~ShowEndHost() = default;
    virtual void skipSong() = 0;
    // The password gate; true when the show may end. Asked only by a show that protects.
    virtual bool passwordAccepted() = 0;
    // Stops the music, removes the media and closes the window.
    virtual void endShow() = 0;
};

// When a show ends: a key (except the right arrow, which skips to the next song), a mouse
// button, a real pointer movement or a close request from outside, after the password gate
// where the show protects. No window, no timer: the window feeds it its input.
class ShowEndPolicy {
public:
    struct Rules {
        bool userInputEnds; // keys, buttons and the pointer end the show (not embedded)
        bool asksPassword;  // the password gate comes first (a real show)
    };

    // The pointer must move more than this many device pixels horizontally and also
    // vertically from where it was first seen before the show ends.
    static constexpr int kJitterPixels = 2;
    // After the password gate (whatever it answered), this many pointer movements are not
    // counted: the dialog coming and going moves the pointer over the show.
    static constexpr int kMovesIgnoredAfterGate = 5;

    ShowEndPolicy(ShowEndHost& host, Rules rules) : host_(host), rules_(rules) {}

    void keyPressed(int qtKey);
    void buttonPressed();
    // position in the window's logical pixels; devicePixelRatio device pixels per logical one.
    void pointerMoved(QPointF position, double devicePixelRatio);
    // The window manager, another program or the saver's close message asks the show to end.
    void closeRequested();

    // Every way of ending comes here: straight to the end, or through the password gate.
    void requestEnd();

    bool ended() const { return ended_; }
    bool gateOpen() const { return gateOpen_; }

private:
    ShowEndHost& host_;
    Rules rules_;
    std::optional<QPoint> anchor_; // device pixels; none until the first movement
    int movesToIgnore_ = 0;
    bool gateOpen_ = false;
    bool ended_ = false;
};
