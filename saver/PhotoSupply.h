#pragma once

#include "common/Bitmap.h"
#include "saver/Settings.h"

#include <QString>
#include <memory>
#include <optional>

class PhotoLibrary;

// The show's supply of the user's photographs: deals the next card from the library and makes
// it ready (decoded the right way up, framed on an image of the screen's size) on a helper
// thread while the picture before it is on the screen, so that no transition waits for a
// decoder. A photograph that turns out broken or gone is passed over and never dealt again in
// this run. Nothing here ever waits for a helper thread that has been given up: the show ends
// at once whatever a decoder does.
class PhotoSupply {
public:
    // A card made ready: a built-in picture's number, or a photograph framed on screen.
    struct Ready {
        int builtIn = 0;
        QString path;
        Bitmap screen;
        QString caption; // empty unless captions are on
    };

    // settings are copied: a run's choices do not change under its helper threads.
    PhotoSupply(const SaverSettings& settings, std::shared_ptr<PhotoLibrary> library);
    ~PhotoSupply();
    PhotoSupply(const PhotoSupply&) = delete;
    PhotoSupply& operator=(const PhotoSupply&) = delete;

    // Starts dealing and preparing the next card for a screen of this size, unless one is
    // being prepared for that size already.
    void PrepareNext(int width, int height);

    // True when the card being prepared is ready, or has taken so long (a file on a server
    // that stopped answering) that it is given up: the show never waits for it any longer.
    bool NextReady();

    // The card prepared last, when ready (call after NextReady). A photograph that could not
    // be made ready was forgotten and the next card dealt, a few times; nullopt when no
    // photograph is at hand or the preparation was given up (the show then goes on with its
    // built-in pictures).
    std::optional<Ready> TakeNext();

    // How long a preparation may take before it is given up.
    static constexpr int kGiveUpMilliseconds = 10000;

    // The most a photograph may take when decoded; a larger one is passed over.
    static constexpr qint64 kDecodeLimitBytes = 64ll * 1024 * 1024;

private:
    struct Job;

    SaverSettings settings_;
    std::shared_ptr<PhotoLibrary> library_;
    std::shared_ptr<Job> job_;
    unsigned seed_ = 1;
};
