#pragma once

#include <QDialog>

class UserStore;
struct SaverSettings;

// The setup dialog's window. Its settings pages are not built yet: for now it says so and
// closes on Escape or its Close button, saving nothing.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(SaverSettings& settings, UserStore& store, QWidget* parent = nullptr);
};
