/*
 * Collects a new password and the protection switch and hands both to StoreScreenSavePassword. A
 * check that fails, or a store that throws, returns from accept() before QDialog::accept() is
 * reached, so the event loop started by RunChangePasswordDialog goes on with the reason shown in
 * the message label. The dialog therefore ends as accepted only after the store call has returned
 * normally.
 */
#include "platform/password/ChangePasswordDialog.h"

#include "platform/password/PasswordService.h"
#include "platform/store/UserStore.h"
#include "platform/x11/ForeignWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

ChangePasswordDialog::ChangePasswordDialog(UserStore& store, QWidget* parent)
    : QDialog(parent), store_(store)
{
    setWindowTitle(tr("Change Password"));

    newPassword_ = new QLineEdit(this);
    newPassword_->setObjectName(QStringLiteral("newPassword"));
    newPassword_->setEchoMode(QLineEdit::Password);
    confirmPassword_ = new QLineEdit(this);
    confirmPassword_->setObjectName(QStringLiteral("confirmPassword"));
    confirmPassword_->setEchoMode(QLineEdit::Password);
    protected_ = new QCheckBox(tr("Password protected"), this);
    protected_->setObjectName(QStringLiteral("passwordProtected"));
    // Starts from the stored switch, so changing only the password does not alter the protection
    // by accident. A missing key or an unusable value shows as unchecked.
    protected_->setChecked(ScreenSavePasswordSwitchedOn(store));
    auto* hint = new QLabel(tr("Leave both fields empty to keep the current password."), this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ChangePasswordDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("New password:"), newPassword_);
    form->addRow(tr("Confirm new password:"), confirmPassword_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(protected_);
    layout->addWidget(message_);
    layout->addWidget(buttons_);
    newPassword_->setFocus();
}

// Cancel closes the dialog without passing through accept(), so the fields are emptied here as
// well. They are child widgets that the QWidget destructor deletes later, so they still exist at
// this point.
ChangePasswordDialog::~ChangePasswordDialog() { clearEntries(); }

void ChangePasswordDialog::accept()
{
    QString password = newPassword_->text();
    QString confirmation = confirmPassword_->text();
    const bool match = password == confirmation;
    WipeSecret(confirmation);
    if (!match) {
        WipeSecret(password);
        // The echo is hidden, so the user cannot see which entry is wrong; both are typed anew.
        clearEntries();
        showProblem(tr("The two passwords do not match. Type them again."));
        return;
    }
    const bool protect = protected_->isChecked();
    // Protection without a usable hash would have no effect, because VerifyScreenSavePassword
    // accepts an empty hash at once. Empty fields with the box ticked therefore pass only when a
    // usable hash is already stored.
    if (password.isEmpty() && protect && StoredScreenSavePasswordHash(store_).isEmpty()) {
        showProblem(tr("Type a password to switch password protection on."));
        return;
    }
    // When hashing or writing fails, both fields keep their text, so OK can be pressed again
    // without retyping.
    try {
        StoreScreenSavePassword(store_, password, protect);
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
    message_->setText(text);
    adjustSize(); // a long message wraps onto more lines
    newPassword_->setFocus();
}

void ChangePasswordDialog::clearEntries()
{
    newPassword_->clear();
    confirmPassword_->clear();
}

bool RunChangePasswordDialog(quintptr parentWindowId, UserStore& store)
{
    // The foreign window outlives the dialog that is transient for it.
    std::unique_ptr<QWindow> owner;
    // X window ids have 32 bits: a larger number names no window.
    if (parentWindowId <= 0xffffffffu && ForeignWindowExists(parentWindowId))
        owner.reset(QWindow::fromWinId(WId(parentWindowId)));
    ChangePasswordDialog dialog(store);
    if (owner) {
        dialog.winId(); // makes the native window, so it can be given its owner
        dialog.windowHandle()->setTransientParent(owner.get());
    }
    return dialog.exec() == QDialog::Accepted;
}
