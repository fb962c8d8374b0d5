// SPDX-License-Identifier: GPL-3.0-or-later
// A recording placed on the click's clock, heard through a real sound server: the metronome
// plays into a private PulseAudio server, a record stream takes in that sink's monitor, and every
// click must be found in the recording exactly where its beat lies.
#include "app/practice/metronome_widget.h"
#include "audio/metronome_sound_player.h"
#include "audio/pulse_recorder.h"
#include "audio/recording_file.h"
#include "audio/recording_session.h"
#include "audio/rhythm_analysis.h"
#include "core/metronome.h"
#include "private_sound_server.h"
#include "test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

constexpr int RATE = MetronomeSoundPlayer::SAMPLE_RATE;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const metronome::NamedRhythm& named_rhythm(const QString& name) {
    return *std::find_if(metronome::METRONOME_RHYTHMS.begin(), metronome::METRONOME_RHYTHMS.end(),
                         [&](const metronome::NamedRhythm& entry) { return entry.name == name; });
}

void run_for(int milliseconds) {
    QEventLoop running;
    QTimer::singleShot(milliseconds, &running, &QEventLoop::quit);
    running.exec();
}

} // namespace

class TestRecordingSound : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        testing::run_ahead_of_ordinary_work();
        if (const auto why = m_server.start())
            QFAIL(qPrintable(*why));
    }

    void cleanupTestCase() { m_server.stop(); }

    void every_click_lies_on_its_beat_data() { tempos(); }

    void every_click_lies_on_its_beat() {
        QFETCH(int, bpm);
        QFETCH(QString, rhythm);
        QFETCH(bool, trainer);
        QFETCH(int, seconds);
        std::unique_ptr<PulseRecorder> recorder = PulseRecorder::open(RATE);
        QVERIFY(recorder);
        std::vector<qint16> recording;
        std::vector<double> clock_offsets;
        std::vector<qint64> beat_frames;
        MetronomeSoundPlayer player;
        connect(&player, &MetronomeSoundPlayer::beat_rendered, this,
                [&](const metronome::Beat& beat) { beat_frames.push_back(beat.frame); });
        const auto named = std::find_if(
            metronome::METRONOME_RHYTHMS.begin(), metronome::METRONOME_RHYTHMS.end(),
            [&](const metronome::NamedRhythm& entry) { return entry.name == rhythm; });
        QVERIFY(player.start(metronome::BeatSequence(
            RATE, 0, bpm, named->rhythm,
            {.on = trainer, .step = 10, .every_bars = 1, .limit = 200})));

        // Where the recording stands against the click stream, read again and again while both run.
        QTimer sampling;
        connect(&sampling, &QTimer::timeout, this, [&] {
            recorder->ask_time();
            const std::vector<qint16> arrived = recorder->take();
            recording.insert(recording.end(), arrived.begin(), arrived.end());
            const std::optional<qint64> heard = player.heard_frame();
            const std::optional<qint64> captured = recorder->captured_frame();
            if (heard && captured && *heard > 0)
                clock_offsets.push_back(double(*captured - *heard));
        });
        sampling.start(20);
        QEventLoop running;
        QTimer::singleShot(seconds * 1000, &running, &QEventLoop::quit);
        running.exec();
        // Beats written ahead but stopped before they sounded are not in the recording.
        const qint64 last_heard = player.heard_frame().value_or(0);
        player.stop();
        QTest::qWait(300);
        sampling.stop();
        const std::vector<qint16> rest = recorder->take();
        recording.insert(recording.end(), rest.begin(), rest.end());
        QVERIFY(!recorder->failed());
        QVERIFY(clock_offsets.size() > 20);

        // The server tells where its source stands as of the last piece it handed over, which
        // runs up to a piece ahead until the next one: the low readings are the true ones.
        std::sort(clock_offsets.begin(), clock_offsets.end());
        const double offset = clock_offsets[clock_offsets.size() / 10];
        std::vector<float> levels(recording.size());
        std::transform(recording.begin(), recording.end(), levels.begin(),
                       [](qint16 sample) { return sample / 32768.0F; });
        const std::vector<qint64> onsets = rhythm::detect_onsets(levels, RATE);

        std::vector<double> deviations;
        int missed = 0;
        for (const qint64 beat : beat_frames) {
            const double expected = double(beat) + offset;
            // The last click may have been cut short by the stop.
            if (expected < 0.1 * RATE || beat > last_heard - RATE / 20)
                continue;
            const auto nearest = std::min_element(onsets.begin(), onsets.end(),
                                                  [&](qint64 a, qint64 b) {
                                                      return std::abs(a - expected) <
                                                             std::abs(b - expected);
                                                  });
            const double deviation =
                nearest == onsets.end() ? 1e9 : (double(*nearest) - expected) * 1000.0 / RATE;
            if (std::abs(deviation) > 3.0)
                ++missed;
            deviations.push_back(std::abs(deviation));


        }
        QVERIFY(deviations.size() >= size_t(seconds * bpm / 60 - 3));
        std::sort(deviations.begin(), deviations.end());
        const double worst = deviations.back();
        QVERIFY2(missed == 0 && median(deviations) <= 1.0,
                 qPrintable(u"%1 of %2 clicks off by more than 3 ms; median %3 ms, worst %4 ms"_s
                                .arg(missed)
                                .arg(deviations.size())
                                .arg(median(deviations))
                                .arg(worst)));
        // No onset of its own in the silence between the clicks.
        QVERIFY2(onsets.size() <= beat_frames.size() + 1,
                 qPrintable(u"%1 onsets for %2 clicks"_s.arg(onsets.size()).arg(beat_frames.size())));
    }

    // The program's own path: a session started with the metronome counts one bar in, writes a
    // FLAC file whose beat grid must put every recorded click on its beat.
    void a_recording_carries_its_beats_data() { tempos(); }

    void a_recording_carries_its_beats() {
        QFETCH(int, bpm);
        QFETCH(QString, rhythm);
        QFETCH(bool, trainer);
        QFETCH(int, seconds);
        const metronome::NamedRhythm& named = named_rhythm(rhythm);
        QTemporaryDir folder;
        MetronomeSoundPlayer player;
        std::unique_ptr<recording::RecordingSession> session =
            recording::RecordingSession::open(player, {.folder = folder.path(),
                                                       .song_id = std::nullopt,
                                                       .rhythm = named.rhythm,
                                                       .rhythm_name = rhythm,
                                                       .count_in_until = 0});
        QVERIFY(session);
        QVERIFY(player.start(
            metronome::BeatSequence(RATE, 0, bpm, named.rhythm,
                                    {.on = trainer, .step = 10, .every_bars = 1, .limit = 200})));
        run_for(seconds * 1000);
        std::unique_ptr<recording::RecordingWriter> writer = session->end();
        player.stop();
        QVERIFY(writer);
        const QString path = folder.filePath(u"take.flac"_s);
        writer->finish(path);

        const std::optional<recording::RecordingInfo> info = recording::read_grid(path);
        QVERIFY(info);
        const std::vector<float> samples = recording::read_samples(path);
        const qint64 lead =
            qint64(metronome::interval_milliseconds(bpm, named.rhythm.beat_ratio)) * RATE / 1000;
        // One bar counted in, then one beat of lead-in before the first recorded bar line.
        QVERIFY(!info->beats.empty());
        QCOMPARE(info->beats.front(), (rhythm::GridPoint{.frame = lead, .bar_start = true}));
        // The trainer raised the tempo as the recorded bar began.
        QCOMPARE(info->bpm, trainer ? bpm + 10 : bpm);
        QCOMPARE(info->rhythm, rhythm);
        QCOMPARE(!info->tempo_changes.empty(), trainer);

        const std::vector<qint64> onsets = rhythm::detect_onsets(samples, RATE);
        std::vector<double> deviations;
        for (const rhythm::GridPoint& beat : info->beats) {
            // The last click may have been cut short by the stop.
            if (beat.frame > qint64(samples.size()) - RATE / 20)
                continue;
            const auto nearest =
                std::min_element(onsets.begin(), onsets.end(), [&](qint64 a, qint64 b) {
                    return std::abs(a - beat.frame) < std::abs(b - beat.frame);
                });
            QVERIFY(nearest != onsets.end());
            deviations.push_back(double(*nearest - beat.frame) * 1000.0 / RATE);
        }
        QVERIFY(deviations.size() >= size_t((seconds - 2) * bpm / 60));
        std::vector<double> sizes(deviations.size());
        std::transform(deviations.begin(), deviations.end(), sizes.begin(),
                       [](double deviation) { return std::abs(deviation); });
        const double worst = *std::max_element(sizes.begin(), sizes.end());
        qInfo("%zu beats: median %.2f ms, worst %.2f ms", sizes.size(), median(sizes), worst);
        QVERIFY2(worst <= 3.0 && median(sizes) <= 1.0,
                 qPrintable(u"median %1 ms, worst %2 ms over %3 beats"_s.arg(median(sizes))
                                .arg(worst)
                                .arg(sizes.size())));
    }

    // The card's button: the metronome starts with it, the running time shows, and stopping the
    // metronome ends the recording and hands it on.
    void the_card_records_until_the_metronome_stops() {
        QTemporaryDir folder;
        MetronomeWidget card;
        card.set_recordings_folder(folder.path());
        card.set_song_in_view([] { return std::optional<qint64>(7); });
        QTRY_VERIFY(card.record_button()->isEnabled());
        card.tempo_box()->setValue(150);
        QSignalSpy finished(&card, &MetronomeWidget::recording_finished);
        card.record_button()->click();
        QVERIFY(card.is_running() && card.is_streaming());
        QVERIFY(card.is_recording());
        run_for(3000);
        QVERIFY2(card.record_button()->text().startsWith(u"Aufnahme beenden 0:0"_s),
                 qPrintable(card.record_button()->text()));
        QVERIFY(card.record_button()->text() != u"Aufnahme beenden 0:00"_s);
        card.start_button()->click();
        QVERIFY(!card.is_running() && !card.is_recording());
        QCOMPARE(card.record_button()->text(), MetronomeWidget::RECORD_TEXT);
        QCOMPARE(finished.size(), 1);
        const auto writer =
            finished.first().first().value<std::shared_ptr<recording::RecordingWriter>>();
        QCOMPARE(writer->info().song_id, std::optional<qint64>(7));
        QCOMPARE(writer->info().bpm, 150);
        // Three seconds less a bar counted in and a beat of lead-in.
        QVERIFY2(writer->frames() > RATE && writer->frames() < 3 * RATE,
                 qPrintable(QString::number(writer->frames())));
        writer->discard();
        QVERIFY(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // Ended while the bar is counted in: nothing was recorded, and the card says so.
    void a_recording_shorter_than_a_bar_is_dropped() {
        QTemporaryDir folder;
        MetronomeWidget card;
        card.set_recordings_folder(folder.path());
        QTRY_VERIFY(card.record_button()->isEnabled());
        QSignalSpy finished(&card, &MetronomeWidget::recording_finished);
        card.record_button()->click();
        run_for(400);
        card.record_button()->click();
        QVERIFY(!card.is_recording());
        // The metronome started for the recording stops with it.
        QVERIFY(!card.is_running());
        QCOMPARE(finished.size(), 0);
        QVERIFY(card.recording_note_label()->isVisibleTo(&card));
        QCOMPARE(card.recording_note_label()->text(), MetronomeWidget::TOO_SHORT_TEXT);
        QVERIFY(
            QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

private:
    void tempos() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("rhythm");
        QTest::addColumn<bool>("trainer");
        QTest::addColumn<int>("seconds");
        QTest::addRow("70 BPM") << 70 << u"Zweivierteltakt"_s << false << 8;
        QTest::addRow("150 BPM") << 150 << u"Dreivierteltakt"_s << false << 6;
        QTest::addRow("240 BPM") << 240 << u"Zweivierteltakt"_s << false << 5;
        QTest::addRow("trainer from 120 BPM") << 120 << u"Zweivierteltakt"_s << true << 8;
    }

    testing::PrivateSoundServer m_server;
};

QTEST_MAIN(TestRecordingSound)
#include "test_recording_sound.moc"
