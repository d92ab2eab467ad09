// The reference for the start time: the least a Qt program does to put one photograph on the
// screen, a plain full-screen window that paints the JPEG file scaled to its size.
// Usage: halverin_bare_window FILE.jpg
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {
class PictureWindow : public QWidget {
public:
    explicit PictureWindow(QString file) : file_(std::move(file)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            image_ = QImage(file_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), image_);
    }

private:
    QString file_;
    QImage image_;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PictureWindow window(QString::fromLocal8Bit(argv[1]));
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
    return app.exec();
}
