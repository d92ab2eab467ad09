#pragma once

#include <QWidget>

// The Services page: the maker's two offers, each with its picture and link.
class ServicesPage : public QWidget {
    Q_OBJECT
public:
    explicit ServicesPage(QWidget* parent);
};
