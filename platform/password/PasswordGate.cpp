/*
 * Asks the switch first, so no hash is read and no dialog opened while protection is off.
 */
#include "platform/password/PasswordGate.h"

#include "platform/password/VerifyPasswordDialog.h"

bool PasswordGate::showMayEnd(QWidget* parent)
{
    if (!store_ || !ScreenSavePasswordSwitchedOn(*store_))
        return true;
    return VerifyScreenSavePassword(parent, StoredScreenSavePasswordHash(*store_), checker_);
}
