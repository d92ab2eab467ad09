#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
struct SaverSettings;

// The Pictures page: the thumbnails of the slideshow's pictures two at a time, the arrows
// that page through the ten pairs, and a check box under each thumbnail that says whether
// the show includes that picture (ShowPictures).
class PicturesPage : public QWidget {
    Q_OBJECT
public:
    PicturesPage(SaverSettings& settings, QWidget* parent);

    void showPictureCount();
    // Back to pictures 1 and 2.
    void showFirstPair();
    // Unpacks and shows the thumbnails of the pair at pairStart(), with captions, arrows and
    // boxes; a thumbnail that cannot be had shows empty.
    void refreshPicturePair();
    // Shows the two thumbnail files already unpacked.
    void loadThumbnails();

    int pairStart() const { return pairStart_; }

private:
    void storeChoice(QCheckBox* box, int picture);

    SaverSettings& settings_;
    int pairStart_ = 1; // the left picture's number: 1, 3, ..., 19
    QLabel* pictureCount_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* leftThumbnail_;
    QLabel* rightThumbnail_;
    QCheckBox* leftBox_;
    QCheckBox* rightBox_;
};
