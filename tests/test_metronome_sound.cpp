// The real metronome card heard through a real sound server: a private PulseAudio server plays
// into a FIFO in real time, and the clicks are found in what it played.
#include "app/metronome_widget.h"
#include "core/metronome.h"
#include "sound_server.h"
#include "test_support.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

class TestMetronomeSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        testing::run_ahead_of_ordinary_work();
        QString why;
        QVERIFY2(m_server.start(&why), qPrintable(why));
    }

    void cleanupTestCase() { m_server.stop(); }

    void every_beat_is_heard_on_the_sample_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("rhythm");
        QTest::addColumn<int>("seconds");
        QTest::addRow("120 BPM in two-four, 20 s") << 120 << u"Zweivierteltakt"_s << 20;
        QTest::addRow("240 BPM in three-eight, 10 s") << 240 << u"Dreiachteltakt"_s << 10;
    }
    void every_beat_is_heard_on_the_sample() {
        QFETCH(int, bpm);
        QFETCH(QString, rhythm);
        QFETCH(int, seconds);
        testing::FifoRecorder recorder(m_server.fifo_path());
        QVERIFY(recorder.opened());
        MetronomeWidget card;
        card.tempo_box()->setValue(bpm);
        card.rhythm_chooser()->setCurrentText(rhythm);
        const int interval = card.beat_interval();
        const int beats_per_bar = card.current_rhythm().beats_per_bar();
        QSignalSpy lamps(&card, &MetronomeWidget::beat_shown);

        QElapsedTimer running;
        card.toggle();
        running.start();
        QVERIFY(card.is_streaming());
        QVERIFY(card.no_device_label()->isHidden());
        QTest::qWait(seconds * 1000);
        card.toggle();
        const qint64 ran = running.elapsed();
        QVERIFY(!card.is_running());
        // What was played last is still on its way through the pipe.
        QTest::qWait(300);
        const std::vector<testing::ClickOnset> clicks = testing::find_clicks(recorder.finish());

        // The first beat sounds at once, the last one may just have been cut off by the stop.
        const qint64 expected = ran / interval + 1;
        QVERIFY2(
            qint64(clicks.size()) >= expected - 1 && qint64(clicks.size()) <= expected,
            qPrintable(u"%1 clicks heard, %2 beats expected"_s.arg(clicks.size()).arg(expected)));
        QVERIFY(std::abs(lamps.count() - qsizetype(clicks.size())) <= 1);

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

private:
    testing::PrivateSoundServer m_server;
};

QTEST_MAIN(TestMetronomeSound)
#include "test_metronome_sound.moc"
