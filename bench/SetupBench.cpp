// The setup dialog: one repaint of the preview monitor, opening a folder of 10,000
// subfolders, and building, filling and showing the whole dialog (offscreen).
#include "platform/store/UserStore.h"
#include "saver/Settings.h"
#include "saver/SetupDialog.h"
#include "saver/setup/FolderList.h"
#include "saver/setup/MonitorFrame.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One repaint as the dialog does it: the frame composed on the work image, then copied once
// to the visible one. Arguments: stretch, random position, flag.
void BM_SetupMonitorRepaint(benchmark::State& state)
{
    const MonitorArtwork art{Bitmap(QImage(QStringLiteral(":/ART/MONITOR"))),
                             Bitmap(QImage(QStringLiteral(":/BMP/PREVL"))),
                             Bitmap(QImage(QStringLiteral(":/BMP/PREVS"))),
                             Bitmap(QImage(QStringLiteral(":/ART/SMALLFLAG")))};
    if (art.monitor.width() != 100 || art.fullScreen.width() != 78) {
        state.SkipWithError("artwork missing");
        return;
    }
    const MonitorChoices choices{state.range(0) != 0, state.range(1) != 0, state.range(2) != 0};
    const Bitmap clean = CleanMonitor(art.monitor, 0xffd0d0d0);
    Bitmap work;
    Bitmap shown(kMonitorViewSize, kMonitorViewSize);
    RandomGenerator rng;
    for (auto _ : state) {
        ComposeMonitorFrame(work, clean, art, choices, rng);
        shown.copyFrom(work, work.bounds());
        benchmark::DoNotOptimize(shown.image().constBits());
    }
}
BENCHMARK(BM_SetupMonitorRepaint)
    ->ArgNames({"stretch", "random", "flag"})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// The folder list's rows for a folder of 10,000 subfolders.
void BM_SetupOpenFolderOf10000(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i)
        QDir(dir.path()).mkdir(QStringLiteral("folder %1").arg(i, 5, 10, QChar(u'0')));
    for (auto _ : state) {
        const auto rows = FolderRows(QStringLiteral("/"), dir.path());
        if (rows.size() < 10000) {
            state.SkipWithError("subfolders missing");
            return;
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SetupOpenFolderOf10000)->Unit(benchmark::kMillisecond);

// Building the dialog, loading the settings and showing it (the first activation), then
// closing it: the program's part of the time from start to the dialog shown. Needs a
// widget application: run it alone (--benchmark_filter=SetupDialogOpen).
void BM_SetupDialogOpen(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "halverin_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError(
            "needs a widget application: run with --benchmark_filter=SetupDialogOpen");
        return;
    }
    QTemporaryDir home;
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    UserStore store(home.path() + QStringLiteral("/user.reg"));
    {
        SaverSettings first;
        LoadSettings(first, store); // the defaults written once, as after a first start
    }
    for (auto _ : state) {
        SaverSettings settings;
        SetupDialog dialog(settings, store);
        LoadSettings(settings, store);
        dialog.show();
        QApplication::processEvents();
        dialog.reject();
    }
}
BENCHMARK(BM_SetupDialogOpen)->Unit(benchmark::kMillisecond);

} // namespace
