#pragma once

#include "common/Random.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

class QPushButton;
class ShowWindow;
class QTabWidget;
class UserStore;
class ScreenPage;
class TransitionsPage;
class MusicPage;
class AboutPage;
class PicturesPage;
class PhotosPage;
struct SaverSettings;

// The setup dialog: seven pages that edit the settings record in place (every control writes
// its field the moment it changes), OK that stores the record, Cancel that drops the changes,
// and Test that runs the show in this process with the choices as they stand.
//
// Its activation routine fills every control from the record; it runs when the dialog first
// shows and again after every Test show, and nowhere else.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(SaverSettings& settings, UserStore& store, QWidget* parent = nullptr);
    ~SetupDialog() override;

    // Test seams: the screen size the placement rules see (the primary screen's, in device
    // pixels, by default), and what ends the program when the dialog's bitmaps cannot be
    // unpacked (the application's exit by default).
    void setScreenSizeSource(std::function<QSize()> source) { screenSize_ = std::move(source); }
    void setProgramEnd(std::function<void()> end) { endProgram_ = std::move(end); }

    void activate();
    void redrawMonitor();
    void runTestShow();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyThemeColour();
    void okClicked();
    bool unpackAndLoadBitmaps();
    void closeForGood();

    SaverSettings& settings_;
    UserStore& store_;
    RandomGenerator rng_;
    bool firstActivation_ = true;
    bool testRunning_ = false;
    bool closed_ = false;
    std::function<QSize()> screenSize_;
    std::function<void()> endProgram_;

    QTabWidget* pages_;
    ScreenPage* screenPage_;
    TransitionsPage* transitionsPage_;
    MusicPage* musicPage_;
    AboutPage* aboutPage_;
    PicturesPage* picturesPage_;
    PhotosPage* photosPage_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* testButton_;
    QTimer monitorTimer_;
    QPointer<ShowWindow> testShow_;
};
