// SPDX-License-Identifier: GPL-3.0-or-later
// How much an automatic backup of a large collection (about 113 MB of embedded recordings)
// stalls the window's thread while it runs on a worker: a 5 ms timer on the main event loop
// records how late each of its timeouts comes, once while make_backup runs on a QThread and
// once for the same wall time with nothing else running (the floor). The backup's wall time is
// set beside a plain copy of the file with fsync. Run by hand; the machine may be shared, so the
// load average is printed beside the figures.
//
//   bench_auto_backup [--megabytes M]   [--runs R]   (M: MiB of recordings; 104 make about 113 MB)
#include "collection.h"
#include "core/auto_backup.h"
#include "core/repository.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

constexpr int TICK_MS = 5;

struct Latency {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    int ticks = 0;
};

Latency summarise(QList<double> late) {
    if (late.isEmpty()) {
        return {};
    }
    std::sort(late.begin(), late.end());
    const auto at = [&late](double share) {
        return late.at(std::min(late.size() - 1, static_cast<qsizetype>(share * late.size())));
    };
    return {at(0.50), at(0.99), late.last(), static_cast<int>(late.size())};
}

// Runs the main event loop with a 5 ms timer until what `connect_quit` connects ends it, and
// returns by how much each timeout came later than its interval.
template <typename Quit> QList<double> watch_event_loop(Quit connect_quit) {
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TICK_MS);
    QElapsedTimer since_last;
    QList<double> late;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        late.append(std::max(0.0, double(since_last.nsecsElapsed()) / 1e6 - TICK_MS));
        since_last.restart();
    });
    connect_quit(loop);
    since_last.start();
    tick.start();
    loop.exec();
    return late;
}

QString ms(double value) {
    return QString::number(value, 'f', value < 10 ? 2 : 1) + u" ms"_s;
}

QString line(const Latency& latency) {
    return u"p50 %1, p99 %2, max %3 (%4 timeouts)"_s
        .arg(ms(latency.p50), ms(latency.p99), ms(latency.max))
        .arg(latency.ticks);
}

// The floor of the backup's wall time: the bytes copied as a plain file and made durable.
double plain_copy_ms(const QString& source, const QString& target) {
    QElapsedTimer timer;
    timer.start();
    if (!QFile::copy(source, target)) {
        qFatal("plain copy failed");
    }
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_RDONLY);
    if (descriptor < 0 || ::fsync(descriptor) != 0) {
        qFatal("fsync failed");
    }
    ::close(descriptor);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Main-thread latency during an automatic backup"_s);
    parser.addHelpOption();
    const QCommandLineOption megabytes_option(
        u"megabytes"_s, u"Embedded attachments, in MiB (104)."_s, u"n"_s, u"104"_s);
    const QCommandLineOption runs_option(u"runs"_s, u"Backups in a row, watched together (5)."_s,
                                         u"n"_s, u"5"_s);
    parser.addOptions({megabytes_option, runs_option});
    parser.process(application);
    const int megabytes = parser.value(megabytes_option).toInt();
    const int runs = std::max(1, parser.value(runs_option).toInt());
    QTextStream out(stdout);

    QTemporaryDir folder;
    const QString database = folder.filePath(u"taktstube.db"_s);
    SongRepository store(database);
    QElapsedTimer building;
    building.start();
    {
        QList<qint64> songs;
        for (int i = 0; i < 6; ++i) {
            songs.append(store.add_song({.title = u"Steirischer %1"_s.arg(i),
                                         .status = {},
                                         .current_bpm = 80 + i,
                                         .target_bpm = 140,
                                         .notes = QString(300, u'n')}));
        }
        for (int i = 0; i < 60; ++i) {
            store.add_practice_session(
                {.song_id = songs[i % songs.size()],
                 .practiced_at = {QDate(2026, 1, 1).addDays(i * 5), QTime(18, 30)},
                 .duration_minutes = 15 + i % 40,
                 .practiced_bpm = 90,
                 .notes = {}});
        }
        // Recordings of 4 MB with content that no page of the file can share with another.
        QRandomGenerator random(7);
        for (int i = 0; i < megabytes / 4; ++i) {
            QByteArray content(4 << 20, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(content.data()),
                             content.size() / qsizetype{sizeof(quint32)});
            store.add_attachment({.song_id = songs[i % songs.size()],
                                  .filename = u"aufnahme-%1.flac"_s.arg(i),
                                  .content = content,
                                  .caption = {},
                                  .added_at = {}});
        }
    }
    const qint64 size = QFileInfo(database).size();
    out << "bench_auto_backup: collection of " << QString::number(size / 1e6, 'f', 1) << " MB ("
        << QString::number(size / 1048576.0, 'f', 1) << " MiB)"
        << " built in " << QString::number(building.elapsed() / 1000.0, 'f', 1) << " s; "
        << bench::load_average() << "\n";
    out.flush();

    const double copy_ms = plain_copy_ms(database, folder.filePath(u"kopie.db"_s));
    out << "  plain copy + fsync (floor):  " << ms(copy_ms) << "   " << bench::load_average()
        << "\n";
    out.flush();

    // (b) each backup on a worker thread, the main loop watched until the worker has finished;
    // a day apart, so the later ones also remove what the rules no longer keep.
    const QString backups = auto_backup::folder_beside(database);
    QList<double> during;
    QList<double> backup_times;
    for (int run = 0; run < runs; ++run) {
        auto_backup::Result result;
        QElapsedTimer backup_wall;
        QThread* worker = QThread::create([&] {
            result = auto_backup::make_backup(store, backups,
                                              {QDate(2026, 12, 17).addDays(run), QTime(8, 30)});
        });
        during += watch_event_loop([&](QEventLoop& loop) {
            QObject::connect(worker, &QThread::finished, &loop, [&] {
                backup_times.append(double(backup_wall.nsecsElapsed()) / 1e6);
                loop.quit();
            });
            backup_wall.start();
            worker->start();
        });
        worker->wait();
        delete worker;
        if (!result.ok) {
            out << "  the backup failed: " << result.message << "\n";
            return 1;
        }
    }
    const QString during_load = bench::load_average();
    const double total_backup_ms = std::accumulate(backup_times.cbegin(), backup_times.cend(), 0.0);
    QList<double> sorted_times = backup_times;
    std::sort(sorted_times.begin(), sorted_times.end());
    const double backup_ms = sorted_times.at(sorted_times.size() / 2);

    // (a) the floor: the same watch for the same wall time with nothing else running.
    const QList<double> idle = watch_event_loop([&](QEventLoop& loop) {
        QTimer::singleShot(static_cast<int>(std::ceil(total_backup_ms)), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
    });

    const Latency during_latency = summarise(during);
    const Latency idle_latency = summarise(idle);
    QStringList each;
    for (const double time : backup_times) {
        each.append(QString::number(time, 'f', 0));
    }
    out << "  make_backup on a worker:     median " << ms(backup_ms) << " wall ("
        << QString::number(backup_ms / copy_ms, 'f', 2)
        << "x the plain copy); each: " << each.join(u", "_s) << " ms\n"
        << "  main loop, 5 ms timer, lateness per timeout:\n"
        << "    idle (floor):       " << line(idle_latency) << "   " << bench::load_average()
        << "\n"
        << "    during the backup:  " << line(during_latency) << "   " << during_load << "\n"
        << "  target p99 < 50 ms during the backup: "
        << (during_latency.p99 < 50 ? "met" : "missed") << "\n";
    return 0;
}
