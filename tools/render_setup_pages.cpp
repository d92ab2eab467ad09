// Renders each page of the setup dialog offscreen to docs/setup-<page>.png, as a new user
// would first see it (default settings, a music folder with a few subfolders), except that the
// Photos page shows the user's photographs chosen, two folders of them, and their count.
// Usage: render_setup_pages OUTPUT_FOLDER
#include "photos/PhotoFolders.h"
#include "platform/store/UserStore.h"
#include "saver/Settings.h"
#include "saver/SetupDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {
// A few small photographs in two folders, one of them with a subfolder.
QStringList MakePhotoFolders(const QString& home)
{
    const QStringList photos = {"Pictures/Harbour.jpg",         "Pictures/Garden.jpg",
                                "Pictures/Family/Birthday.jpg", "Pictures/Family/Picnic.jpg",
                                "Camera/IMG_0001.jpg",          "Camera/IMG_0002.jpg",
                                "Camera/IMG_0003.jpg"};
    for (const QString& photo : photos) {
        const QString path = home + u'/' + photo;
        QDir().mkpath(path.section(u'/', 0, -2));
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path, "JPG");
    }
    return {home + QStringLiteral("/Pictures"), home + QStringLiteral("/Camera")};
}

// Lets the Photos page count its folders in the background until the line gives the figure.
bool WaitForPhotoCount(const QWidget& dialog)
{
    const auto* line = dialog.findChild<QLabel*>(QStringLiteral("photoCount"));
    QDeadlineTimer deadline(10000);
    while (line && !line->text().startsWith(QStringLiteral("Photographs found")) &&
           !deadline.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return line && line->text().startsWith(QStringLiteral("Photographs found"));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fixed home, so that the folder list shows the same path on every machine.
    const QString home = QStringLiteral("/tmp/halverin-pages/home");
    QDir(QStringLiteral("/tmp/halverin-pages")).removeRecursively();
    for (const char* folder : {"Music/Baroque", "Music/Folk songs", "Music/Piano", "Music/Waltzes"})
        QDir().mkpath(home + u'/' + QLatin1String(folder));
    QTemporaryDir runtime;
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The count's photograph index goes with the rest, not into the user's cache.
    qputenv("XDG_CACHE_HOME", (runtime.path() + QStringLiteral("/cache")).toLocal8Bit());
    const QStringList photoFolders = MakePhotoFolders(home);
    QApplication app(argc, argv);

    UserStore store(runtime.path() + QStringLiteral("/user.reg"));
    SaverSettings settings;
    LoadSettings(settings, store);
    settings.MusicDir = home + QStringLiteral("/Music");
    settings.ShowFlag = true;
    settings.PhotoSource = kUserPhotographs;
    settings.PhotoFolders = JoinPhotoFolders(photoFolders);
    SetupDialog dialog(settings, store);
    dialog.setScreenSizeSource([] { return QSize(1920, 1080); });
    dialog.show();
    dialog.redrawMonitor();
    auto* pages = dialog.findChild<QTabWidget*>();
    const QString out = QString::fromLocal8Bit(argv[1]);
    int failures = 0;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        if (pages->tabText(i) == u"Photos" && !WaitForPhotoCount(dialog)) {
            std::fprintf(stderr, "the Photos page did not count its photographs\n");
            ++failures;
        }
        const QString file = out + QStringLiteral("/setup-%1.png").arg(pages->tabText(i).toLower());
        if (!dialog.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    dialog.reject();
    QDir(QStringLiteral("/tmp/halverin-pages")).removeRecursively();
    return failures == 0 ? 0 : 1;
}
