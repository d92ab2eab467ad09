#include "subscribe/PanelPictures.h"

#include "common/ResourceFile.h"

#include <QFile>
#include <QStringList>

#include <vector>

namespace {
QString BaseName(int n) { return QStringLiteral("l3jvbfr9a%1.jpg").arg(n); }

QStringList AllBaseNames()
{
    QStringList names;
    for (int n = 1; n <= PanelPictures::Count; ++n)
        names << BaseName(n);
    return names;
}

// The instances alive. Never destroyed, so that an exit-time handler that runs after the
// static objects have gone still finds it.
std::vector<PanelPictures*>& Alive()
{
    static auto* alive = new std::vector<PanelPictures*>;
    return *alive;
}
} // namespace

PanelPictures::PanelPictures() : folder_({QStringLiteral("subscribe"), true}, AllBaseNames())
{
    Alive().push_back(this);
}

PanelPictures::~PanelPictures() { std::erase(Alive(), this); }

void PanelPictures::Unpack()
{
    try {
        const QString folder = folder_.ensure();
        for (int n = 1; n <= Count; ++n) {
            // The earlier activation's copy goes first, so the writer finds nothing to report.
            QFile::remove(folder + BaseName(n));
            ExtractResourceToFile(QStringLiteral("IMAGE%1").arg(n), folder + BaseName(n),
                                  QStringLiteral("JPG"));
        }
    } catch (...) {
        Delete();
        throw;
    }
}

QString PanelPictures::FileName(int n) const { return folder_.path() + BaseName(n); }

void PanelPictures::Delete() noexcept { folder_.remove(); }

void PanelPictures::DeleteAllAlive() noexcept
{
    for (PanelPictures* pictures : Alive())
        pictures->Delete();
}
