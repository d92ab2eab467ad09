// A music folder whose name is not UTF-8, from the settings file to the songs it plays: the
// name's bytes are stored, read back and opened exactly.
#include "common/FileNameText.h"
#include "platform/store/UserStore.h"
#include "saver/Music.h"
#include "saver/Settings.h"
#include "tests/unit/MusicTestSupport.h"
#include "tests/unit/NativeNames.h"
#include "tests/unit/UserStoreFixture.h"

using namespace miditest;

namespace {

class ExactFolderNames : public UserStoreFixture {
protected:
    void TearDown() override { RemoveNativeTree(folder_); }

    // A folder named in Latin-1 below the test's folder, holding one short song.
    QByteArray makeLatin1MusicFolder()
    {
        folder_ = QFile::encodeName(dir_.path()) + "/M\xfasica \xe9t\xe9";
        EXPECT_TRUE(MakeNativeFolder(folder_));
        EXPECT_TRUE(WriteNativeFile(folder_ + "/chanson \xe0 boire.mid", ShortSong()));
        return folder_;
    }

    QByteArray folder_;
};

} // namespace

TEST_F(ExactFolderNames, TheStoreKeepsTheFolderNameByteForByte)
{
    const QByteArray folder = makeLatin1MusicFolder() + '/';
    {
        UserStore store(storePath());
        SaverSettings settings;
        LoadSettings(settings, store);
        settings.MusicDir = TextFromFileName(folder);
        SaveSettings(settings, store);
    }
    EXPECT_TRUE(readRaw().contains("\"MusicDir\"=\"" + folder + '"')) << readRaw().toStdString();

    testing::internal::CaptureStderr();
    UserStore store(storePath());
    SaverSettings settings;
    LoadSettings(settings, store);
    const std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileNameFromText(settings.MusicDir), folder);
    EXPECT_EQ(complaints, "");
    // Saving again changes nothing.
    const QByteArray before = readRaw();
    SaveSettings(settings, store);
    EXPECT_EQ(readRaw(), before);
}

TEST_F(ExactFolderNames, TheSongsOfSuchAFolderAreFoundAndPlayed)
{
    const QByteArray folder = makeLatin1MusicFolder() + '/';
    Music music(std::make_unique<MediaPlayer>(std::make_unique<TestAudioOutput>()));
    music.StartMusic(TextFromFileName(folder), dir_.path() + QStringLiteral("/no-songs/"));
    EXPECT_EQ(FileNameFromText(music.MusicFolder), folder);
    EXPECT_EQ(FileNameFromText(music.MusicFiles[0]), QByteArray("chanson \xe0 boire.mid"));
    EXPECT_EQ(music.musicPlayer().mode(), MediaPlayer::Mode::Playing);
}
