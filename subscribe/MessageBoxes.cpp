#include "subscribe/MessageBoxes.h"

#include "subscribe/SubscribeTexts.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
// Runs the box until it is answered, then gives the focus back to the window it was opened
// over. A window manager does that by itself; where none runs, the focus would fall to the
// screen's root window and the window would never be activated again.
void RunBox(QMessageBox& box)
{
    box.exec();
    if (QWidget* owner = box.parentWidget(); owner && owner->isVisible())
        owner->activateWindow();
}

void ShowOkBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(SubscribeTexts::OkButton(), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
}
} // namespace

void ShowWarningBox(QWidget* parent, const QString& text)
{
    ShowOkBox(parent, QMessageBox::Warning, SubscribeTexts::WarningTitle(), text);
}

void ShowInformationBox(QWidget* parent, const QString& text)
{
    ShowOkBox(parent, QMessageBox::Information, SubscribeTexts::InformationTitle(), text);
}

bool AskConfirmation(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, SubscribeTexts::ConfirmTitle(), text,
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(SubscribeTexts::YesButton(), QMessageBox::YesRole);
    QPushButton* no = box.addButton(SubscribeTexts::NoButton(), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    RunBox(box);
    return box.clickedButton() == yes;
}
