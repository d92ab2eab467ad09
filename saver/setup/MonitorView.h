#pragma once

#include "common/Bitmap.h"

#include <QWidget>

// The visible monitor picture: shows the last frame handed to it, one to one.
class MonitorView : public QWidget {
    Q_OBJECT
public:
    explicit MonitorView(QWidget* parent);

    // Takes the finished frame in one copy and repaints.
    void showFrame(const Bitmap& frame);
    const Bitmap& shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bitmap shown_;
};
