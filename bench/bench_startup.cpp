// Wall time of `taktstube --smoke-test` on an empty database beside a bare Qt main window that
// quits the same way. Run by hand: build/bench/bench_startup [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double run_once(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(60000);
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
    }
    return milliseconds;
}

double median_of(int runs, const QString& program, const QStringList& arguments) {
    run_once(program, arguments); // warm the file cache
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        times.push_back(run_once(program, arguments));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString database = folder.filePath(QStringLiteral("leer/taktstube.db"));

    const double taktstube =
        median_of(runs, QStringLiteral(TAKTSTUBE_EXECUTABLE),
                  {QStringLiteral("--smoke-test"), QStringLiteral("--database"), database});
    const double bare = median_of(runs, QStringLiteral(BARE_QT_WINDOW_EXECUTABLE), {});
    std::printf("start-up, median of %d runs (platform %s)\n", runs,
                qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  taktstube --smoke-test   %8.1f ms\n", taktstube);
    std::printf("  bare QMainWindow         %8.1f ms\n", bare);
    std::printf("  ratio                    %8.2f\n", taktstube / bare);
    return 0;
}
