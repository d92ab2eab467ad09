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
class VerifyPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRetryPauseMs = 1000;

    explicit VerifyPasswordDialog(QByteArray hash, QWidget* parent = nullptr);
    ~VerifyPasswordDialog() override;

    void accept() override;
    bool IsPausing() const { return m_pause.isActive(); }

private:
    void endPause();

    QByteArray m_hash;
    QLineEdit* m_password;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    QTimer m_pause;
};
