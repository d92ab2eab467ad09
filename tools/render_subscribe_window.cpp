// Renders the subscription window, with picture 1 complete in its side panel, into a PNG file
// for the documentation. Runs without a display (offscreen).
//
//   QT_QPA_PLATFORM=offscreen build/tools/render_subscribe_window docs/subscribe-window.png
#include "subscribe/SubscribeWindow.h"

#include <QApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int endCode = -1;
    SubscribeWindow window([&endCode](int code) { endCode = code; }, [] {});
    window.show();
    // The first activation unpacks the pictures.
    for (int i = 0; i < 100 && window.pictures().Folder().isEmpty() && endCode < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (endCode >= 0 || window.pictures().Folder().isEmpty()) {
        std::fprintf(stderr, "the pictures could not be unpacked\n");
        return 1;
    }

    // Run the panel's cycle by hand until picture 1 stands complete.
    PanelSlideshow& panel = window.slideshow();
    panel.Activate();
    panel.Tick();
    for (int i = 0; i < 100000 && panel.InTransition(); ++i)
        panel.Tick();
    if (panel.pictureNumber() != 1 || panel.InTransition()) {
        std::fprintf(stderr, "picture 1 did not complete\n");
        return 1;
    }
    const QImage picture = window.grab().toImage();
    window.close();
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
