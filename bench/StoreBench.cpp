// What opening the settings store costs for large files: a file of many keys (one value
// each) and a file of one key with many values. Both must load in well under a second at
// 20,000 entries; the read at the end makes sure the whole file was taken in.
#include "platform/store/UserStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

} // namespace

BENCHMARK(BM_StoreLoadManyKeys)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLoadManyValues)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
