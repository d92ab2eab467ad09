#pragma once

#include <QWidget>

class Bitmap;

// Shows an image of the side panel pixel for pixel; repaints what a tick changed.
class PanelView : public QWidget {
    Q_OBJECT
public:
    PanelView(Bitmap& image, QWidget* parent);

    // Repaints the parts of the image changed since the last call.
    void showChanges();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bitmap& image_;
};
