#include "platform/password/ChangePasswordDialog.h"

#include "platform/password/PasswordService.h"
#include "platform/store/UserStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Whether the X server knows the window; false when the program does not run on X11.
bool x11WindowExists(quintptr id)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || id > 0xffffffffu)
        return false;
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, xcb_window_t(id)), &error);
    free(error);
    const bool exists = reply != nullptr;
    free(reply);
    return exists;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(UserStore& store, QWidget* parent)
    : QDialog(parent), m_store(store)
{
    setWindowTitle(tr("Change Password"));

    m_newPassword = new QLineEdit(this);
    m_newPassword->setObjectName(QStringLiteral("newPassword"));
    m_newPassword->setEchoMode(QLineEdit::Password);
    m_confirmPassword = new QLineEdit(this);
    m_confirmPassword->setObjectName(QStringLiteral("confirmPassword"));
    m_confirmPassword->setEchoMode(QLineEdit::Password);
    m_protected = new QCheckBox(tr("Password protected"), this);
    m_protected->setObjectName(QStringLiteral("passwordProtected"));
    m_protected->setChecked(ScreenSavePasswordSwitchedOn(store));
    auto* hint = new QLabel(tr("Leave both fields empty to keep the current password."), this);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ChangePasswordDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("New password:"), m_newPassword);
    form->addRow(tr("Confirm new password:"), m_confirmPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(m_protected);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);
    m_newPassword->setFocus();
}

ChangePasswordDialog::~ChangePasswordDialog() { clearEntries(); }

void ChangePasswordDialog::accept()
{
    QString password = m_newPassword->text();
    QString confirmation = m_confirmPassword->text();
    const bool match = password == confirmation;
    WipeSecret(confirmation);
    if (!match) {
        WipeSecret(password);
        clearEntries();
        showProblem(tr("The two passwords do not match. Type them again."));
        return;
    }
    const bool protect = m_protected->isChecked();
    if (password.isEmpty() && protect && StoredScreenSavePasswordHash(m_store).isEmpty()) {
        showProblem(tr("Type a password to switch password protection on."));
        return;
    }
    try {
        StoreScreenSavePassword(m_store, password, protect);
    } catch (const std::exception& e) {
        WipeSecret(password);
        showProblem(tr("The password could not be stored. %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    WipeSecret(password);
    clearEntries();
    QDialog::accept();
}

void ChangePasswordDialog::showProblem(const QString& text)
{
    m_message->setText(text);
    adjustSize(); // a long message wraps onto more lines
    m_newPassword->setFocus();
}

void ChangePasswordDialog::clearEntries()
{
    m_newPassword->clear();
    m_confirmPassword->clear();
}

bool RunChangePasswordDialog(quintptr parentWindowId, UserStore& store)
{
    // The foreign window outlives the dialog that is transient for it.
    std::unique_ptr<QWindow> owner;
    if (parentWindowId != 0 && x11WindowExists(parentWindowId))
        owner.reset(QWindow::fromWinId(WId(parentWindowId)));
    ChangePasswordDialog dialog(store);
    if (owner) {
        dialog.winId(); // makes the native window, so it can be given its owner
        dialog.windowHandle()->setTransientParent(owner.get());
    }
    return dialog.exec() == QDialog::Accepted;
}
