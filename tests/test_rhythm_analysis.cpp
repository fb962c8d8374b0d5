// SPDX-License-Identifier: GPL-3.0-or-later
// Note onsets found in generated recordings whose every onset is known, their places on the
// grid of beats, and the line that sums them up.
#include "audio/metronome_sound_player.h"
#include "audio/rhythm_analysis.h"
#include "core/metronome.h"
#include "played_notes.h"

#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::rhythm;
using testing::PlayedNote;

namespace {

// Builds audio whose note positions are known to the frame and checks how `detect_onsets` and
// `place_onsets` recover them. Beats come from `beats_at`, are refined by `grid_at` and carry
// notes moved off the grid by known offsets, or the metronome's own clicks. After noise is mixed
// in, the detected onsets are placed on the same grid and compared with the truth. The later tests
// leave audio out and feed frames or offsets directly to the placing, the halving of beats and the
// summary. Positions are frames throughout, while offsets are milliseconds, negative when early.
constexpr int RATE = 44100;
// About 0.003 of full scale, so the detector never gets perfect silence to work with.
constexpr double NOISE_DBFS = -50;
// The first beat lies half a second into the recording.
constexpr qint64 FIRST_BEAT = RATE / 2;

// Single notes and chords sound for 60 % of the grid spacing and leave a gap. Legato notes last
// until the next one begins, so no silence marks the onset.
enum class Playing { Single, Chords, Legato };

// Rounds to the nearest frame, halves away from zero: 5 ms are 220.5 frames and become 221.
qint64 frames_of_ms(double ms) {
    return qint64(std::llround(ms * RATE / 1000));
}

// The way back, without rounding, so that errors below a millisecond stay visible.
double ms_of_frames(qint64 frames) {
    return double(frames) * 1000 / RATE;
}

// Each beat is worked out from the start instead of from the one before, so rounding cannot add
// up. At 90 BPM the step is 60 * 44100 / 90 = 29400 frames, giving 22050, 51450 and so on. The
// product is formed in 64 bits because a long list would overflow an int.
std::vector<GridPoint> beats_at(int bpm, int count, int beats_per_bar = 4) {
    std::vector<GridPoint> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back({FIRST_BEAT + qint64(i) * 60 * RATE / bpm, i % beats_per_bar == 0});
    return beats;
}

// The onset nearest to `frame`.
qint64 nearest(const std::vector<qint64>& onsets, qint64 frame) {
    // The search needs sorted onsets and at least one of them; an empty list would be
    // dereferenced, so callers check first.
    const auto after = std::lower_bound(onsets.cbegin(), onsets.cend(), frame);
    if (after == onsets.cbegin())
        return *after;
    // The end is tested first, as `*after` must not be read there. A tie goes to the later onset:
    // with 100 and 200, frame 150 gives 200.
    if (after == onsets.cend() || frame - *std::prev(after) < *after - frame)
        return *std::prev(after);
    return *after;
}

} // namespace

// Lets QtTest carry the enum in its data columns. The macro has to stand at global scope, after
// the enum is defined.
Q_DECLARE_METATYPE(Playing)
Q_DECLARE_METATYPE(taktstube::rhythm::Resolution)
Q_DECLARE_METATYPE(taktstube::rhythm::Closeness)

class TestRhythmAnalysis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The grid spacing falls from 667 ms at 90 BPM to 214 ms for half beats at 140 BPM. Half of
    // that is 107 ms, so a note 60 ms off still belongs to its own grid point.
    void notes_are_found_at_their_offsets_data() {
        QTest::addColumn<Playing>("playing");
        QTest::addColumn<int>("bpm");
        QTest::addColumn<Resolution>("resolution");
        QTest::addRow("single notes, 90 BPM") << Playing::Single << 90 << Resolution::Beats;
        QTest::addRow("chords, 120 BPM") << Playing::Chords << 120 << Resolution::Beats;
        QTest::addRow("legato half beats, 100 BPM")
            << Playing::Legato << 100 << Resolution::HalfBeats;
        QTest::addRow("legato half beats, 140 BPM")
            << Playing::Legato << 140 << Resolution::HalfBeats;
    }
    void notes_are_found_at_their_offsets() {
        QFETCH(Playing, playing);
        QFETCH(int, bpm);
        QFETCH(Resolution, resolution);
        // Every offset from -60 to +60 ms in steps of 10, with every attack from 5 to 20 ms.
        constexpr int NOTES = 52;
        // A tune of steps and leaps that never repeats a note, as a legato run cannot.
        const QList<double> tune = {392.0, 493.9, 587.3, 784.0, 659.3, 523.3, 440.0,
                                    370.0, 440.0, 587.3, 523.3, 493.9, 440.0};
        // Two beats more than there are notes, so the grid goes on beyond the last note even when
        // it is played late.
        const std::vector<GridPoint> grid = grid_at(beats_at(bpm, NOTES + 2), resolution);
        std::vector<PlayedNote> notes;
        std::vector<double> offsets;
        for (int i = 0; i < NOTES; ++i) {
            // The 13 offsets recur in order: note 0 is 60 ms early, note 6 on the grid, note 12 60
            // ms late. 52 notes use each offset four times.
            const double offset = -60.0 + 10.0 * (i % 13);
            PlayedNote note;
            note.frame = grid[size_t(i)].frame + frames_of_ms(offset);
            // 7 and 16 share no factor, so 16 notes in a row go through every attack once: 5, 12,
            // 19, 10 and so on.
            note.attack_ms = 5 + (i * 7) % 16;
            note.pitches = {tune[i % tune.size()]};
            if (playing == Playing::Chords) {
                // The bass and its chord, as the left hand plays them.
                note.pitches = {98.0, 196.0, 246.9, 293.7};
                if (i % 2 == 1)
                    note.pitches = {130.8, 261.6, 329.6, 392.0};
            }
            // Taken from the first two grid points, so half beats get notes of half the length:
            // 400 ms at 90 BPM in beats, 300 ms at 120.
            const double spacing = ms_of_frames(grid[1].frame - grid[0].frame);
            note.length_ms = spacing * 0.6;
            notes.push_back(note);
            offsets.push_back(offset);
        }
        // Lengths follow the shifted frames, not the grid. From 60 ms late to 60 ms early the gap
        // shrinks by 120 ms, which leaves 94 ms at 140 BPM. The last note has no successor and
        // keeps its 60 %.
        if (playing == Playing::Legato) {
            // Each note is held until the next one begins.
            for (size_t i = 0; i + 1 < notes.size(); ++i)
                notes[i].length_ms = ms_of_frames(notes[i + 1].frame - notes[i].frame);
        }
        std::vector<float> samples = testing::play_notes(notes, grid.back().frame + RATE, RATE);
        testing::add_noise(samples, NOISE_DBFS);

        const std::vector<qint64> onsets = detect_onsets(samples, RATE);
        // `nearest` must not be given an empty list.
        QVERIFY(!onsets.empty());

        int found = 0;
        double worst = 0;
        for (size_t i = 0; i < notes.size(); ++i) {
            const double error = ms_of_frames(nearest(onsets, notes[i].frame) - notes[i].frame);
            // `worst` covers only notes that count as found, so it can never exceed 5 ms; the
            // missed ones show in the count.
            if (std::abs(error) <= 5) {
                ++found;
                worst = std::max(worst, std::abs(error));
            }
        }
        qInfo("%d of %d notes found, %zu onsets, largest error %.2f ms", found, NOTES,
              onsets.size(), worst);
        // Whole numbers avoid rounding: 95 % of 52 is 49.4, so at least 50 notes must be found.
        QVERIFY2(found * 100 >= NOTES * 95, qPrintable(u"%1 of %2"_s.arg(found).arg(NOTES)));
        // Every onset reported is one of the notes, and on the grid where that note was played.
        const std::vector<PlacedOnset> placed = place_onsets(onsets, grid, RATE);
        // Onsets too far outside the grid are dropped when placing, so equal sizes mean that none
        // lay there.
        QCOMPARE(placed.size(), onsets.size());
        // The opposite direction to the count above: each onset is matched with its closest note
        // and must show that note's offset. An invented onset in the middle of a note fails here
        // even if all notes were found.
        for (const PlacedOnset& onset : placed) {
            const auto note = std::min_element(
                notes.cbegin(), notes.cend(), [&](const PlayedNote& a, const PlayedNote& b) {
                    return std::abs(a.frame - onset.frame) < std::abs(b.frame - onset.frame);
                });
            const double truth = offsets[size_t(note - notes.cbegin())];
            QVERIFY2(std::abs(onset.offset_ms - truth) <= 5,
                     qPrintable(u"%1 ms instead of %2 ms at frame %3"_s.arg(onset.offset_ms)
                                    .arg(truth)
                                    .arg(onset.frame)));
        }
    }

    void noise_and_held_notes_bring_no_onsets_data() {
        QTest::addColumn<bool>("with_note");
        QTest::addRow("noise alone") << false;
        QTest::addRow("one note held over noise") << true;
    }
    void noise_and_held_notes_bring_no_onsets() {
        QFETCH(bool, with_note);
        constexpr qint64 LENGTH = 20 * RATE;
        std::vector<PlayedNote> notes;
        // Begins one second in and is as long as the whole recording, so its end falls outside and
        // only its start can count as an onset.
        if (with_note)
            notes.push_back({RATE, {196.0, 392.0}, 20, ms_of_frames(LENGTH), 0.3});
        std::vector<float> samples = testing::play_notes(notes, LENGTH, RATE);
        testing::add_noise(samples, NOISE_DBFS, 7);

        const std::vector<qint64> onsets = detect_onsets(samples, RATE);

        if (with_note) {
            // Exactly one onset: the held tone with noise over it must not set off a second.
            QCOMPARE(onsets.size(), size_t(1));
            QVERIFY(std::abs(onsets.front() - RATE) <= frames_of_ms(5));
        } else {
            QCOMPARE(onsets, std::vector<qint64>());
        }
    }

    // The clicks the metronome itself plays, as the sound server would record them back.
    void clicks_are_found_on_their_beats_data() {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("bpm");
        // Every sound is tried at every tempo, since a click's tail matters more when the beats
        // are close: 857 ms apart at 70 BPM, 250 ms at 240.
        for (const QString& sound : metronome::METRONOME_SOUND_NAMES) {
            for (const int bpm : {70, 150, 240})
                QTest::addRow("%s, %d BPM", qPrintable(sound), bpm) << sound << bpm;
        }
    }
    void clicks_are_found_on_their_beats() {
        QFETCH(QString, sound);
        QFETCH(int, bpm);
        const std::vector<float> click =
            MetronomeSoundPlayer::read_sound_file(metronome::sound_path(sound));
        QVERIFY(!click.empty());
        const std::vector<GridPoint> beats = beats_at(bpm, 40, 3);
        // A second of room after the last beat for its click to ring out.
        std::vector<float> samples(size_t(beats.back().frame + RATE), 0.0f);
        for (const GridPoint& beat : beats) {
            // The first of every three beats is accented, so loud and soft clicks have to be found
            // in the same recording.
            const auto gain =
                float(beat.bar_start ? metronome::ACCENT_VOLUME : metronome::BEAT_VOLUME);
            // Clicks are added up, so one longer than the beat runs into the next as it would when
            // played. The bound cuts off a click that would run past the recording.
            for (size_t i = 0; i < click.size() && beat.frame + qint64(i) < qint64(samples.size());
                 ++i)
                samples[size_t(beat.frame) + i] += gain * click[i];
        }
        testing::add_noise(samples, NOISE_DBFS, 3);

        const std::vector<PlacedOnset> placed =
            place_onsets(detect_onsets(samples, RATE), beats, RATE);

        // One onset for each of the 40 beats: a click must neither be missed nor count twice.
        QCOMPARE(placed.size(), beats.size());
        std::vector<double> deviations;
        for (const PlacedOnset& onset : placed)
            deviations.push_back(std::abs(onset.offset_ms));
        // Sorting puts the median at index 20 of 40, the upper of the two middle values, and the
        // largest deviation last.
        std::sort(deviations.begin(), deviations.end());
        qInfo("median |deviation| %.2f ms, largest %.2f ms", deviations[deviations.size() / 2],
              deviations.back());
        // The median holds the usual error to 1 ms, about 44 frames, while the limit below still
        // allows single clicks 3 ms.
        QVERIFY2(deviations[deviations.size() / 2] <= 1.0,
                 qPrintable(u"median %1 ms"_s.arg(deviations[deviations.size() / 2])));
        QVERIFY2(deviations.back() <= 3.0, qPrintable(u"largest %1 ms"_s.arg(deviations.back())));
    }

    // The limits belong to the closer class on both sides: 20 ms is still Close and 21 is Near, 40
    // is still Near and 41 is Far.
    void onsets_take_the_nearest_grid_point_data() {
        QTest::addColumn<Resolution>("resolution");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<qint64>("grid_frame");
        QTest::addColumn<double>("offset_ms");
        QTest::addColumn<Closeness>("closeness");
        // Beats every 1000 frames at 1000 frames a second, so that a frame is a millisecond.
        QTest::addRow("on the beat")
            << Resolution::Beats << 2000LL << 2000LL << 0.0 << Closeness::Close;
        QTest::addRow("20 ms early")
            << Resolution::Beats << 1980LL << 2000LL << -20.0 << Closeness::Close;
        QTest::addRow("21 ms late")
            << Resolution::Beats << 2021LL << 2000LL << 21.0 << Closeness::Near;
        QTest::addRow("40 ms early")
            << Resolution::Beats << 960LL << 1000LL << -40.0 << Closeness::Near;
        QTest::addRow("41 ms late")
            << Resolution::Beats << 1041LL << 1000LL << 41.0 << Closeness::Far;
        // 1501 is 501 from the beat before and 499 from the next, so it counts as early for the
        // next.
        QTest::addRow("past the middle, early for the next")
            << Resolution::Beats << 1501LL << 2000LL << -499.0 << Closeness::Far;
        QTest::addRow("half beat, late")
            << Resolution::HalfBeats << 1530LL << 1500LL << 30.0 << Closeness::Near;
        // The half beat at 1500 is 260 away and the beat at 2000 only 240, so the beat takes it.
        QTest::addRow("half beat, early for the beat")
            << Resolution::HalfBeats << 1760LL << 2000LL << -240.0 << Closeness::Far;
        // Exactly half a beat before the first beat still counts, and so does the same distance
        // after the last.
        QTest::addRow("early for the first beat")
            << Resolution::Beats << 500LL << 1000LL << -500.0 << Closeness::Far;
        QTest::addRow("late after the last beat")
            << Resolution::Beats << 3500LL << 3000LL << 500.0 << Closeness::Far;
    }
    void onsets_take_the_nearest_grid_point() {
        QFETCH(Resolution, resolution);
        QFETCH(qint64, frame);
        QFETCH(qint64, grid_frame);
        QFETCH(double, offset_ms);
        QFETCH(Closeness, closeness);
        const std::vector<GridPoint> grid =
            grid_at({{1000, true}, {2000, false}, {3000, true}}, resolution);

        const std::vector<PlacedOnset> placed = place_onsets({frame}, grid, 1000);

        QCOMPARE(placed.size(), size_t(1));
        QCOMPARE(placed[0].grid_frame, grid_frame);
        QCOMPARE(placed[0].offset_ms, offset_ms);
        QCOMPARE(placed[0].closeness, closeness);
    }

    // One frame further than half a beat is too far: 499 lies 501 before the first beat and 2501
    // lies 501 after the last, so both vanish. 1500 is equally far from both beats and is kept;
    // which beat gets it is not checked.
    void onsets_beyond_the_grid_belong_to_no_beat() {
        const std::vector<GridPoint> grid = {{1000, true}, {2000, false}};
        const std::vector<PlacedOnset> placed = place_onsets({499, 2501, 1500}, grid, 1000);
        QCOMPARE(placed.size(), size_t(1));
        QCOMPARE(placed[0].frame, 1500);
    }

    // Uneven gaps are halved downwards: 500.5 becomes 500 and 1500.5 becomes 1500. Half beats
    // never open a bar, and none follows the last beat, so three beats give five points.
    void half_beats_lie_between_the_beats() {
        const std::vector<GridPoint> grid =
            grid_at({{0, true}, {1001, false}, {2000, true}}, Resolution::HalfBeats);
        const std::vector<GridPoint> expected = {
            {0, true}, {500, false}, {1001, false}, {1500, false}, {2000, true}};
        QCOMPARE(grid, expected);
    }

    void summary_line_data() {
        QTest::addColumn<QList<double>>("offsets");
        QTest::addColumn<QString>("line");
        // The mean is -20. The spread divides by the number of notes: the root of (100 + 100 + 0)
        // / 3 is 8.2. An offset of exactly 20 ms counts as within, so two of three give 67 %.
        QTest::addRow("early") << QList<double>{-30, -10, -20}
                               << u"3 Töne · im Mittel 20 ms zu früh · Streuung ±8 ms · "
                                  u"67 % innerhalb ±20 ms"_s;
        // Both notes lie 19 ms from their mean of 31; dividing by one less than the count would
        // give 27.
        QTest::addRow("late") << QList<double>{12, 50}
                              << u"2 Töne · im Mittel 31 ms zu spät · Streuung ±19 ms · "
                                 u"50 % innerhalb ±20 ms"_s;
        // A mean of exactly 0 is worded as late.
        QTest::addRow("on the beat") << QList<double>{-5, 5}
                                     << u"2 Töne · im Mittel 0 ms zu spät · Streuung ±5 ms · "
                                        u"100 % innerhalb ±20 ms"_s;
        // Halves go to the even neighbour: a mean of -2.5 ms to 2 ms, 12.5 % to 12 %.
        QTest::addRow("rounding") << QList<double>{0, -30, -30, -30, -30, 30, 30, 40}
                                  << u"8 Töne · im Mittel 2 ms zu früh · Streuung ±29 ms · "
                                     u"12 % innerhalb ±20 ms"_s;
        // A single note takes the singular and has no spread. It is judged before rounding: 20.6
        // is outside the 20 ms.
        QTest::addRow("one note") << QList<double>{-20.6}
                                  << u"1 Ton · im Mittel 21 ms zu früh · Streuung ±0 ms · "
                                     u"0 % innerhalb ±20 ms"_s;
    }
    void summary_line() {
        QFETCH(QList<double>, offsets);
        QFETCH(QString, line);
        std::vector<PlacedOnset> placed;
        // The frames can stay 0, as the summary line depends on the offsets and their closeness.
        for (const double offset : offsets)
            placed.push_back({0, 0, offset, closeness_of(offset)});
        // The namespace has to be written out because this test method has the same name and would
        // hide the function.
        QCOMPARE(rhythm::summary_line(summarise(placed)), line);
    }

    // 1000 samples do not divide evenly into 3 columns. A peak of a single sample must survive in
    // its column, at sample 7 in the first and at 993 in the last, with the silent middle staying
    // at 0.
    void envelope_keeps_every_peak() {
        std::vector<float> samples(1000, 0.0f);
        samples[7] = 0.9f;
        samples[993] = -0.8f;
        const std::vector<EnvelopeColumn> columns = envelope(samples, 3);
        QCOMPARE(columns.size(), size_t(3));
        QCOMPARE(columns[0].maximum, 0.9f);
        QCOMPARE(columns[1].maximum, 0.0f);
        QCOMPARE(columns[2].minimum, -0.8f);
    }
};

// Works on sample buffers alone, so a plain core application is enough.
QTEST_GUILESS_MAIN(TestRhythmAnalysis)
#include "test_rhythm_analysis.moc"
