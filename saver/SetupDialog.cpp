#include "saver/SetupDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

SetupDialog::SetupDialog(SaverSettings&, UserStore&, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Halverin"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        tr("The settings pages of Halverin are not available in this version yet.\n"
           "Your settings are kept as they are.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
