#include "saver/setup/ServicesPage.h"

#include "saver/AboutTexts.h"
#include "saver/setup/LinkLabel.h"
#include "saver/setup/PageLayout.h"
#include "saver/setup/WebLinks.h"

ServicesPage::ServicesPage(QWidget* parent) : QWidget(parent)
{
    AddPicture(this, QStringLiteral(":/ART/BIRD"), {8, 8, 65, 65});
    AddLabel(this, AboutTexts::kStockPhotoOffer.toString(), {88, 8, 337, 57}, true);
    auto* stockPhotos = new LinkLabel(WebLinks::Shown(WebLinks::StockPhotoPage()),
                                      WebLinks::StockPhotoPage(), this);
    stockPhotos->setObjectName(QStringLiteral("stockPhotoLink"));
    stockPhotos->setGeometry(88, 80, 337, 15);
    AddPicture(this, QStringLiteral(":/ART/CAMERA"), {8, 108, 65, 65});
    AddLabel(this, AboutTexts::kPhotographyOffer.toString(), {88, 108, 337, 61}, true);
    auto* photography = new LinkLabel(WebLinks::Shown(WebLinks::PhotographyPage()),
                                      WebLinks::PhotographyPage(), this);
    photography->setObjectName(QStringLiteral("photographyLink"));
    photography->setGeometry(88, 176, 337, 15);
}
