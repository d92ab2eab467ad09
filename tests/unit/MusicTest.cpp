/*
 * Checks which songs Music lists, plays, skips and stops, using a player that renders into memory
 * instead of a sound device. The tests fill folders below a temporary root, pass them to
 * FindMusicFiles or StartMusic, and compare the result with a separate reading of the directory.
 * Playback moves on when a song is rendered to its end or skipped, and in both cases the next song
 * starts only once the event loop has delivered the player's end notice. A test must therefore let
 * events through before it looks for the next song.
 */
#include "saver/Music.h"
#include "MusicTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>

using namespace miditest;

namespace {

// The entries of `folder` whose names end in ".mid" in any case, in the order the file system
// lists them.
QStringList DirectoryOrder(const QString& folder)
{
    // The names stay unsorted, because Music is expected to keep the order readdir gives. A folder
    // that cannot be opened yields an empty list.
    QStringList names;
    if (DIR* dir = opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            // Only the name counts, not the kind of entry: "B.MID", a bare ".mid" and a directory
            // called "sub.mid" all pass, while "d.midi" does not.
            if (name.toLower().endsWith(".mid"))
                names.append(name);
        }
        closedir(dir);
    }
    return names;
}

QStringList Listed(const Music& music)
{
    // The first empty name ends the list; a full list without one is read to its last element.
    QStringList names;
    for (const QString& name : music.MusicFiles) {
        if (name.isEmpty())
            break;
        names.append(name);
    }
    return names;
}

// A Music whose player renders offline.
struct OfflineMusic {
    OfflineMusic()
    {
        // The player takes ownership of the output, so the raw pointer is fetched before the move
        // and is valid only while `music` lives.
        auto out = std::make_unique<TestAudioOutput>();
        output = out.get();
        music = std::make_unique<Music>(std::make_unique<MediaPlayer>(std::move(out)));
        QObject::connect(&player(), &MediaPlayer::notify, [this] { ++notices; });
    }

    MediaPlayer& player() { return music->musicPlayer(); }
    // The bare name of the song playing; empty when none plays.
    QString playing()
    {
        // The mode has to be asked first, since the player keeps its file name after the music has
        // stopped.
        return player().mode() == MediaPlayer::Mode::Playing
                   ? QFileInfo(player().fileName()).fileName()
                   : QString();
    }
    // Ends the song playing with the right-arrow key and lets the next one start.
    void skip()
    {
        // SkipSong only ends the current song; the 20 ms of events deliver the notice that starts
        // the next.
        music->SkipSong();
        SettleEvents(20);
    }
    // Plays the song to its natural end and lets the next one start.
    void playToEnd()
    {
        // Counting from `before` shows a missing notice as well as a doubled one. Ten seconds of
        // sound is ample for a ShortSong, whose note lasts 96 of 960 ticks per second, a tenth of
        // a second.
        const int before = notices;
        RenderUntil(player(), *output, 10, [&] { return notices > before; });
        EXPECT_EQ(notices, before + 1);
    }

    TestAudioOutput* output;
    std::unique_ptr<Music> music;
    int notices = 0;
};

class MusicTest : public ::testing::Test {
protected:
    // A folder below the test's temporary folder, with short songs of the given names.
    QString folder(const QString& name, const QStringList& songs = {})
    {
        // The returned path ends in a slash, so file names can be appended directly. Asking again
        // for the same name reuses the folder and overwrites the given songs.
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        for (int i = 0; i < songs.size(); ++i)
            EXPECT_TRUE(WriteFile(path + "/" + songs[i], ShortSong(60 + i)));
        return path + "/";
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(MusicTest, FindsMidNamesInAnyCaseInDirectoryOrder)
{
    const QString music =
        folder("music", {"a.mid", "B.MID", "c.Mid", ".mid", "d.midi", "e.mid.txt", "mid", "f.kar"});
    QDir(music).mkdir("sub.mid");
    QDir(music).mkdir("other");
    OfflineMusic m;
    m.music->FindMusicFiles(music);
    const QStringList expected = DirectoryOrder(music);
    EXPECT_EQ(Listed(*m.music), expected);
    // Guards against DirectoryOrder and Music sharing the same mistake: the expected names are
    // spelled out here, without regard to order.
    EXPECT_EQ(QSet<QString>(expected.begin(), expected.end()),
              (QSet<QString>{"a.mid", "B.MID", "c.Mid", ".mid", "sub.mid"}));
    // Five names match, so index 5 is the first unused entry, and it must be empty to end the
    // list.
    EXPECT_TRUE(m.music->MusicFiles[5].isEmpty());

    // A second search empties the list first; a folder that is not there finds nothing.
    m.music->FindMusicFiles(root.filePath("missing"));
    EXPECT_TRUE(Listed(*m.music).isEmpty());
    EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
}

TEST_F(MusicTest, ListsAtMost400Songs)
{
    const QString music = folder("many");
    // Five files more than the list holds. The ones left out are the last in directory order, not
    // those with the highest numbers.
    for (int i = 0; i < 405; ++i)
        ASSERT_TRUE(WriteFile(QStringLiteral("%1song%2.mid").arg(music).arg(i), ShortSong()));
    OfflineMusic m;
    m.music->FindMusicFiles(music);
    EXPECT_EQ(Listed(*m.music), DirectoryOrder(music).mid(0, 400));
}

TEST_F(MusicTest, PlaysTheFolderInItsOrderThenTheFirstAgain)
{
    const QString music = folder("music", {"one.mid", "two.mid", "three.mid"});
    const QStringList order = DirectoryOrder(music);
    OfflineMusic m;
    // The second folder has a song too, which must stay unused because the first folder has its
    // own.
    m.music->StartMusic(music, folder("temp", {"b39fjxdaa1.mid"}));
    EXPECT_EQ(m.music->MusicFolder, music);
    EXPECT_EQ(m.music->SongNumber, 1);
    EXPECT_EQ(m.playing(), order[0]);
    // Zero-based positions in `order`. SongNumber counts from one, so while order[2] plays it is
    // 3, and the next end brings it back to 1.
    for (int next : {1, 2, 0, 1}) {
        m.playToEnd();
        EXPECT_EQ(m.playing(), order[next]);
        EXPECT_EQ(m.music->SongNumber, next + 1);
    }
}

TEST_F(MusicTest, PlaysTheBuiltInSongsWhenTheFolderHasNone)
{
    const QStringList builtIn{"b39fjxdaa1.mid", "b39fjxdaa2.mid", "b39fjxdaa3.mid",
                              "b39fjxdaa4.mid"};
    struct Case {
        const char* name;
        QString musicDir;
    };
    const Case cases[] = {
        {"empty folder", folder("empty")},
        {"missing folder", root.filePath("missing") + "/"},
        {"folder of other files", folder("others", {"song.wav", "song.midi", "song.kar"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString temp = folder(QStringLiteral("temp-%1").arg(c.name), builtIn);
        const QStringList order = DirectoryOrder(temp);
        OfflineMusic m;
        m.music->StartMusic(c.musicDir, temp);
        EXPECT_EQ(m.music->MusicFolder, temp);
        // Four songs and five rounds: the last round has i = 4, and 4 % 4 = 0 expects the first
        // song again.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(m.playing(), order[i % 4]) << "song " << i + 1;
            m.skip();
        }
    }
}

TEST_F(MusicTest, NoSongAnywhereLeavesTheShowSilent)
{
    OfflineMusic m;
    m.music->StartMusic(folder("empty"), folder("temp"));
    EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
    // With no song open, a skip must not produce an end notice.
    m.music->SkipSong();
    SettleEvents();
    EXPECT_EQ(m.notices, 0);
    EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
}

TEST_F(MusicTest, SkipStartsTheNextSongAndAfterTheLastTheFirst)
{
    const QString music = folder("music", {"one.mid", "two.mid", "three.mid"});
    const QStringList order = DirectoryOrder(music);
    OfflineMusic m;
    m.music->StartMusic(music, folder("temp"));
    ASSERT_EQ(m.playing(), order[0]);
    for (int next : {1, 2, 0}) {
        m.music->SkipSong();
        EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady)
            << "the next song starts from the end notice, after the key's handler";
        SettleEvents(20);
        EXPECT_EQ(m.playing(), order[next]);
    }
    // One notice for each skip, just as for a song that ends by itself.
    EXPECT_EQ(m.notices, 3);
}

// With music off the show never calls StartMusic: the right arrow then does nothing and not even
// the synthesizer is loaded.
TEST_F(MusicTest, WithoutStartMusicTheKeyDoesNothing)
{
    OfflineMusic m;
    for (int i = 0; i < 3; ++i)
        m.music->SkipSong();
    m.music->StopMusic();
    SettleEvents();
    EXPECT_EQ(m.notices, 0);
    EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
    EXPECT_FALSE(m.output->started());
}

TEST_F(MusicTest, AfterTheLastEntryTheFirstFollows)
{
    const QString music = folder("many");
    // One file more than the 400 entries of the list, so wrapping must happen at the list's end
    // and not at the folder's.
    for (int i = 0; i < 401; ++i)
        ASSERT_TRUE(WriteFile(QStringLiteral("%1song%2.mid").arg(music).arg(i), ShortSong()));
    const QStringList order = DirectoryOrder(music);
    struct Case {
        qint32 from;
        qint32 expected;
    };
    for (const Case c : {Case{399, 400}, Case{400, 1}}) {
        SCOPED_TRACE(c.from);
        OfflineMusic m;
        m.music->StartMusic(music, folder("temp"));
        // Jumps close to the end without playing hundreds of songs, then calls the notice handler
        // directly. From 399 the entry at index 399 plays and the number becomes 400; from 400 it
        // wraps to index 0 and number 1.
        m.music->SongNumber = c.from;
        m.music->musicPlayerNotify();
        EXPECT_EQ(m.music->SongNumber, c.expected);
        EXPECT_EQ(m.playing(), order[c.expected - 1]);
    }
}

TEST_F(MusicTest, ADirectoryNamedLikeASongStopsTheMusicAtItsTurn)
{
    const QString music = folder("music", {"one.mid", "two.mid", "three.mid"});
    QDir(music).mkdir("folder.mid");
    const QStringList order = DirectoryOrder(music);
    OfflineMusic m;
    m.music->StartMusic(music, folder("temp"));
    // The file system decides where "folder.mid" stands, so the loop plays up to it, wherever that
    // is. It may even come first, and then StartMusic itself meets it.
    for (const QString& entry : order) {
        if (entry == "folder.mid") {
            EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
            break;
        }
        EXPECT_EQ(m.playing(), entry);
        m.skip();
    }
    const int notices = m.notices;
    m.music->SkipSong();
    SettleEvents();
    EXPECT_EQ(m.notices, notices) << "the music stays off";
    EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
}

// Once the show has ended no song may start or sound, whenever the last end notice arrives.
TEST_F(MusicTest, NothingSoundsAfterStopMusic)
{
    enum class Moment { Playing, NoticeOfSkipPending, NoticeOfEndPending, SynthesizerLoading };
    struct Case {
        const char* name;
        Moment moment;
    };
    const Case cases[] = {
        {"while a song plays", Moment::Playing},
        {"with the notice of a skip on its way", Moment::NoticeOfSkipPending},
        {"with the notice of a song's end on its way", Moment::NoticeOfEndPending},
        {"while the synthesizer still loads", Moment::SynthesizerLoading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString music = folder("music", {"one.mid", "two.mid"});
        const QString held = music + DirectoryOrder(music)[0];
        // The song about to play must end quickly for the pending end notice; otherwise a held
        // chord ensures there is still sound for StopMusic to cut off.
        ASSERT_TRUE(
            WriteFile(held, c.moment == Moment::NoticeOfEndPending ? ShortSong() : HeldChord(10)));
        OfflineMusic m;
        m.music->StartMusic(music, folder("temp"));
        // Without this wait StopMusic arrives while the synthesizer is still being loaded in the
        // background.
        if (c.moment != Moment::SynthesizerLoading) {
            ASSERT_TRUE(WaitForSynth(m.player()));
            RenderFor(m.player(), *m.output, 0.3);
        }
        if (c.moment == Moment::NoticeOfSkipPending)
            m.music->SkipSong();
        if (c.moment == Moment::NoticeOfEndPending) {
            // Render without delivering events, until the player has seen the end.
            for (int i = 0; i < 1000 && m.player().mode() == MediaPlayer::Mode::Playing; ++i) {
                m.output->render(kRenderChunk);
                m.player().checkPlayback();
            }
            // The player has seen the end, but its notice is still queued because no events were
            // processed.
            ASSERT_EQ(m.player().mode(), MediaPlayer::Mode::Stopped);
        }
        m.music->StopMusic();
        // Samples are interleaved in pairs, so half their number is the count of frames.
        const size_t stoppedAt = m.output->samples().size() / 2;
        SettleEvents();
        RenderFor(m.player(), *m.output, 0.5);
        SettleEvents();
        EXPECT_EQ(m.player().mode(), MediaPlayer::Mode::NotReady);
        EXPECT_EQ(QFileInfo(m.player().fileName()).fileName(), QFileInfo(held).fileName())
            << "no next song";
        // Skips 64 frames after the stop, about 1.5 ms at 44.1 kHz, before demanding silence.
        EXPECT_LT(Peak(m.output->samples(), stoppedAt + 64), 1e-5);
    }
}
