// SPDX-License-Identifier: GPL-3.0-or-later
// The real metronome card heard through a real sound server: a private PulseAudio server plays
// into a FIFO in real time, and the clicks are found in what it played.
#include "app/practice/metronome_widget.h"
#include "audio/metronome_sound_player.h"
#include "clicks.h"
#include "core/metronome.h"
#include "private_sound_server.h"
#include "test_support.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

Q_DECLARE_METATYPE(taktstube::MetronomeSoundPlayer::Output)

namespace {

// Qt's output: its processed time averages the sink's latency over its last ten reports and
// never steps back, so its lamps light 8–10 ms off their clicks (median), on either side, and now
// and then near 30 ms: within two frames of a 60 Hz screen.
constexpr double QT_MEDIAN_LAMP = 20.0;
constexpr double QT_P90_LAMP = 35.0;
// The server's own stream: the lamps follow the frame the server says it plays, to half a
// millisecond. What the tests take as heard is when a block arrives from the pipe sink, which
// writes its 30 and 40 ms blocks on one of two phases 10 ms apart; in some runs a tenth of the
// clicks thus seem to play 10 ms early, while the server's clock stays steady.
constexpr double SERVER_MEDIAN_LAMP = 2.0;
constexpr double SERVER_P90_LAMP = 15.0;

} // namespace

class TestMetronomeSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        testing::run_ahead_of_ordinary_work();
        if (const auto why = m_server.start())
            QFAIL(qPrintable(*why));
    }

    void cleanupTestCase() { m_server.stop(); }

    void cleanup() { MetronomeSoundPlayer::set_output(MetronomeSoundPlayer::Output::Automatic); }

    // Each output the build has, with how far its lamps may lie from their clicks (median and
    // 90th percentile, ms). The server's own stream reports the frame it plays; Qt's output
    // reports a smoothed processed time (see QT_MEDIAN_LAMP).
    void every_beat_is_heard_on_the_sample_data() {
        QTest::addColumn<MetronomeSoundPlayer::Output>("output");
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("rhythm");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<double>("median_lamp");
        QTest::addColumn<double>("p90_lamp");
        struct Output {
            const char* name;
            MetronomeSoundPlayer::Output output;
            double median_lamp;
            double p90_lamp;
        };
        QList<Output> outputs;
        if (MetronomeSoundPlayer::can_use_sound_server())
            outputs.append({"sound server", MetronomeSoundPlayer::Output::SoundServer,
                            SERVER_MEDIAN_LAMP, SERVER_P90_LAMP});
        outputs.append({"Qt", MetronomeSoundPlayer::Output::Qt, QT_MEDIAN_LAMP, QT_P90_LAMP});
        for (const Output& output : std::as_const(outputs)) {
            QTest::addRow("%s, 120 BPM in two-four, 20 s", output.name)
                << output.output << 120 << u"Zweivierteltakt"_s << 20 << output.median_lamp
                << output.p90_lamp;
            QTest::addRow("%s, 240 BPM in three-eight, 10 s", output.name)
                << output.output << 240 << u"Dreiachteltakt"_s << 10 << output.median_lamp
                << output.p90_lamp;
        }
    }
    void every_beat_is_heard_on_the_sample() {
        QFETCH(MetronomeSoundPlayer::Output, output);
        QFETCH(int, bpm);
        QFETCH(QString, rhythm);
        QFETCH(int, seconds);
        QFETCH(double, median_lamp);
        QFETCH(double, p90_lamp);
        QVERIFY(m_server.is_running());
        MetronomeSoundPlayer::set_output(output);
        const qint64 start = m_server.frames();
        MetronomeWidget card;
        card.tempo_box()->setValue(bpm);
        card.rhythm_chooser()->setCurrentText(rhythm);
        const int interval = card.beat_interval();
        const int beats_per_bar = card.current_rhythm().beats_per_bar();
        std::vector<testing::PrivateSoundServer::Clock::time_point> lamps;
        connect(&card, &MetronomeWidget::beat_shown, this,
                [&lamps] { lamps.push_back(testing::PrivateSoundServer::Clock::now()); });

        // Timed from before the start, which opens the stream: the first beat sounds as it opens.
        QElapsedTimer running;
        running.start();
        card.toggle();
        QVERIFY(card.is_streaming());
        QVERIFY(card.no_device_label()->isHidden());
        // A real event loop: QTest::qWait sleeps between its rounds, which would make lamps late.
        QEventLoop running_loop;
        QTimer::singleShot(seconds * 1000, &running_loop, &QEventLoop::quit);
        running_loop.exec();
        card.toggle();
        const qint64 ran = running.elapsed();
        QVERIFY(!card.is_running());
        // What was played last is still on its way through the pipe.
        QTest::qWait(300);
        const std::vector<testing::ClickOnset> clicks =
            testing::find_clicks(m_server.samples_since(start));

        // The first beat sounds at once, the last one may just have been cut off by the stop.
        const qint64 expected = ran / interval + 1;
        QVERIFY2(
            qint64(clicks.size()) >= expected - 1 && qint64(clicks.size()) <= expected,
            qPrintable(u"%1 clicks heard, %2 beats expected"_s.arg(clicks.size()).arg(expected)));
        QVERIFY(std::abs(qsizetype(lamps.size()) - qsizetype(clicks.size())) <= 1);
        // Each lamp lights as its click is played, not when it is written ahead.
        std::vector<double> lamp_offsets;
        // Positive where the lamp lit after its click.
        std::vector<double> lamp_lags;
        for (size_t i = 0; i < std::min(lamps.size(), clicks.size()); ++i) {
            if (const auto played = m_server.played_at(start + clicks[i].frame)) {
                lamp_lags.push_back(
                    std::chrono::duration<double, std::milli>(lamps[i] - *played).count());
                lamp_offsets.push_back(std::abs(lamp_lags.back()));
            }
        }
        QVERIFY(lamp_offsets.size() + 2 >= clicks.size());
        std::sort(lamp_offsets.begin(), lamp_offsets.end());
        std::sort(lamp_lags.begin(), lamp_lags.end());
        const double median = lamp_offsets[lamp_offsets.size() / 2];
        // A busy machine may hold the odd lamp back; the window never draws faster anyway.
        const double p90 = lamp_offsets[lamp_offsets.size() * 9 / 10];
        QVERIFY2(median <= median_lamp && p90 <= p90_lamp,
                 qPrintable(u"lamps off their clicks by %1 ms (median), %2 ms (90th percentile), "
                            "%3 ms at most; the median lamp lit %4 ms after its click"_s.arg(median)
                                .arg(p90)
                                .arg(lamp_offsets.back())
                                .arg(lamp_lags[lamp_lags.size() / 2])));

        const testing::ClickSpacing spacing =
            testing::measure_spacing(clicks, std::vector<int>(clicks.size() - 1, interval));
        const auto worst = std::max_element(spacing.deviations.cbegin(), spacing.deviations.cend());
        QVERIFY2(spacing.max_deviation <= 1.0,
                 qPrintable(u"beat %1 of %2 lies %3 samples off"_s
                                .arg(worst - spacing.deviations.cbegin() + 1)
                                .arg(clicks.size())
                                .arg(spacing.max_deviation)));
        QVERIFY2(std::abs(spacing.drift) <= 1.0,
                 qPrintable(u"drift of %1 samples"_s.arg(spacing.drift)));

        int softest_accent = INT_MAX;
        int loudest_beat = 0;
        for (size_t i = 0; i < clicks.size(); ++i) {
            if (i % size_t(beats_per_bar) == 0)
                softest_accent = std::min(softest_accent, clicks[i].peak);
            else
                loudest_beat = std::max(loudest_beat, clicks[i].peak);
        }
        QVERIFY2(softest_accent > loudest_beat * 3 / 2,
                 qPrintable(u"accent %1, beat %2"_s.arg(softest_accent).arg(loudest_beat)));
    }

    void without_a_sound_server_the_lamps_go_on_silently() {
        // Qt's audio output keeps the server it found when it first looked, so only a stream of
        // the program's own learns that there is none.
        if (!MetronomeSoundPlayer::can_use_sound_server())
            QSKIP("built without the sound server's client library");
        MetronomeSoundPlayer::set_output(MetronomeSoundPlayer::Output::SoundServer);
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });
        const QTemporaryDir nowhere;
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(nowhere.filePath(u"none"_s)));
        MetronomeWidget card;
        card.tempo_box()->setValue(240);
        QElapsedTimer asked;
        asked.start();
        card.toggle();
        QVERIFY(asked.elapsed() < 1000);
        QVERIFY(card.is_running());
        QVERIFY(!card.is_streaming());
        QVERIFY(card.no_device_label()->isVisibleTo(&card));
        QSignalSpy lamps(&card, &MetronomeWidget::beat_shown);
        QTRY_VERIFY_WITH_TIMEOUT(lamps.count() >= 3, 2000);
        card.toggle();
        QVERIFY(!card.is_running());
    }

    // Last, since it takes the server away.
    void when_the_server_goes_away_the_lamps_go_on_silently() {
        if (!MetronomeSoundPlayer::can_use_sound_server())
            QSKIP("built without the sound server's client library");
        MetronomeSoundPlayer::set_output(MetronomeSoundPlayer::Output::SoundServer);
        MetronomeWidget card;
        card.tempo_box()->setValue(240);
        card.toggle();
        QVERIFY(card.is_streaming());
        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!card.is_streaming(), 3000);
        QVERIFY(card.is_running());
        QVERIFY(card.no_device_label()->isVisibleTo(&card));
        QSignalSpy lamps(&card, &MetronomeWidget::beat_shown);
        QTRY_VERIFY_WITH_TIMEOUT(lamps.count() >= 3, 2000);
        card.toggle();
        QVERIFY(!card.is_running());
    }

private:
    testing::PrivateSoundServer m_server;
};

QTEST_MAIN(TestMetronomeSound)
#include "test_metronome_sound.moc"
