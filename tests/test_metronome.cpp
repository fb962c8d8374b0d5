// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/metronome_sound_player.h"
#include "core/metronome.h"
#include "core/repository.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::metronome;

// Checks the metronome without a sound device: the rhythm table, tempo arithmetic, tap tempo,
// refusals, embedded sounds and the frame positions of beats. Qt Test first runs a slot ending in
// _data to fill a table, then calls the slot of the same name once for each row, where QFETCH
// reads the columns by name. The test class has no fields and each slot builds the objects it
// needs, so no slot relies on another having run before it. The chain under test leads from a
// rhythm's beat ratio and the BPM to whole milliseconds, and from these to frames.
Q_DECLARE_METATYPE(std::function<void()>)

class TestMetronome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks the name list and the rhythm table with one index, so the two must keep the same
    // order. Every bar must have exactly one accent, on its first beat.
    void rhythms_in_table_order() {
        QCOMPARE(METRONOME_RHYTHM_NAMES, (QStringList{u"Zweivierteltakt"_s, u"Dreivierteltakt"_s,
                                                      u"Viervierteltakt"_s, u"Dreiachteltakt"_s}));
        QList<int> beats;
        for (qsizetype i = 0; i < METRONOME_RHYTHMS.size(); ++i) {
            QCOMPARE(METRONOME_RHYTHMS[i].name, METRONOME_RHYTHM_NAMES[i]);
            const Rhythm bar = rhythm(METRONOME_RHYTHM_NAMES[i]);
            QVERIFY(bar.accents.first());
            QCOMPARE(bar.accents.count(true), 1);
            beats.append(bar.beats_per_bar());
        }
        QCOMPARE(beats, (QList<int>{2, 3, 4, 3}));
        // Three-eight counts eighths, so a beat lasts half of what the BPM alone gives: at 240 BPM
        // 125 ms instead of 250.
        QCOMPARE(rhythm(u"Dreiachteltakt"_s).beat_ratio, 0.5);
        QCOMPARE(rhythm(u"Viervierteltakt"_s).beat_ratio, 1.0);
    }

    void rhythm_for_category_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("rhythm"); // empty: none of its own

        QTest::addRow("Polka") << u"Polka"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Walzer") << u"Walzer"_s << u"Dreivierteltakt"_s;
        QTest::addRow("Landler") << u"Landler"_s << u"Dreivierteltakt"_s;
        QTest::addRow("Boarischer") << u"Boarischer"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Marsch") << u"Marsch"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Modern") << u"Modern"_s << QString();
        QTest::addRow("Stimmung") << u"Stimmung"_s << QString();
        QTest::addRow("no category") << QString() << QString();
        // The lookup is case-sensitive: "walzer" finds no rhythm although "Walzer" does.
        QTest::addRow("other letter case") << u"walzer"_s << QString();
    }

    void rhythm_for_category() {
        QFETCH(QString, category);
        QFETCH(QString, rhythm);
        // The namespace is spelled out because this slot has the same name and would hide the
        // function. An empty rhythm in the row stands for an expected nullopt.
        QCOMPARE(metronome::rhythm_for_category(category),
                 rhythm.isEmpty() ? std::nullopt : std::optional<QString>(rhythm));
    }

    void interval_milliseconds_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<double>("beat_ratio");
        QTest::addColumn<int>("interval");

        QTest::addRow("70") << 70 << 1.0 << 857;
        QTest::addRow("90") << 90 << 1.0 << 667;
        QTest::addRow("150") << 150 << 1.0 << 400;
        QTest::addRow("240") << 240 << 1.0 << 250;
        QTest::addRow("30") << 30 << 1.0 << 2000;
        QTest::addRow("eighths at 70") << 70 << 0.5 << 429;
        QTest::addRow("eighths at 240") << 240 << 0.5 << 125;
        // 60000 / 192 is exactly 312.5 and goes down to the even 312. The next row's 187.5 goes up
        // to the even 188, so plain rounding up of halves would fail the first of the two.
        QTest::addRow("192, half to even") << 192 << 1.0 << 312;
        QTest::addRow("eighths at 160, half to even") << 160 << 0.5 << 188;
    }

    void interval_milliseconds() {
        QFETCH(int, bpm);
        QFETCH(double, beat_ratio);
        QTEST(metronome::interval_milliseconds(bpm, beat_ratio), "interval");
    }

    void tap_tempo_data() {
        QTest::addColumn<QList<qint64>>("taps");
        QTest::addColumn<QList<int>>("tempos"); // 0: no tempo yet
        QTest::newRow("steady 120") << QList<qint64>{0, 500, 1000, 1500}
                                    << QList<int>{0, 120, 120, 120};
        // The mean of the last four taps only: the first, slow interval drops out.
        QTest::newRow("last four") << QList<qint64>{0, 1000, 1500, 2000, 2500}
                                   << QList<int>{0, 60, 80, 90, 120};
        // The gap of 2500 ms discards the earlier taps, so the tap at 3000 counts as a first one
        // and gives no tempo. The 600 ms after it then give 100 BPM.
        QTest::newRow("pause begins anew") << QList<qint64>{0, 500, 3000, 3600}
                                           << QList<int>{0, 120, 0, 100};
        QTest::newRow("clamped fast") << QList<qint64>{0, 100} << QList<int>{0, 240};
        // 1990 ms is about 30 BPM, raised to the lower limit of 40. The gap is still short enough
        // not to count as a pause.
        QTest::newRow("clamped slow") << QList<qint64>{0, 1990} << QList<int>{0, 40};
        // A tap earlier than the one before it starts a new count: 500 becomes the first tap, and
        // 1000 then gives 120 BPM.
        QTest::newRow("clock running back") << QList<qint64>{1000, 500, 1000}
                                            << QList<int>{0, 0, 120};
    }

    void tap_tempo() {
        QFETCH(QList<qint64>, taps);
        QFETCH(QList<int>, tempos);
        // One tapper serves the whole row, since each result depends on the taps before it. A
        // missing tempo is turned into 0 to match the table.
        metronome::TapTempo tapper;
        for (qsizetype i = 0; i < taps.size(); ++i)
            QCOMPARE(tapper.tap(taps[i], 40, 240).value_or(0), tempos[i]);
    }

    void refusals_data() {
        QTest::addColumn<std::function<void()>>("call");
        QTest::addColumn<QString>("message");

        const QString no_bpm = u"BPM muss größer als null sein"_s;
        const QString no_share = u"Die Zählzeit muss größer als null sein"_s;
        QTest::addRow("zero bpm") << std::function<void()>([] {
            metronome::interval_milliseconds(0);
        }) << no_bpm;
        QTest::addRow("negative bpm")
            << std::function<void()>([] { metronome::interval_milliseconds(-60); }) << no_bpm;
        QTest::addRow("zero share")
            << std::function<void()>([] { metronome::interval_milliseconds(90, 0.0); }) << no_share;
        QTest::addRow("negative share")
            << std::function<void()>([] { metronome::interval_milliseconds(90, -0.5); })
            << no_share;
        // Every ordered comparison with NaN is false, so a check for "zero or less" alone would
        // let it pass.
        QTest::addRow("share not a number")
            << std::function<void()>([] { metronome::interval_milliseconds(90, std::nan("")); })
            << no_share;
        QTest::addRow("rhythm in lower case")
            << std::function<void()>([] { metronome::rhythm(u"dreivierteltakt"_s); })
            << u"Unbekannte Taktart: dreivierteltakt"_s;
        QTest::addRow("unknown sound") << std::function<void()>([] { sound_path(u"Trommel"_s); })
                                       << u"Unbekannter Metronomklang: Trommel"_s;
        QTest::addRow("sound in lower case")
            << std::function<void()>([] { sound_path(u"klick"_s); })
            << u"Unbekannter Metronomklang: klick"_s;
    }

    // Each row carries its call as a function, run here inside the try. Only InvalidArgument is
    // caught, and its message must match the row's text exactly; a call that returns normally
    // reaches QFAIL.
    void refusals() {
        QFETCH(std::function<void()>, call);
        try {
            call();
            QFAIL("no refusal");
        } catch (const InvalidArgument& error) {
            QTEST(error.message(), "message");
        }
    }

    void sounds_are_embedded() {
        QCOMPARE(METRONOME_SOUND_NAMES, (QStringList{u"Klick"_s, u"Holzblock"_s, u"Glocke"_s}));
        QCOMPARE(sound_path(u"Klick"_s), u":/sounds/click.wav"_s);
        for (const QString& name : METRONOME_SOUND_NAMES) {
            QFile file(sound_path(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            // A WAV file begins with these four bytes, so this shows that the resource has content
            // of the expected kind and not merely that its path opens.
            QCOMPARE(file.read(4), QByteArray("RIFF"));
        }
    }

    void player_keeps_its_sound_after_a_refusal() {
        MetronomeSoundPlayer player;
        QCOMPARE(player.current_sound(), u"Klick"_s);
        player.set_sound(u"Glocke"_s);
        QCOMPARE(player.current_sound(), u"Glocke"_s);
        // The unknown name must be refused before the player gives up its present sound, which is
        // why Glocke is still expected afterwards.
        QVERIFY_THROWS_EXCEPTION(InvalidArgument, player.set_sound(u"Trommel"_s));
        QCOMPARE(player.current_sound(), u"Glocke"_s);
        // Without a running stream a click sounds nowhere and harms nothing.
        player.play(true);
        QVERIFY(!player.is_running());
    }

    void sound_files_are_read_whole() {
        // Lengths and first samples as the asset generator writes them (60, 130 and 400 ms).
        QList<size_t> lengths;
        for (const QString& name : METRONOME_SOUND_NAMES) {
            const std::vector<float> samples =
                MetronomeSoundPlayer::read_sound_file(sound_path(name));
            lengths.append(samples.size());
            // The largest sample by magnitude may be negative, so the comparison uses absolute
            // values and the result is made positive once more.
            const float peak =
                std::abs(*std::max_element(samples.cbegin(), samples.cend(), [](float a, float b) {
                    return std::abs(a) < std::abs(b);
                }));
            // Written at -3 dBFS.
            QVERIFY(std::abs(peak - 23197.0f / 32768.0f) < 1e-4f);
        }
        // At 44100 frames a second, 60 ms make 2646 samples, 130 ms make 5733 and 400 ms make
        // 17640.
        QCOMPARE(lengths, (QList<size_t>{2646, 5733, 17640}));

        QTemporaryDir dir;
        QFile broken(dir.filePath(u"kaputt.wav"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The start looks like a WAV header but no usable format follows. The reader must answer
        // with an empty vector, as it does for the missing file below.
        broken.write("RIFF....WAVEfmt nonsense");
        broken.close();
        QVERIFY(MetronomeSoundPlayer::read_sound_file(broken.fileName()).empty());
        QVERIFY(MetronomeSoundPlayer::read_sound_file(dir.filePath(u"fehlt.wav"_s)).empty());
    }

    void beats_lie_without_drift_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("rhythm");
        QTest::addRow("70 BPM on 44.1 kHz") << 44100 << 70 << u"Zweivierteltakt"_s;
        // 125 ms are 5512.5 frames here, so every odd beat falls on a half frame, which the
        // expected value rounds up: beat 1 lies at 100 + 5513, beat 2 at 100 + 11025.
        QTest::addRow("240 BPM eighths on 44.1 kHz") << 44100 << 240 << u"Dreiachteltakt"_s;
        QTest::addRow("192 BPM on milliseconds") << 1000 << 192 << u"Viervierteltakt"_s;
    }
    void beats_lie_without_drift() {
        QFETCH(int, rate);
        QFETCH(int, bpm);
        QFETCH(QString, rhythm);
        const Rhythm bar = metronome::rhythm(rhythm);
        const int interval = metronome::interval_milliseconds(bpm, bar.beat_ratio);
        // The sequence starts at frame 100 rather than 0, so a lost starting offset would show.
        BeatSequence beats(rate, 100, bpm, bar);
        // Positions must come from the beat's number, not from adding rounded intervals. At 70 BPM
        // an interval is 37793.7 frames: beat 2 belongs at 100 + 75587, while adding 37794 twice
        // gives 75588. Over 5000 beats that error would grow to about 1500 frames, some 34 ms.
        for (qint64 n = 0; n < 5000; ++n) {
            const Beat beat = beats.take();
            // Each beat lies where n whole-millisecond intervals end, to the nearest frame.
            QCOMPARE(beat.frame, 100 + qint64(std::llround(double(n) * interval * rate / 1000.0)));
            QCOMPARE(beat.index, std::optional<int>(int(n % bar.beats_per_bar())));
            QCOMPARE(beat.accented, n % bar.beats_per_bar() == 0);
            QCOMPARE(beat.bpm, bpm);
            QVERIFY(!beat.raised);
        }
    }

    void changes_count_from_now_or_from_a_beat_on_its_way() {
        // 120 BPM on 44.1 kHz: 22050 frames apart.
        BeatSequence beats(44100, 0, 120, metronome::rhythm(u"Viervierteltakt"_s));
        // Before the first beat a change moves nothing: it still sounds at once.
        beats.change_tempo(100, 500);
        QCOMPARE(beats.take().frame, 0);
        beats.take();
        // The change to 100 BPM set the spacing after the first beat: 600 ms, or 26460 frames,
        // which is where the second beat was just taken.
        QCOMPARE(beats.next_index(), 2);
        // The beat at 26460 is already heard: the next comes one new interval after the change.
        beats.change_tempo(120, 30000);
        // 30000 + 22050. The change moves the beat in time but keeps its place in the bar, so the
        // index stays 2.
        QCOMPARE(beats.next_frame(), 52050);
        QCOMPARE(beats.next_index(), 2);
        QCOMPARE(beats.take().frame, 52050);
        // A beat on its way to the speaker (52050, not heard at 40000) stays; the next follows it.
        beats.change_tempo(60, 40000);
        QCOMPARE(beats.next_frame(), 52050 + 44100);
        // A new rhythm begins a new bar.
        beats.change_rhythm(metronome::rhythm(u"Dreiachteltakt"_s), 100000);
        // The last beat, at 52050, has been heard by frame 100000, so the count runs from the
        // change. Eighths at 60 BPM are 500 ms apart, again 22050 frames.
        QCOMPARE(beats.next_frame(), 100000 + 22050);
        const Beat first = beats.take();
        QCOMPARE(first.index, std::optional<int>(0));
        QVERIFY(first.accented);
        // While no rhythm is chosen, beats go on silently at the interval they had.
        beats.change_rhythm(std::nullopt, 130000);
        const Beat silent = beats.take();
        QCOMPARE(silent.index, std::nullopt);
        // Dropping the rhythm does not count anew from 130000, unlike the changes above: the beat
        // stays at 122050 + 22050 = 144100.
        QCOMPARE(silent.frame, first.frame + 22050);
        QCOMPARE(beats.next_frame(), first.frame + 44100);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMetronome)
#include "test_metronome.moc"
