#pragma once

#include "common/ProcessFolder.h"

#include <QString>

// The side panel's ten pictures as files. They live in a folder of this process alone
// (ProcessFolder), so that a running show of the saver, which unpacks its own pictures under the
// same names, and other subscribe windows never touch them.
class PanelPictures {
public:
    static constexpr int Count = 10;

    PanelPictures();
    ~PanelPictures();
    PanelPictures(const PanelPictures&) = delete;
    PanelPictures& operator=(const PanelPictures&) = delete;

    // Writes the embedded pictures ":/JPG/IMAGE1".."IMAGE10" to FileName(1..10), replacing what
    // is there. On any failure it deletes the pictures (Delete) and rethrows: MediaError when a
    // file cannot be written, TempDirError when there is no private folder.
    void Unpack();

    // Picture n (1..10): "l3jvbfr9a<n>.jpg" in the folder made by the last Unpack.
    QString FileName(int n) const;

    // The folder of the pictures (empty before the first Unpack).
    QString Folder() const { return folder_.path(); }

    // Deletes the ten pictures and their folder. Absent files are passed over; never throws.
    void Delete() noexcept;

    // Deletes the pictures of every PanelPictures still alive. For an exit-time handler: the
    // toolkit ends the process with exit() when it loses the X server, and no destructor runs.
    static void DeleteAllAlive() noexcept;

private:
    ProcessFolder folder_;
};
