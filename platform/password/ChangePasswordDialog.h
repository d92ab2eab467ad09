#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class UserStore;

// "Change Password": the new password twice and the "Password protected" switch. OK stores
// the password's hash and the switch (see StoreScreenSavePassword) and closes; a problem
// (the two entries differ, protection asked for without any password, the store cannot be
// written) is shown in the dialog, which stays open. Both fields left empty keep the
// stored password, so the switch can be changed alone.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(UserStore& store, QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;

    void accept() override;

private:
    void showProblem(const QString& text);
    void clearEntries();

    UserStore& store_;
    QLineEdit* newPassword_;
    QLineEdit* confirmPassword_;
    QCheckBox* protected_;
    QLabel* message_;
    QDialogButtonBox* buttons_;
};
