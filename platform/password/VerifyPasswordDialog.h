#pragma once

#include <QByteArray>
#include <QDialog>
#include <QTimer>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the screen-saver password over the show. OK with the right password accepts;
// a wrong one shows a message and locks the input for a pause before the next try (the
// pause runs on a timer, so the show's own timers go on meanwhile). Cancel rejects.
// The show covers the screen above every managed window, so the dialog stands outside the
// window manager's stacking too, above the show, and takes the keyboard while it is open.
class VerifyPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRetryPauseMs = 1000;

    explicit VerifyPasswordDialog(QByteArray hash, QWidget* parent = nullptr);
    ~VerifyPasswordDialog() override;

    void accept() override;
    bool IsPausing() const { return m_pause.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void endPause();

    QByteArray m_hash;
    QLineEdit* m_password;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    QTimer m_pause;
};
