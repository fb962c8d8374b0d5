// SPDX-License-Identifier: GPL-3.0-or-later
// Whether recording against the click disturbs the click: the metronome card plays into a private
// sound server, once alone (the floor) and once while it records that server's output, and the
// clicks heard are timed against their beats. Prints the spacing deviations and the processor
// time of each run.
//
//     bench_recording [seconds]
#include "app/practice/metronome_widget.h"
#include "audio/recording_file.h"
#include "clicks.h"
#include "collection.h"
#include "private_sound_server.h"
#include "test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Plays the metronome card twice for the same length, without and then with recording, and
// compares how evenly the clicks were heard. Each run builds a fresh card, notes the server's
// frame count, keeps the event loop turning, then searches the samples played since that frame for
// clicks. Both runs share one server, so that frame mark is what keeps the second from counting
// the first one's clicks. The percentages and the closing ratio are worked out from the two
// results while printing.
constexpr int BPM = 120;
// One beat at BPM: 60,000 / 120 = 500. Change both together, and the 500 ms in the printed
// heading.
constexpr int INTERVAL_MS = 500;

struct Run {
    size_t clicks = 0;
    double median_ms = 0;
    double p99_ms = 0;
    double max_ms = 0;
    double processor_seconds = 0;
    qint64 recorded_frames = 0;
};

// Counts the processor time of all threads in the process, so only the difference of two readings
// means anything, and it can exceed the time on the clock.
double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Turns an event loop instead of sleeping, so the card's timers and signals are still served while
// time passes.
void run_for(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

Run run(const testing::PrivateSoundServer& server, bool recording, int seconds) {
    QTemporaryDir folder;
    MetronomeWidget card;
    // The folder is declared before the card, so it is removed only after the card is gone.
    card.set_recordings_folder(folder.path());
    card.tempo_box()->setValue(BPM);
    std::shared_ptr<recording::RecordingWriter> taken;
    QObject::connect(
        &card, &MetronomeWidget::recording_finished,
        [&taken](const std::shared_ptr<recording::RecordingWriter>& writer) { taken = writer; });
    // The card asks the server for a microphone as it is built.
    run_for(500);
    const qint64 start = server.frames();
    const double before = processor_seconds();
    if (recording)
        card.record_button()->click();
    else
        card.toggle();
    run_for(seconds * 1000);
    card.toggle();
    Run result;
    // Read before the wait below, so the idle tail adds nothing to the figure.
    result.processor_seconds = processor_seconds() - before;
    // Leaves time for the last clicks to reach the sink and for the finished recording to be
    // announced.
    run_for(300);
    if (taken) {
        result.recorded_frames = taken->frames();
        taken->discard();
    }
    const std::vector<testing::ClickOnset> clicks =
        testing::find_clicks(server.samples_since(start));
    result.clicks = clicks.size();
    // Fewer than two spacings give no useful spread; the click count is kept and the figures stay
    // 0.
    if (clicks.size() < 3)
        return result;
    // Clicks have one gap fewer than their number: 120 clicks make 119 intervals of 500 ms.
    const testing::ClickSpacing spacing =
        testing::measure_spacing(clicks, std::vector<int>(clicks.size() - 1, INTERVAL_MS));
    std::vector<double> sizes;
    // Deviations come in samples, and early counts like late. At 48,000 samples a second, -48
    // would become 1 ms.
    for (const double deviation : spacing.deviations)
        sizes.push_back(std::abs(deviation) * 1000.0 / testing::PrivateSoundServer::SAMPLE_RATE);
    std::sort(sizes.begin(), sizes.end());
    result.median_ms = sizes[sizes.size() / 2];
    // With 119 sizes the index is 117, the second largest. Up to 100 sizes it is the last one, so
    // in short runs p99 equals the maximum.
    result.p99_ms = sizes[std::min(sizes.size() - 1, size_t(double(sizes.size()) * 0.99))];
    result.max_ms = sizes.back();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, which picks its platform then; a value set by the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::use_private_settings();
    // As a desktop's sound does: the figures are the program's, not an overloaded machine's.
    testing::run_ahead_of_ordinary_work();
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    QTextStream out(stdout);
    testing::PrivateSoundServer server;
    if (const std::optional<QString> why = server.start()) {
        out << u"No private sound server: %1\n"_s.arg(*why);
        return 1;
    }
    out << u"%1 s at %2 BPM, Zweivierteltakt; %3.\n"
           "Deviation of each click-to-click spacing heard from 500 ms, in ms: median p99 max; "
           "processor time of the whole program during the run.\n"_s.arg(seconds)
               .arg(BPM)
               .arg(bench::load_average());
    const Run alone = run(server, false, seconds);
    const Run recording = run(server, true, seconds);
    const auto line = [&](const QString& name, const Run& r) {
        out << u"%1 %2 clicks  %3 %4 %5 ms  processor %6 s (%7 % of a core)"_s.arg(name, -10)
                   .arg(r.clicks, 4)
                   .arg(r.median_ms, 6, 'f', 3)
                   .arg(r.p99_ms, 6, 'f', 3)
                   .arg(r.max_ms, 6, 'f', 3)
                   .arg(r.processor_seconds, 0, 'f', 2)
                   .arg(100.0 * r.processor_seconds / seconds, 0, 'f', 1);
        // Stays 0 in the run without recording, whose line then ends after the processor time.
        if (r.recorded_frames > 0)
            out << u"  recorded %1 s"_s.arg(
                double(r.recorded_frames) / testing::PrivateSoundServer::SAMPLE_RATE, 0, 'f', 1);
        out << '\n';
    };
    line(u"alone"_s, alone);
    line(u"recording"_s, recording);
    // Both are often exactly 0, every click at its sample.
    const QString ratio = alone.p99_ms > 0
                              ? QString::number(recording.p99_ms / alone.p99_ms, 'f', 2)
                          : recording.p99_ms > 0 ? u"beyond a floor of 0"_s
                                                 : u"both 0"_s;
    out << u"p99 recording / alone: %1; at the end %2\n"_s.arg(ratio, bench::load_average());
    return 0;
}
