#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <functional>

class QWidget;

// Watches what other programs do to one of our top-level windows on X11: the window
// unmapped or destroyed behind the toolkit's back, or covered by another window. Our own
// hide() is not reported (the widget is then no longer visible). Does nothing where the
// application does not run on X11.
class WindowWatch : public QAbstractNativeEventFilter {
public:
    struct Handlers {
        std::function<void()> unmapped; // unmapped or destroyed
        std::function<void()> obscured; // partly or wholly covered
    };

    // The widget's native window must exist (it is created here if not).
    WindowWatch(QWidget* widget, Handlers handlers);
    ~WindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> widget_;
    unsigned long window_ = 0;
    Handlers handlers_;
};

// Maps the widget's X window again after another program unmapped it. The toolkit still
// counts such a window as shown, so show() would do nothing.
void MapAgain(QWidget* widget);
