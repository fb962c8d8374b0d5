// How evenly the metronome keeps time: the real card runs offscreen with a player that stamps
// every click on a monotonic clock, while a busy shell loop keeps another core occupied. Each
// run is made with the card's beat timer and, beside it, with Qt's default coarse timer.
//
//   bench_metronome [beats]      (default 200 beats per run)
#include "app/metronome_widget.h"
#include "core/metronome.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QProcess>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

using Clock = std::chrono::steady_clock;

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

struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double drift = 0;
};

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

Figures run(int bpm, const QString& rhythm, Qt::TimerType type, int beats) {
    RecordingPlayer player;
    MetronomeWidget card(nullptr, &player);
    card.set_timer_type(type);
    card.tempo_box()->setValue(bpm);
    card.rhythm_chooser()->setCurrentText(rhythm);
    const int nominal = card.beat_interval();

    QEventLoop loop;
    player.loop = &loop;
    // 200 beats are 200 intervals after the first click.
    player.wanted = beats + 1;
    QTimer::singleShot(nominal * (beats + 20), &loop, &QEventLoop::quit);
    card.toggle();
    loop.exec();
    card.toggle();

    std::vector<double> deviations;
    for (size_t i = 1; i < player.stamps.size(); ++i) {
        const double interval =
            std::chrono::duration<double, std::milli>(player.stamps[i] - player.stamps[i - 1])
                .count();
        deviations.push_back(std::abs(interval - nominal));
    }
    const double total =
        std::chrono::duration<double, std::milli>(player.stamps.back() - player.stamps.front())
            .count();
    return {.median = quantile(deviations, 0.5),
            .p99 = quantile(deviations, 0.99),
            .max = *std::max_element(deviations.begin(), deviations.end()),
            .drift = total - double(nominal) * double(deviations.size())};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testing::use_private_settings();
    const int beats = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;

    QProcess busy;
    busy.start(u"sh"_s, {u"-c"_s, u"while :; do :; done"_s});
    busy.waitForStarted();

    QTextStream out(stdout);
    out << u"%1 beats per run; a busy loop occupies another core. Deviation of each beat-to-beat "
           "interval from the nominal one, in ms; drift = time of all beats minus their nominal "
           "time.\n\n"_s.arg(beats);
    out << u"%1 %2 | %3 | %4\n"_s.arg(u"run"_s, -28)
               .arg(u"nominal"_s, 7)
               .arg(u"precise: median   p99   max  drift"_s, 34)
               .arg(u"coarse: median   p99   max  drift"_s);
    struct Case {
        int bpm;
        QString rhythm;
    };
    const QList<Case> cases = {{70, u"Zweivierteltakt"_s},
                               {150, u"Zweivierteltakt"_s},
                               {240, u"Zweivierteltakt"_s},
                               {240, u"Dreiachteltakt"_s}};
    for (const Case& c : cases) {
        const Figures precise = run(c.bpm, c.rhythm, Qt::PreciseTimer, beats);
        const Figures coarse = run(c.bpm, c.rhythm, Qt::CoarseTimer, beats);
        const auto figures = [](const Figures& f) {
            return u"%1 %2 %3 %4"_s.arg(f.median, 14, 'f', 2)
                .arg(f.p99, 5, 'f', 2)
                .arg(f.max, 5, 'f', 2)
                .arg(f.drift, 6, 'f', 1);
        };
        out << u"%1 %2 | %3 | %4\n"_s.arg(u"%1 BPM %2"_s.arg(c.bpm).arg(c.rhythm), -28)
                   .arg(u"%1 ms"_s.arg(metronome::interval_milliseconds(
                            c.bpm, metronome::rhythm(c.rhythm).beat_ratio)),
                        7)
                   .arg(figures(precise), 34)
                   .arg(figures(coarse));
        out.flush();
    }

    busy.kill();
    busy.waitForFinished();
    return 0;
}
