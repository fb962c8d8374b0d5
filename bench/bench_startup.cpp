// SPDX-License-Identifier: GPL-3.0-or-later
// Wall time of `taktstube --smoke-test` on an empty database and on a heavy player's collection
// (2,000 pieces and parts, 50,000 practice sessions, 200 attachments), beside a bare Qt main
// window that quits the same way. Run by hand: build/bench/bench_startup [runs]
#include "collection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

struct Run {
    double wall = 0;
    // User and system time of the process: less at the mercy of other load than the wall time.
    double cpu = 0;
};

// RUSAGE_CHILDREN sums up the children that have ended and been waited for since this process
// began, so run_once() takes the difference of two readings. 1 s and 250,000 µs come out as 1250
// ms.
double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Blocks until the program has ended, so two children never overlap and the processor time gained
// between the readings belongs to this one.
Run run_once(const QString& program, const QStringList& arguments) {
    QProcess process;
    const double cpu_before = children_cpu_ms();
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(60000);
    // Taken before the exit check, so that fetching and printing an error message is not counted.
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
    }
    // The second reading has to follow waitForFinished(), since a child enters the sum only once
    // it has been waited for.
    return {milliseconds, children_cpu_ms() - cpu_before};
}

// Sorts its own copy. Needs at least one value: of 15 it returns index 7, of four the third
// smallest.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // atoi gives 0 for text that is no number, which max() lifts to 1, so the medians always have
    // a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The started programs inherit this environment. A platform set by the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir folder;
    // Keeps programs that follow the XDG convention away from the user's own configuration.
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    // Only a path: nothing is created here, and the timed runs find whatever the warm-up run left
    // there.
    const QString database = folder.filePath(QStringLiteral("leer/taktstube.db"));

    const QString big = folder.filePath(QStringLiteral("gross/taktstube.db"));
    // Creates both levels, as generate() writes into these folders without making them.
    QDir().mkpath(folder.filePath(QStringLiteral("gross/verknuepft")));
    taktstube::bench::generate(big, folder.filePath(QStringLiteral("gross/verknuepft")));

    const QString program = QStringLiteral(TAKTSTUBE_EXECUTABLE);
    const auto arguments = [](const QString& path) {
        return QStringList{QStringLiteral("--smoke-test"), QStringLiteral("--database"), path};
    };
    // Warm the file cache, then let the three take turns, so that a burst of load on a shared
    // machine hits all alike.
    run_once(program, arguments(database));
    run_once(program, arguments(big));
    run_once(QStringLiteral(BARE_QT_WINDOW_EXECUTABLE), {});
    std::vector<Run> empty_runs;
    std::vector<Run> big_runs;
    std::vector<Run> bare_runs;
    for (int run = 0; run < runs; ++run) {
        empty_runs.push_back(run_once(program, arguments(database)));
        big_runs.push_back(run_once(program, arguments(big)));
        bare_runs.push_back(run_once(QStringLiteral(BARE_QT_WINDOW_EXECUTABLE), {}));
    }
    // The member pointer selects wall or processor time. Each median is found separately, so the
    // two may come from different runs.
    const auto median_of = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs) {
            values.push_back(run.*field);
        }
        return median(values);
    };
    const double empty = median_of(empty_runs, &Run::wall);
    const double heavy = median_of(big_runs, &Run::wall);
    const double bare = median_of(bare_runs, &Run::wall);
    const double empty_cpu = median_of(empty_runs, &Run::cpu);
    const double heavy_cpu = median_of(big_runs, &Run::cpu);
    const double bare_cpu = median_of(bare_runs, &Run::cpu);
    std::printf("start-up, median of %d runs (platform %s), %s\n", runs,
                qgetenv("QT_QPA_PLATFORM").constData(),
                qPrintable(taktstube::bench::load_average()));
    std::printf("  bare QMainWindow (floor)            %8.1f ms\n", bare);
    std::printf("  taktstube, empty database           %8.1f ms  ratio %.2f to the floor "
                "(target 2)\n",
                empty, empty / bare);
    // This ratio is to the empty start-up, not to the bare window. The size is cut to whole
    // megabytes.
    std::printf("  taktstube, heavy collection (%lld MB) %8.1f ms  ratio %.2f to the empty "
                "start-up (target 1.5)\n",
                QFileInfo(big).size() / (1024 * 1024), heavy, heavy / empty);
    std::printf("  processor time: bare %.1f ms, empty %.1f ms (ratio %.2f), heavy %.1f ms "
                "(ratio %.2f to empty)\n",
                bare_cpu, empty_cpu, empty_cpu / bare_cpu, heavy_cpu, heavy_cpu / empty_cpu);
    // The targets are only printed; missing one does not change the exit code.
    return 0;
}
