#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTimer>
#include <memory>

class PasswordChecker;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class WindowWatch;

// Asks for the screen-saver password over the show. OK with the right password accepts;
// a wrong one shows a message and starts the checker's pause: while it runs the field keeps
// the focus but takes no input, and neither Return, Escape nor the buttons submit or cancel.
// A dialog opened while the pause of an earlier one still runs starts in that pause. The
// pause runs on a timer, so the show's own timers go on meanwhile.
// The dialog closed, unmapped or destroyed by another program counts as Cancel.
// The show covers the screen above every managed window, so the dialog stands outside the
// window manager's stacking too, above the show, and takes the keyboard while it is open.
class VerifyPasswordDialog : public QDialog {
    Q_OBJECT
public:
    VerifyPasswordDialog(QByteArray hash, PasswordChecker& checker, QWidget* parent = nullptr);
    ~VerifyPasswordDialog() override;

    void accept() override;
    void reject() override;
    bool IsPausing() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startPause();
    void endPause();
    void cancelFromOutside();

    QByteArray hash_;
    PasswordChecker& checker_;
    QLineEdit* password_;
    QLabel* message_;
    QDialogButtonBox* buttons_;
    QTimer pauseEnd_;
    std::unique_ptr<WindowWatch> watch_;
};

// Asks for the password whose hash is given with a modal dialog over parent; returns whether
// the right password was typed (false when cancelled). An empty hash means nothing to check:
// accepted without a dialog.
bool VerifyScreenSavePassword(QWidget* parent, const QByteArray& hash, PasswordChecker& checker);
