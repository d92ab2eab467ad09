// Renders each page of the setup dialog offscreen to docs/setup-<page>.png, as a new user
// would first see it (default settings, a music folder with a few subfolders).
// Usage: render_setup_pages OUTPUT_FOLDER
#include "platform/store/UserStore.h"
#include "saver/Settings.h"
#include "saver/SetupDialog.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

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
    QApplication app(argc, argv);

    UserStore store(runtime.path() + QStringLiteral("/user.reg"));
    SaverSettings settings;
    LoadSettings(settings, store);
    settings.MusicDir = home + QStringLiteral("/Music");
    settings.ShowFlag = true;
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
