#include "platform/password/VerifyPasswordDialog.h"

#include "platform/x11/InputGrab.h"
#include "platform/password/PasswordService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VerifyPasswordDialog::VerifyPasswordDialog(QByteArray hash, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_hash(std::move(hash))
{
    setWindowTitle(tr("Screen Saver Password"));
    setModal(true);

    auto* prompt = new QLabel(tr("This screen saver is password protected. Type your password:"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VerifyPasswordDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &VerifyPasswordDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_password);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);

    m_pause.setSingleShot(true);
    m_pause.setInterval(kRetryPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &VerifyPasswordDialog::endPause);
    m_password->setFocus();
}

VerifyPasswordDialog::~VerifyPasswordDialog() { m_password->clear(); }

void VerifyPasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect over = parentWidget()->geometry();
        move(over.center() - rect().center());
    }
    raise();
    activateWindow();
    GrabInputWhenMapped(this, false);
}

void VerifyPasswordDialog::hideEvent(QHideEvent* event)
{
    ReleaseInput(this);
    QDialog::hideEvent(event);
}

void VerifyPasswordDialog::accept()
{
    if (m_pause.isActive())
        return;
    QString typed = m_password->text();
    m_password->clear();
    const bool right = ScreenSavePasswordMatches(typed, m_hash);
    WipeSecret(typed);
    if (right) {
        QDialog::accept();
        return;
    }
    // A pause after each wrong guess slows down guessing at the keyboard.
    m_message->setText(tr("Wrong password. Please wait..."));
    m_password->setEnabled(false);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    m_pause.start();
}

void VerifyPasswordDialog::endPause()
{
    m_message->setText(tr("Wrong password. Try again."));
    m_password->setEnabled(true);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    m_password->setFocus();
}
