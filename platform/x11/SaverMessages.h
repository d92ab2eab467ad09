#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <functional>

// The saver's private window messages: an X ClientMessage to the show window with the type
// atom _HALVERIN_SAVER_MESSAGE and the message number in data.l[0]. Another program can send
// 0x0402 to end the show as a user action would; 0x0401 is ignored.
inline constexpr long kSaverMessageIgnored = 0x0401;
inline constexpr long kSaverMessageClose = 0x0402;

class SaverMessageFilter : public QAbstractNativeEventFilter {
public:
    // Calls onMessage with the number of every saver message sent to window. Does nothing
    // where the application does not run on X11.
    SaverMessageFilter(unsigned long window, std::function<void(long)> onMessage);
    ~SaverMessageFilter() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned long window_;
    unsigned int atom_ = 0;
    std::function<void(long)> onMessage_;
};

// Sends a saver message to window on the X display displayName; false when that fails.
bool SendSaverMessage(const QByteArray& displayName, unsigned long window, long number);
