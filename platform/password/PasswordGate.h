#pragma once

#include "platform/password/PasswordService.h"

class QWidget;
class UserStore;

// The show's password gate: every request to end a protected show passes it. It reads the
// protection switch and the stored hash at the moment of the request, so a password set
// while the show runs counts, and keeps one checker for all its dialogs, so the pause after
// a wrong password holds across a cancel and a fresh dialog.
class PasswordGate {
public:
    // Without a store nothing is protected.
    explicit PasswordGate(UserStore* store) : store_(store) {}

    // Whether the show may end: yes when protection is off, the switch is unusable or no
    // usable password is stored; otherwise whether the right password was typed in a modal
    // dialog over parent (no when it was cancelled).
    bool showMayEnd(QWidget* parent);

    const PasswordChecker& checker() const { return checker_; }

private:
    UserStore* store_;
    PasswordChecker checker_;
};
