#include "saver/setup/ServicesPage.h"

#include "saver/AboutTexts.h"
#include "saver/setup/LinkLabel.h"
#include "saver/setup/PageLayout.h"
#include "saver/setup/WebLinks.h"

namespace {
// One offer from top downwards: its picture on the left, its text of textHeight pixels on
// the right and, at linkTop, the link that shows the page's address.
void AddOffer(QWidget* page, const QString& picture, const QString& text, int top, int textHeight,
              const QUrl& url, const QString& linkName, int linkTop)
{
    AddPicture(page, picture, {8, top, 65, 65});
    AddLabel(page, text, {88, top, 337, textHeight}, true);
    auto* link = new LinkLabel(WebLinks::Shown(url), url, page);
    link->setObjectName(linkName);
    link->setGeometry(88, linkTop, 337, 15);
}
} // namespace

ServicesPage::ServicesPage(QWidget* parent) : QWidget(parent)
{
    AddOffer(this, QStringLiteral(":/ART/BIRD"), AboutTexts::kStockPhotoOffer.toString(), 8, 57,
             WebLinks::StockPhotoPage(), QStringLiteral("stockPhotoLink"), 80);
    AddOffer(this, QStringLiteral(":/ART/CAMERA"), AboutTexts::kPhotographyOffer.toString(), 108,
             61, WebLinks::PhotographyPage(), QStringLiteral("photographyLink"), 176);
}
