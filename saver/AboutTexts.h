#pragma once

#include <QString>
#include <QStringView>

#include <array>

// The texts of the setup dialog's About and Services pages: Halverin's maker speaking about
// the program, the people whose photographs and music it carries, and the maker's services.
// The photographers are those credited in resources/CREDITS.md for the saver's pictures.
namespace AboutTexts {

// Beside the icon.
inline constexpr QStringView kProductLine =
    u"Halverin - QV: a photo slideshow screen saver by Quorvane.";

// What the slideshow shows.
inline constexpr QStringView kDescription =
    u"Twenty photographs of mountains, flowers, animals and still lifes, each revealed by one of "
    u"thirty transition effects, with a waving flag and music if you wish.";

// The licence, in short.
inline constexpr QStringView kLicence =
    u"Halverin is free software: you may share and change it under the GNU General Public "
    u"License, version 3 or later. It comes without any warranty.";

// The six lines of the credits, shown one below the other.
inline constexpr std::array<QStringView, 6> kCreditLines = {
    u"Photographs by Aitzol Berasategi, Charles Barbin, \"Bolly\",",
    u"Trevor \"Freespace\", Marco Cogoni, Hylke Bons, Clemens Engelhardt,",
    u"Sergey Nazarov, Sander Klootwijk, Jens Ansorg, Peter Nerlich,",
    u"\"blackcombwhistler07\", Lennart Poettering and Andrea Cimitan.",
    u"Music by Beethoven, Petzold, Pachelbel and an English folk air,",
    u"arranged by Quorvane. Licences and sources: CREDITS.md.",
};

// The credit lines joined by one separator between each two lines.
inline QString credits(QChar separator = u'\n')
{
    QString joined;
    for (QStringView line : kCreditLines) {
        if (!joined.isEmpty())
            joined += separator;
        joined += line;
    }
    return joined;
}

// Services page: the stock-photography offer, beside the sample photograph.
inline constexpr QStringView kStockPhotoOffer =
    u"Quorvane offers stock photography for web sites, presentations and publications: "
    u"landscapes, plants, animals and still lifes, ready to license.";

// Services page: who took the pictures, and the offer of commissioned photography, beside the
// camera.
inline constexpr QStringView kPhotographyOffer =
    u"The pictures of this slideshow were taken by the photographers named on the About page, "
    u"who share them under free licences. Quorvane also takes photographs to order: ask us "
    u"about commissioned work.";

} // namespace AboutTexts
