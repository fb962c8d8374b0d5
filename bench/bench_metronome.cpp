// SPDX-License-Identifier: GPL-3.0-or-later
// How evenly the metronome keeps time, and what it costs, in two ways:
//  - heard: the real card with its own audio stream plays into a private PulseAudio server whose
//    pipe sink runs on the system clock like a sound card; the clicks are found in what the sink
//    wrote to its FIFO, and the lamps are compared with the moments the sink played them. Each
//    output the build has runs side by side: the sound server's own stream and Qt's QAudioSink;
//    beside each stands the program's processor time while it ran, as a share of one core;
//  - timer: the card runs with a player that stamps every click on a monotonic clock, once with
//    its precise beat timer and once with Qt's default coarse timer. This is the way the card
//    keeps time when no audio device is found, and the way it was measured before it had a stream.
// A busy shell loop keeps another core occupied throughout the timing runs. First, each output
// runs alone at 120 BPM with nothing else on the window, and its share of one core is printed.
//
//   bench_metronome [beats] [seconds]   (default 200 beats per run, 60 s for the share alone)
#include "app/practice/metronome_widget.h"
#include "audio/metronome_sound_player.h"
#include "clicks.h"
#include "core/metronome.h"
#include "private_sound_server.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <numeric>
#include <optional>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

using Clock = std::chrono::steady_clock;
using Output = MetronomeSoundPlayer::Output;

// This process's processor time so far, in seconds: every thread's but that of the private
// sound server's reader, which listens for the benchmark and is no part of the program. Read from
// the scheduler's own account in nanoseconds: the utime and stime of /proc are sampled at the
// kernel's tick, and a thread that wakes in step with the tick is charged far more or far less
// than it ran.
double processor_seconds() {
    qint64 nanoseconds = 0;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + u"/comm"_s));
        QFile account(tasks.filePath(task + u"/schedstat"_s));
        if (!name.open(QIODevice::ReadOnly) || !account.open(QIODevice::ReadOnly))
            continue;
        if (name.readAll().trimmed() == testing::PrivateSoundServer::READER_THREAD_NAME)
            continue;
        // The first field is the time the thread ran.
        nanoseconds += account.readAll().split(' ').value(0).toLongLong();
    }
    return double(nanoseconds) / 1e9;
}

QString output_name(Output output) {
    return output == Output::SoundServer ? u"server"_s : u"Qt"_s;
}

QList<Output> outputs() {
    QList<Output> built;
    if (MetronomeSoundPlayer::can_use_sound_server())
        built.append(Output::SoundServer);
    built.append(Output::Qt);
    return built;
}

class RecordingPlayer : public SoundPlayer {
public:
    void set_sound(const QString&) override {}
    void play(bool) override {
        stamps.push_back(Clock::now());
        if (static_cast<int>(stamps.size()) == wanted && loop)
            loop->quit();
    }

    std::vector<Clock::time_point> stamps;
    int wanted = 0;
    QEventLoop* loop = nullptr;
};

struct Case {
    int bpm;
    QString rhythm;
    std::optional<metronome::TempoTrainer> trainer;

    QString name() const {
        QString text = u"%1 BPM %2"_s.arg(bpm).arg(rhythm);
        if (trainer)
            text = u"%1→%2 +%3/%4 Takte %5"_s.arg(bpm)
                       .arg(trainer->limit)
                       .arg(trainer->step)
                       .arg(trainer->every_bars)
                       .arg(rhythm);
        return text;
    }
};

struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double drift = 0;
};

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

Figures figures_of(const std::vector<double>& deviations, double drift) {
    return {.median = quantile(deviations, 0.5),
            .p99 = quantile(deviations, 0.99),
            .max = deviations.empty() ? 0 : *std::max_element(deviations.begin(), deviations.end()),
            .drift = drift};
}

// The intervals the beats of a case should keep, in milliseconds, beat after beat.
std::vector<int> nominal_intervals(const Case& c, int beats) {
    const Rhythm rhythm = metronome::rhythm(c.rhythm);
    metronome::BeatSequence sequence(1000, 0, c.bpm, rhythm,
                                     c.trainer.value_or(metronome::TempoTrainer{}));
    std::vector<int> intervals;
    for (int i = 0; i < beats; ++i)
        intervals.push_back(
            metronome::interval_milliseconds(sequence.take().bpm, rhythm.beat_ratio));
    return intervals;
}

void set_up(MetronomeWidget& card, const Case& c) {
    card.tempo_box()->setValue(c.bpm);
    card.rhythm_chooser()->setCurrentText(c.rhythm);
    card.trainer_box()->setChecked(c.trainer.has_value());
    if (c.trainer) {
        card.trainer_step_box()->setValue(c.trainer->step);
        card.trainer_bars_box()->setValue(c.trainer->every_bars);
        card.trainer_limit_box()->setValue(c.trainer->limit);
    }
}

Figures timer_run(const Case& c, Qt::TimerType type, int beats) {
    RecordingPlayer player;
    MetronomeWidget card(nullptr, &player);
    card.set_timer_type(type);
    set_up(card, c);
    const std::vector<int> intervals = nominal_intervals(c, beats + 1);
    const int total = std::accumulate(intervals.begin(), intervals.end(), 0);

    QEventLoop loop;
    player.loop = &loop;
    // 200 beats are 200 intervals after the first click.
    player.wanted = beats + 1;
    QTimer::singleShot(total + 20 * intervals.front(), &loop, &QEventLoop::quit);
    card.toggle();
    loop.exec();
    card.toggle();

    std::vector<double> deviations;
    double nominal_total = 0;
    for (size_t i = 1; i < player.stamps.size(); ++i) {
        const double interval =
            std::chrono::duration<double, std::milli>(player.stamps[i] - player.stamps[i - 1])
                .count();
        deviations.push_back(std::abs(interval - intervals[i - 1]));
        nominal_total += intervals[i - 1];
    }
    const double measured =
        std::chrono::duration<double, std::milli>(player.stamps.back() - player.stamps.front())
            .count();
    return figures_of(deviations, measured - nominal_total);
}

struct Heard {
    // Processor time while the card ran, as a share of one core.
    double share = 0;
    Figures ms;
    double max_samples = 0;
    double drift_samples = 0;
    // The interval that deviated most, counted from the first click's.
    size_t worst = 0;
    size_t clicks = 0;
    size_t lamps = 0;
    Figures lamp_offset;
};

// The heard runs, their stream's thread and the sound client's thread run ahead of ordinary work
// as in the suite's sound test; the timer runs stay ordinary work, as they were measured before.
void back_to_ordinary_work() {
    sched_param parameters{};
    sched_setscheduler(0, SCHED_OTHER, &parameters);
    setpriority(PRIO_PROCESS, 0, 0);
}

Heard heard_run(const testing::PrivateSoundServer& server, const Case& c, int beats,
                Output output) {
    testing::run_ahead_of_ordinary_work();
    const auto ordinary = qScopeGuard(back_to_ordinary_work);
    MetronomeSoundPlayer::set_output(output);
    const auto automatic = qScopeGuard([] { MetronomeSoundPlayer::set_output(Output::Automatic); });
    const qint64 start = server.frames();
    MetronomeWidget card;
    set_up(card, c);
    const std::vector<int> intervals = nominal_intervals(c, beats + 1);
    std::vector<Clock::time_point> lamps;
    QObject::connect(&card, &MetronomeWidget::beat_shown,
                     [&lamps] { lamps.push_back(Clock::now()); });

    QEventLoop loop;
    QObject::connect(&card, &MetronomeWidget::beat_shown, &loop, [&] {
        if (int(lamps.size()) == beats + 1)
            loop.quit();
    });
    const int total = std::accumulate(intervals.begin(), intervals.end(), 0);
    QTimer::singleShot(total + 2000, &loop, &QEventLoop::quit);
    const double processor_before = processor_seconds();
    const Clock::time_point started = Clock::now();
    card.toggle();
    const bool streaming = card.is_streaming();
    loop.exec();
    // Lets the last click reach the pipe before the stream stops.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    // Read before the stop: the stream's threads end with it, and their time with them.
    const double share = (processor_seconds() - processor_before) /
                         std::chrono::duration<double>(Clock::now() - started).count();
    card.toggle();
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    std::vector<testing::ClickOnset> clicks = testing::find_clicks(server.samples_since(start));
    Heard result;
    if (!streaming)
        return result;
    result.share = share;
    clicks.resize(std::min(clicks.size(), size_t(beats + 1)));
    result.clicks = clicks.size();
    result.lamps = lamps.size();
    const testing::ClickSpacing spacing = testing::measure_spacing(clicks, intervals);
    const double per_ms = testing::PrivateSoundServer::SAMPLE_RATE / 1000.0;
    std::vector<double> deviations;
    for (double d : spacing.deviations)
        deviations.push_back(d / per_ms);
    result.ms = figures_of(deviations, spacing.drift / per_ms);
    result.max_samples = spacing.max_deviation;
    result.worst = size_t(std::max_element(spacing.deviations.begin(), spacing.deviations.end()) -
                          spacing.deviations.begin()) +
                   1;
    result.drift_samples = spacing.drift;

    std::vector<double> offsets;
    for (size_t i = 0; i < std::min(clicks.size(), lamps.size()); ++i) {
        if (const auto at = server.played_at(start + clicks[i].frame))
            offsets.push_back(std::chrono::duration<double, std::milli>(lamps[i] - *at).count());
    }
    std::vector<double> sizes;
    for (double o : offsets)
        sizes.push_back(std::abs(o));
    result.lamp_offset = figures_of(sizes, offsets.empty() ? 0 : quantile(offsets, 0.5));
    return result;
}

// What the card costs at 120 BPM with nothing else on the window, through `output`: its share of
// one core while it runs, once the stream has opened and settled (two seconds). Empty when it
// could not open that output.
std::optional<double> running_share(Output output, int seconds) {
    MetronomeSoundPlayer::set_output(output);
    const auto automatic = qScopeGuard([] { MetronomeSoundPlayer::set_output(Output::Automatic); });
    MetronomeWidget card;
    card.tempo_box()->setValue(120);
    card.show();
    QEventLoop loop;
    // The window settles first.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    card.toggle();
    const bool streaming = card.is_streaming();
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    const double before = processor_seconds();
    const Clock::time_point started = Clock::now();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Read before the stop, as above.
    const double share = (processor_seconds() - before) /
                         std::chrono::duration<double>(Clock::now() - started).count();
    card.toggle();
    if (!streaming)
        return std::nullopt;
    return share;
}

QString load_average() {
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::use_private_settings();
    const int beats = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int share_seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;

    QTextStream out(stdout);
    testing::PrivateSoundServer server;
    const std::optional<QString> why = server.start();
    const bool have_server = !why;
    if (why)
        out << u"No private sound server, so nothing is heard: %1\n"_s.arg(*why);

    if (have_server) {
        out << u"Share of one core while the card runs at 120 BPM for %1 s with nothing else on "
               "the window, after its first 2 s (processor time of every thread of this program "
               "/ wall time):\n"_s.arg(share_seconds);
        out.flush();
        for (const Output output : outputs()) {
            const QString load = load_average();
            const std::optional<double> share = running_share(output, share_seconds);
            out << u"  %1 %2   (load average before %3, after %4)\n"_s.arg(output_name(output), -7)
                       .arg(share ? u"%1 %"_s.arg(*share * 100, 5, 'f', 2) : u"no stream"_s)
                       .arg(load, load_average());
            out.flush();
        }
        out << u"\n"_s;
    }

    QProcess busy;
    // The loop dies with the benchmark, even when that is stopped by a signal: a loop left behind
    // would spoil every figure taken after it.
    busy.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    busy.start(u"sh"_s, {u"-c"_s, u"while :; do :; done"_s});
    busy.waitForStarted();

    out << u"%1 beats per run; a busy loop occupies another core; load average at the start %2.\n"
           "Deviation of each beat-to-beat interval from its nominal one, in ms: median p99 max; "
           "drift = time of all beats minus their nominal time.\n"
           "heard: clicks found in the sound server's output (max and drift also in samples), "
           "through each output side by side, with its share of one core while it ran; "
           "lamp = how far each lamp lit from its click (median, p99, max of the distance; "
           "signed median, positive when the lamp lit after its click).\n"
           "timer: click calls stamped on a monotonic clock, precise and coarse beat timer.\n\n"_s
               .arg(beats)
               .arg(load_average());
    out.flush();

    const QList<Case> cases = {
        {70, u"Zweivierteltakt"_s, std::nullopt},
        {150, u"Zweivierteltakt"_s, std::nullopt},
        {240, u"Zweivierteltakt"_s, std::nullopt},
        {240, u"Dreiachteltakt"_s, std::nullopt},
        {70, u"Zweivierteltakt"_s, metronome::TempoTrainer{true, 2, 2, 90}},
    };
    const auto row = [](const Figures& f) {
        return u"%1 %2 %3 %4"_s.arg(f.median, 6, 'f', 2)
            .arg(f.p99, 6, 'f', 2)
            .arg(f.max, 6, 'f', 2)
            .arg(f.drift, 8, 'f', 2);
    };
    for (const Case& c : cases) {
        out << u"%1 (load %2)\n"_s.arg(c.name(), load_average());
        for (const Output output : have_server ? outputs() : QList<Output>()) {
            const Heard heard = heard_run(server, c, beats, output);
            const QString name = output_name(output);
            if (heard.clicks == 0) {
                out << u"  heard %1 no stream could be opened\n"_s.arg(name, -7);
            } else {
                out << u"  heard %1 %2   | %3 clicks, %4 lamps, max %5 samples (interval %7), drift %6 samples, %8 % of a core\n"_s
                           .arg(name, -7)
                           .arg(row(heard.ms))
                           .arg(heard.clicks)
                           .arg(heard.lamps)
                           .arg(heard.max_samples, 0, 'f', 1)
                           .arg(heard.drift_samples, 0, 'f', 1)
                           .arg(heard.worst)
                           .arg(heard.share * 100, 0, 'f', 2);
                out << u"  lamp  %1 %2\n"_s.arg(name, -7).arg(row(heard.lamp_offset));
            }
        }
        out << u"  precise:      %1\n"_s.arg(row(timer_run(c, Qt::PreciseTimer, beats)));
        out << u"  coarse:       %1\n"_s.arg(row(timer_run(c, Qt::CoarseTimer, beats)));
        out.flush();
    }

    busy.kill();
    busy.waitForFinished();
    server.stop();
    return 0;
}
