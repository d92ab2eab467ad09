/*
 * Runs the modal prompt that decides whether a protected show may end. accept() passes the typed
 * text to the shared PasswordChecker; any result but Right leads to startPause(), and the timer's
 * endPause() opens the field again. While the timer is active accept() and reject() do nothing,
 * whereas cancelFromOutside() calls QDialog::reject() directly and so works during the pause too.
 * The input is grabbed on show and released on hide.
 */
#include "platform/password/VerifyPasswordDialog.h"

#include "platform/password/PasswordService.h"
#include "platform/x11/InputGrab.h"
#include "platform/x11/WindowWatch.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

VerifyPasswordDialog::VerifyPasswordDialog(QByteArray hash, PasswordChecker& checker,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      hash_(std::move(hash)), checker_(checker)
{
    setWindowTitle(tr("Screen Saver Password"));
    setModal(true);

    auto* prompt =
        new QLabel(tr("This screen saver is password protected. Type your password:"), this);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &VerifyPasswordDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &VerifyPasswordDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(password_);
    layout->addWidget(message_);
    layout->addWidget(buttons_);

    pauseEnd_.setSingleShot(true);
    connect(&pauseEnd_, &QTimer::timeout, this, &VerifyPasswordDialog::endPause);
    password_->setFocus();
    // Comes last, because startPause() uses the field, the message, the buttons and the timer
    // connection made above.
    if (checker_.isPausing())
        startPause();
}

VerifyPasswordDialog::~VerifyPasswordDialog() { password_->clear(); }

bool VerifyPasswordDialog::IsPausing() const { return pauseEnd_.isActive(); }

void VerifyPasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect over = parentWidget()->geometry();
        // No window manager places this window, so it is centred by hand. Over a top-level parent
        // of 1920 by 1080 at 0,0 a dialog of 400 by 200 goes to 959-199, 539-99, which is 760,440.
        move(over.center() - rect().center());
    }
    raise();
    activateWindow();
    // Qt sends the show event before the window is mapped, and X refuses a keyboard grab for a
    // window that is not yet viewable.
    GrabInputWhenMapped(this, false);
    if (!watch_)
        watch_ = std::make_unique<WindowWatch>(
            this, WindowWatch::Handlers{[this] { cancelFromOutside(); }, {}});
}

void VerifyPasswordDialog::hideEvent(QHideEvent* event)
{
    ReleaseInput(this);
    QDialog::hideEvent(event);
}

void VerifyPasswordDialog::closeEvent(QCloseEvent* event)
{
    // A close request from outside (the window manager, another program) is a Cancel, also
    // during the pause: a dialog that is gone could never be answered.
    cancelFromOutside();
    event->accept();
}

void VerifyPasswordDialog::cancelFromOutside()
{
    // Both the close event and the window watch can lead here; once the dialog is hidden, a second
    // call does nothing.
    if (isVisible())
        QDialog::reject();
}

void VerifyPasswordDialog::accept()
{
    if (IsPausing())
        return;
    QString typed = password_->text();
    // The field gives up its text before the check, since WipeSecret overwrites only a buffer that
    // nothing else shares.
    password_->clear();
    const PasswordChecker::Result result = checker_.check(typed, hash_);
    WipeSecret(typed);
    if (result == PasswordChecker::Result::Right) {
        QDialog::accept();
        return;
    }
    startPause();
}

void VerifyPasswordDialog::reject()
{
    if (!IsPausing())
        QDialog::reject();
}

void VerifyPasswordDialog::startPause()
{
    // The field keeps the focus (so no key reaches a button) but takes nothing while the
    // pause runs; the buttons are off.
    message_->setText(tr("Wrong password. Please wait..."));
    password_->setReadOnly(true);
    buttons_->setEnabled(false);
    password_->setFocus();
    // The lower bound of 1 covers a pause that runs out just before this line; with 640 ms left
    // the timer runs for 640 ms.
    pauseEnd_.start(std::max(1, checker_.pauseLeftMs()));
}

void VerifyPasswordDialog::endPause()
{
    if (checker_.isPausing()) { // the timer ran a little early
        // Opening the field before the checker's own deadline would let a right password come back
        // as Pausing, so the timer runs again for the rest.
        pauseEnd_.start(std::max(1, checker_.pauseLeftMs()));
        return;
    }
    message_->setText(tr("Wrong password. Try again."));
    password_->setReadOnly(false);
    buttons_->setEnabled(true);
    password_->setFocus();
}

bool VerifyScreenSavePassword(QWidget* parent, const QByteArray& hash, PasswordChecker& checker)
{
    if (hash.isEmpty())
        return true; // no password stored: nothing to check
    VerifyPasswordDialog dialog(hash, checker, parent);
    return dialog.exec() == QDialog::Accepted;
}
