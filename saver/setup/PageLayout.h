#pragma once

#include <QLabel>
#include <QString>

// The pages place their controls at fixed positions in device-independent pixels, so that Qt
// scales the whole dialog alike on a high-DPI screen.

// A caption at x,y of size w x h on parent; wrapped lines when wrap is set.
inline QLabel* AddLabel(QWidget* parent, const QString& text, QRect geometry, bool wrap = false,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setWordWrap(wrap);
    label->setAlignment(align);
    return label;
}

// A picture shown one to one at its place; an empty image when it cannot be loaded.
inline QLabel* AddPicture(QWidget* parent, const QString& resource, QRect geometry)
{
    auto* picture = new QLabel(parent);
    picture->setGeometry(geometry);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap(resource));
    return picture;
}
