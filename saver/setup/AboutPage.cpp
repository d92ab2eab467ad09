/*
 * Builds a page at fixed positions whose icon and web link are complete after construction, while
 * its four text labels start out empty. showTexts() fills those labels from AboutTexts and can be
 * called again at will, as it only sets their text.
 */
#include "saver/setup/AboutPage.h"

#include "saver/AboutTexts.h"
#include "saver/setup/LinkLabel.h"
#include "saver/setup/PageLayout.h"
#include "saver/setup/WebLinks.h"

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    AddPicture(this, QStringLiteral(":/ART/ICON"), {8, 16, 32, 32});
    productLine_ = AddLabel(this, QString(), {48, 16, 377, 33}, true);
    description_ = AddLabel(this, QString(), {8, 56, 417, 41}, true);
    credits_ = AddLabel(this, QString(), {8, 104, 417, 113}, true);
    // The palette is copied, changed and set back, so the dark blue reaches this label alone and
    // the other texts keep the page's colour.
    QPalette darkBlue = credits_->palette();
    darkBlue.setColor(QPalette::WindowText, QColor(0, 0, 64));
    credits_->setPalette(darkBlue);
    licence_ = AddLabel(this, QString(), {8, 216, 417, 41}, true);
    auto* link = new LinkLabel(
        QStringLiteral("Click here for the screensaver's webpage (Requires Net Connection)"),
        WebLinks::ScreenSaverPage(), this);
    link->setObjectName(QStringLiteral("screenSaverLink"));
    link->setGeometry(8, 264, 417, 25);
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void AboutPage::showTexts()
{
    productLine_->setText(AboutTexts::kProductLine.toString());
    description_->setText(AboutTexts::kDescription.toString());
    credits_->setText(AboutTexts::credits());
    licence_->setText(AboutTexts::kLicence.toString());
}
