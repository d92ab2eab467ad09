#pragma once

#include <QWidget>

class QLabel;

// The About page: the program's icon and texts, and the link to its web page.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent);

    void showTexts();

private:
    QLabel* productLine_;
    QLabel* description_;
    QLabel* credits_;
    QLabel* licence_;
};
