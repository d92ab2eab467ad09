// What opening the settings store costs for large files: a file of many keys (one value
// each) and a file of one key with many values. Both must load in well under a second at
// 20,000 entries; the read at the end makes sure the whole file was taken in.
//
// What saving costs in a file that holds one value of 15 MB (under the 16 MB limit): the
// setup dialog's OK (the whole record) and a start that writes the defaults back. Every
// rewrite of the file writes and syncs all of it, so the "rewrites" counter (saves of the
// file per operation) decides the time. The files lie in the temporary folder: point TMPDIR
// at a disk, not a RAM file system, for times that include the syncs.
#include "platform/store/UserStore.h"
#include "saver/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

QByteArray manyKeys(int count)
{
    QByteArray text = "REGEDIT4\n";
    for (int i = 0; i < count; ++i)
        text += "\n[HKEY_CURRENT_USER\\Software\\Bench\\Key" + QByteArray::number(i) +
                "]\n\"Value\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\n";
    return text;
}

QByteArray manyValues(int count)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Bench]\n";
    for (int i = 0; i < count; ++i)
        text += "\"Value" + QByteArray::number(i) + "\"=\"text " + QByteArray::number(i) + "\"\n";
    return text;
}

void loadFile(benchmark::State& state, const QByteArray& bytes, const QString& lastKey,
              const QString& lastValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.reg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    file.close();
    for (auto _ : state) {
        UserStore store(path);
        if (!store.OpenKey(lastKey, false).ValueExists(lastValue)) {
            state.SkipWithError("the last value was not loaded");
            return;
        }
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_StoreLoadManyKeys(benchmark::State& state)
{
    const int count = int(state.range(0));
    loadFile(state, manyKeys(count), QStringLiteral("Software\\Bench\\Key%1").arg(count - 1),
             QStringLiteral("Value"));
}

void BM_StoreLoadManyValues(benchmark::State& state)
{
    const int count = int(state.range(0));
    loadFile(state, manyValues(count), QStringLiteral("Software\\Bench"),
             QStringLiteral("Value%1").arg(count - 1));
}

// A settings file with a 15 MB string in a key of its own, and the settings key when asked.
QByteArray fileWithLargeValue(bool withSettings)
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Bench]\n\"Large\"=\"" +
                      QByteArray(15 * 1024 * 1024, 'x') + "\"\n";
    if (withSettings) {
        QTemporaryDir dir;
        UserStore store(dir.filePath(QStringLiteral("user.reg")));
        SaverSettings settings;
        LoadSettings(settings, store);
        QFile written(store.FilePath());
        if (written.open(QIODevice::ReadOnly))
            text += '\n' + written.readAll().mid(int(qstrlen("REGEDIT4\n")));
    }
    return text;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Counts the saves of the file: each one renames a complete temporary copy into place.
void countRewrites(UserStore& store, int& rewrites)
{
    store.SetHooks({{}, [&rewrites](const QString&) { ++rewrites; }});
}

// The setup dialog's OK: the whole record saved into the large file.
void BM_StoreSaveSettingsLargeFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.reg"));
    if (!writeFile(path, fileWithLargeValue(true))) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    UserStore store(path);
    SaverSettings settings;
    LoadSettings(settings, store);
    int rewrites = 0;
    countRewrites(store, rewrites);
    int saves = 0;
    for (auto _ : state) {
        settings.WaitBetweenFrames = 2 + saves % 50; // a change, as the user made one
        SaveSettings(settings, store);
        ++saves;
    }
    if (!store.OpenKey(QStringLiteral("Software\\Bench"), false)
             .ValueExists(QStringLiteral("Large"))) {
        state.SkipWithError("the large value was lost");
        return;
    }
    state.counters["rewrites"] = double(rewrites) / std::max(saves, 1);
}

// A start that finds no settings in the large file: every default written back.
void BM_StoreLoadSettingsWriteBackLargeFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("user.reg"));
    const QByteArray original = fileWithLargeValue(false);
    int rewrites = 0;
    int loads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!writeFile(path, original)) {
            state.SkipWithError("cannot write the test file");
            return;
        }
        state.ResumeTiming();
        UserStore store(path);
        countRewrites(store, rewrites);
        SaverSettings settings;
        LoadSettings(settings, store);
        ++loads;
    }
    if (!UserStore(path).KeyExists(kSettingsKey)) {
        state.SkipWithError("the defaults were not written back");
        return;
    }
    state.counters["rewrites"] = double(rewrites) / std::max(loads, 1);
}

} // namespace

BENCHMARK(BM_StoreLoadManyKeys)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoadManyValues)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreSaveSettingsLargeFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreLoadSettingsWriteBackLargeFile)->Unit(benchmark::kMillisecond)->Iterations(5);
