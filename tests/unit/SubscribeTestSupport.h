#pragma once

// Helpers of the subscription window's tests: a window with recorded beeps and ending, and a
// driver that answers the modal message boxes it opens.
#include "subscribe/SubscribeWindow.h"
#include "tests/unit/ScopedEnvironment.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// What one message box looked like, and how it was answered.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    int beepsBefore = 0; // beeps the window gave before the box opened
};

// Answers each modal message box as it opens with the next action of the queue (a key
// pressed in the box, or a function on it), and records what each box looked like.
class BoxDriver {
public:
    using Action = std::function<void(QMessageBox*)>;

    static Action Press(Qt::Key key)
    {
        return [key](QMessageBox* box) { QTest::keyClick(box, key); };
    }
    static Action Click(const QString& caption)
    {
        return [caption](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption)
                    return b->click();
            ADD_FAILURE() << "no button " << caption.toStdString();
            box->done(0);
        };
    }

    explicit BoxDriver(const int& beeps) : beeps_(beeps)
    {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }

    void then(Action action) { actions_.push_back(std::move(action)); }
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        SeenBox s;
        s.icon = box->icon();
        s.title = box->windowTitle();
        s.text = box->text();
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        s.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        s.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        s.beepsBefore = beeps_;
        seen_.push_back(s);
        if (actions_.empty()) {
            ADD_FAILURE() << "an unexpected box: " << s.text.toStdString();
            box->done(0);
            return;
        }
        Action action = std::move(actions_.front());
        actions_.pop_front();
        action(box);
    }

    const int& beeps_;
    QTimer poll_;
    std::deque<Action> actions_;
    std::vector<SeenBox> seen_;
};

// A subscription window in a private temporary folder, shown and activated.
class SubscribeWindowFixture : public PrivateRuntimeDir {
protected:
    void SetUp() override { open(); }

    void open()
    {
        window = std::make_unique<SubscribeWindow>([this](int code) { endCodes.push_back(code); },
                                                   [this] { ++beeps; });
        window->show();
        QTest::qWait(20); // the first activation runs from the event loop
    }

    // The pictures in the window's folder.
    QStringList PicturesOnDisk() const
    {
        const QString folder = window->pictures().Folder();
        return folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files);
    }

    std::unique_ptr<SubscribeWindow> window;
    std::vector<int> endCodes;
    int beeps = 0;
};
