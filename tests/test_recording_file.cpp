// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings against the click: the beat grid kept in the FLAC file, recordings left behind by a
// killed program, and failing disks.
#include "audio/recording_file.h"
#include "core/file_error.h"
#include "core/metronome.h"
#include "small_disk.h"
#include "tone_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::recording;
using rhythm::GridPoint;
using testing::SmallDisk;

namespace {

// Frames per second. In this file a multiple of RATE is a position or length in whole seconds, so
// 3 * RATE is 132300 frames.
constexpr int RATE = 44100;

// The beats a running metronome places, with the trainer's raises.
RecordingInfo played(int bpm, const QString& rhythm_name, metronome::TempoTrainer trainer,
                     int beats) {
    RecordingInfo info;
    info.started = {QDate(2026, 12, 17), QTime(10, 15, 30)};
    info.sample_rate = RATE;
    info.bpm = bpm;
    info.rhythm = rhythm_name;
    // The grid comes from the metronome's own beat sequence, so the tests see the rounded frame
    // positions of real playing and not evenly spaced made-up ones.
    metronome::BeatSequence sequence(RATE, 0, bpm, metronome::rhythm(rhythm_name), trainer);
    for (int i = 0; i < beats; ++i) {
        const metronome::Beat beat = sequence.take();
        // A raise is noted at the frame of the beat that brings it, so each tempo change lies
        // exactly on a beat. `info.bpm` keeps the starting tempo.
        if (beat.raised)
            info.tempo_changes.push_back({beat.frame, beat.bpm});
        info.beats.push_back({beat.frame, beat.index == 0});
    }
    return info;
}

// The same length and seed give the same samples again, which lets a test compare a file with a
// second call instead of keeping the first result. Values run from -10000 to 9999. Unlike silence,
// noise shows up any lost or shifted sample.
std::vector<qint16> noise(qint64 frames, quint32 seed = 5) {
    QRandomGenerator random(seed);
    std::vector<qint16> samples(size_t(frames), 0);
    for (qint16& sample : samples)
        sample = qint16(int(random.bounded(20000)) - 10000);
    return samples;
}

// For files with one channel only: the buffer has one value per frame, while sf_readf_short()
// writes one per channel and frame. A file that cannot be opened gives an empty vector, so the
// comparison in the test fails.
std::vector<qint16> read_pcm_samples(const QString& path) {
    SF_INFO format{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
    if (!file)
        return {};
    std::vector<qint16> samples(size_t(format.frames));
    sf_readf_short(file, samples.data(), format.frames);
    sf_close(file);
    return samples;
}

// Hidden files are listed too, so that a leftover whose name starts with a dot is noticed.
QStringList everything_in(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Records three seconds with a beat each second, then dies as a killed program does, in the
// middle of a line of its notes and of a sample.
void record_and_die(const QString& folder, const RecordingInfo& info,
                    const std::vector<qint16>& audio) {
    // The destructor of this writer never runs, because SIGKILL ends the process at once. What
    // lies on disk is only what the writer had already handed to the system.
    RecordingWriter writer(folder, info);
    for (int block = 0; block < 3; ++block) {
        writer.write(std::span(audio).subspan(size_t(block) * RATE, RATE));
        writer.add_beat({qint64(block) * RATE, block == 0});
    }
    // At frame 88200, the place of the third beat.
    writer.change_tempo({2 * RATE, 130});
    // A beat placed ahead of the audio.
    writer.add_beat({3 * RATE + 100, false});
    // Second handles on the writer's own files add the torn ends: a line without its line break,
    // and one byte of a two-byte sample.
    QFile notes(writer.notes_path());
    QFile samples(writer.audio_path());
    if (notes.open(QIODevice::Append) && samples.open(QIODevice::Append)) {
        notes.write("beat 1234");
        samples.write("x");
    }
    // QFile buffers what it writes. Without closing, the torn ends would be lost with the process
    // and never reach the files.
    notes.close();
    samples.close();
    ::raise(SIGKILL);
}

} // namespace

// Lets test data columns and QFETCH carry a RecordingInfo. The macro has to stand at global scope,
// ahead of its first use as a column type.
Q_DECLARE_METATYPE(taktstube::recording::RecordingInfo)

class TestRecordingFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grid_survives_the_flac_file_data() {
        QTest::addColumn<RecordingInfo>("info");
        // Ten minutes at 240 BPM.
        QTest::addRow("steady, 2400 beats") << played(240, u"Viervierteltakt"_s, {}, 2400);
        // From 70 to 240 BPM, a step every bar: a rounded interval at every tempo.
        QTest::addRow("trainer, every bar")
            << played(70, u"Dreivierteltakt"_s, {true, 2, 1, 240}, 2400);
        // Raises by 5 BPM only every fourth bar, so here most bar lines come without a tempo
        // change.
        QTest::addRow("three-eight with trainer")
            << played(100, u"Dreiachteltakt"_s, {true, 5, 4, 200}, 600);
        RecordingInfo uneven = played(120, u"Zweivierteltakt"_s, {}, 2400);
        // Every beat off its place, so that no two intervals are alike.
        QRandomGenerator random(9);
        // The shift is at most 399 frames, while beats at 120 BPM lie 44100 * 60 / 120 = 22050
        // frames apart, so the beats stay in ascending order.
        for (GridPoint& beat : uneven.beats)
            beat.frame += random.bounded(400);
        QTest::addRow("uneven beats") << uneven;
        RecordingInfo unaccented = played(90, u"Zweivierteltakt"_s, {}, 30);
        for (GridPoint& beat : unaccented.beats)
            beat.bar_start = false;
        // The semicolon, the spaces and the percent sign must come back unchanged and not be taken
        // for part of the stored grid's own notation.
        unaccented.rhythm = u"ohne Takt; 100 % frei"_s;
        QTest::addRow("no bar lines, odd rhythm name") << unaccented;
        RecordingInfo nameless = played(90, u"Zweivierteltakt"_s, {}, 30);
        // An empty name must be read back as empty, and the rest of the grid must not suffer from
        // the missing text.
        nameless.rhythm.clear();
        QTest::addRow("no rhythm name") << nameless;
    }
    // Writes a file with the grid, reads it back and compares every part of it, and the audio as
    // well. The order and exact frame of each beat count, since the vectors are compared element
    // by element.
    void grid_survives_the_flac_file() {
        QFETCH(RecordingInfo, info);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Aufnahme 17.12.2026 10:15 – 240 BPM.flac"_s);

        // One second of sound goes with grids that run for minutes: 2400 beats at 240 BPM take 600
        // s. Writing must therefore keep beats that lie past the end of the audio.
        write_flac(path, noise(RATE), info);

        const std::optional<RecordingInfo> read = read_grid(path);
        QVERIFY(read);
        QCOMPARE(read->beats.size(), info.beats.size());
        QVERIFY(read->beats == info.beats);
        QVERIFY(read->tempo_changes == info.tempo_changes);
        QCOMPARE(read->bpm, info.bpm);
        QCOMPARE(read->rhythm, info.rhythm);
        QCOMPARE(read->sample_rate, RATE);
        QVERIFY(read->started == info.started);
        QCOMPARE(read_pcm_samples(path), noise(RATE));
        // The finished file is alone in its folder, so no helper file is left behind by the
        // writing.
        QCOMPARE(everything_in(dir.path()), QStringList{QFileInfo(path).fileName()});
    }

    void other_files_have_no_grid_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("WAV") << u"wav"_s;
        QTest::addRow("FLAC with a comment of its own") << u"flac"_s;
        QTest::addRow("no sound at all") << u"text"_s;
    }
    // None of the three kinds may yield a grid, and reading them must end in an empty result
    // instead of an exception.
    void other_files_have_no_grid() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"fremd."_s + kind);
        if (kind == u"wav"_s) {
            QVERIFY(!testing::write_tones(path, {{440, 200}}));
        } else if (kind == u"flac"_s) {
            // The fields are frames, sample rate, channels, format, sections and seekable. Only
            // the rate, channels and format matter when a file is opened for writing.
            SF_INFO format{0, RATE, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, 0};
            SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &format);
            QVERIFY(file);
            // Begins like a stored grid but goes on as plain prose, so recognising the opening
            // words alone is not enough.
            sf_set_string(file, SF_STR_COMMENT, "Taktstube-Takt 1; aufgenommen im Wohnzimmer");
            const std::vector<qint16> samples = noise(1000);
            sf_writef_short(file, samples.data(), 1000);
            sf_close(file);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Text that looks like a grid, in a file that is not audio at all.
            file.write("Taktstube-Takt 1; rate 44100");
        }
        QVERIFY(!read_grid(path));
    }

    // What the rhythm strip analyses: one channel at full scale ±1, others mixed into it.
    void audio_is_read_as_one_channel_data() {
        QTest::addColumn<int>("channels");
        QTest::addRow("our FLAC") << 1;
        QTest::addRow("stereo WAV") << 2;
        QTest::addRow("no sound at all") << 0;
    }
    void audio_is_read_as_one_channel() {
        QFETCH(int, channels);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"klang"_s);
        const std::vector<qint16> sound = noise(1000);
        std::vector<float> expected;
        if (channels == 1) {
            write_flac(path, sound, played(120, u"Viervierteltakt"_s, {}, 2));
            // Dividing by 32768 maps the 16-bit range to -1 up to just below 1.
            for (const qint16 sample : sound)
                expected.push_back(float(sample) / 32768.0F);
        } else if (channels == 2) {
            SF_INFO format{0, RATE, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
            SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &format);
            QVERIFY(file);
            std::vector<qint16> frames;
            for (const qint16 sample : sound) {
                frames.push_back(sample);
                // The second channel is the first one inverted and halved, so reading either
                // channel alone gives a wrong result. The division cuts towards zero: 1001 is
                // joined by -500, and the mix is 501 / 2 = 250.5 before scaling.
                frames.push_back(qint16(-sample / 2));
                expected.push_back(float(sample + qint16(-sample / 2)) / 2.0F / 32768.0F);
            }
            // Counts frames, not values: 1000 frames stand for the 2000 interleaved samples.
            sf_writef_short(file, frames.data(), sf_count_t(sound.size()));
            sf_close(file);
        } else {
            // `expected` stays empty here, so a file without sound must read as no samples.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Taktstube-Takt 1; rate 44100");
        }
        QCOMPARE(read_samples(path), expected);
    }

    // A program killed while recording: the last line of its notes cut short and half a sample
    // at the end of its audio.
    void killed_recording_is_recovered() {
        QTemporaryDir dir;
        // No beats are given in advance; the child adds them one at a time while it records.
        RecordingInfo info = played(120, u"Viervierteltakt"_s, {}, 0);
        info.song_id = 17;
        const std::vector<qint16> audio = noise(3 * RATE);
        // A separate process is needed because the writer has to die without any cleanup. The
        // parent then looks at the files the way the next start of the program would.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child never returns into the test.
            try {
                // Neither SIGKILL nor _exit() runs destructors, so the child's copy of the
                // QTemporaryDir does not delete the folder the parent is about to read.
                record_and_die(dir.path(), info, audio);
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Tells death by a signal from the _exit(1) that follows an exception, in which case the
        // recording would not have been written to its end.
        QVERIFY(WIFSIGNALED(status));

        const std::vector<UnfinishedRecording> left = list_unfinished(dir.path());
        QCOMPARE(left.size(), size_t(1));
        // The odd byte at the end is not counted as a frame.
        QCOMPARE(left[0].frames, 3 * RATE);
        QCOMPARE(left[0].info.song_id, std::optional<qint64>(17));
        QVERIFY(left[0].info.started == info.started);
        // The three beats within the audio and the one placed ahead of it. The torn line "beat
        // 1234" must not appear as a fifth.
        QCOMPARE(left[0].info.beats.size(), size_t(4));
        const QString target = dir.filePath(u"Aufnahme.flac"_s);
        recover(left[0], target);

        const std::optional<RecordingInfo> read = read_grid(target);
        QVERIFY(read);
        // The beat at 3 * RATE + 100 = 132400 is gone, since the recovered audio ends at frame
        // 132300.
        const std::vector<GridPoint> beats = {{0, true}, {RATE, false}, {2 * RATE, false}};
        QVERIFY(read->beats == beats);
        const std::vector<TempoChange> changes = {{2 * RATE, 130}};
        QVERIFY(read->tempo_changes == changes);
        QCOMPARE(read_pcm_samples(target), audio);
        // Recovering also removes the unfinished notes and audio, so the same recording is not
        // offered twice.
        QCOMPARE(everything_in(dir.path()), QStringList{u"Aufnahme.flac"_s});
    }

    void discarded_recordings_leave_nothing() {
        QTemporaryDir dir;
        {
            // The writer goes out of scope with neither finish() nor discard(), and its files stay
            // behind to be listed as unfinished.
            RecordingWriter writer(dir.path(), played(120, u"Zweivierteltakt"_s, {}, 4));
            writer.write(noise(RATE));
        }
        const std::vector<UnfinishedRecording> left = list_unfinished(dir.path());
        QCOMPARE(left.size(), size_t(1));
        discard(left[0]);
        QCOMPARE(everything_in(dir.path()), QStringList());
    }

    void shorter_than_a_bar_data() {
        QTest::addColumn<QString>("rhythm");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<bool>("shorter");
        // Beats every 1000 frames; a bar of four ends with the beat at 4000.
        QTest::addRow("three beats of four") << u"Viervierteltakt"_s << 3999LL << true;
        QTest::addRow("a whole bar") << u"Viervierteltakt"_s << 4000LL << false;
        QTest::addRow("no rhythm, one beat") << QString() << 999LL << true;
        QTest::addRow("no rhythm, two beats") << QString() << 1000LL << false;
    }
    // The list always holds twelve beats, more than the recording covers, so the answer has to
    // come from `frames` and not from the number of beats. Without any bar line the second beat,
    // at frame 1000, is the limit.
    void shorter_than_a_bar() {
        QFETCH(QString, rhythm);
        QFETCH(qint64, frames);
        QFETCH(bool, shorter);
        std::vector<GridPoint> beats;
        for (int i = 0; i < 12; ++i)
            beats.push_back({i * 1000LL, !rhythm.isEmpty() && i % 4 == 0});
        QCOMPARE(recording::shorter_than_a_bar(beats, frames), shorter);
    }

    void full_disk_keeps_the_recording() {
        QTemporaryDir dir;
        const QString full = dir.filePath(u"voll"_s);
        // Declared after `dir`, so it is destroyed before the folder that contains its mount point
        // is removed.
        SmallDisk disk(full, SmallDisk::Kind::Full);
        if (!disk.mounted())
            QSKIP("no small disk of its own can be mounted here");
        // The writer works in the roomy folder; only the target of finish() lies on the small
        // disk. That is why the recording can survive the failure.
        RecordingWriter writer(dir.path(), played(120, u"Zweivierteltakt"_s, {}, 8));
        writer.write(noise(4 * RATE));

        try {
            writer.finish(full + u"/Aufnahme.flac"_s);
            QFAIL("a recording larger than the disk was saved");
        } catch (const FileError& error) {
            QCOMPARE(error.message(),
                     u"Die Aufnahme ließ sich nicht als „Aufnahme.flac“ speichern: Der Datenträger "
                     u"ist voll. Sie bleibt erhalten und wird beim nächsten Start angeboten."_s);
        }

        // The failed attempt must not leave a cut-off FLAC file on the full disk.
        QCOMPARE(everything_in(full), QStringList());
        const std::vector<UnfinishedRecording> left = list_unfinished(dir.path());
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].frames, 4 * RATE);
        // The same recording can be saved elsewhere afterwards with all its samples, which shows
        // that the failed finish() took nothing away.
        recover(left[0], dir.filePath(u"Aufnahme.flac"_s));
        QCOMPARE(read_pcm_samples(dir.filePath(u"Aufnahme.flac"_s)), noise(4 * RATE));
    }

    // The audio written before the disk filled up stays whole, sample for sample.
    void recording_onto_a_full_disk_stops_cleanly() {
        QTemporaryDir dir;
        const QString full = dir.filePath(u"voll"_s);
        SmallDisk disk(full, SmallDisk::Kind::Full);
        if (!disk.mounted())
            QSKIP("no small disk of its own can be mounted here");
        RecordingWriter writer(full, played(120, u"Zweivierteltakt"_s, {}, 2));
        // A block is 999 * 2 = 1998 bytes, which does not divide the usual powers of two in which
        // disks hand out space, so the disk tends to fill up in the middle of a block.
        const std::vector<qint16> block = noise(999);
        QString message;
        // Stops at the first error. If all 100 blocks, 199800 bytes, fit on the disk, the message
        // stays empty and the comparison below fails.
        for (int i = 0; i < 100 && message.isEmpty(); ++i) {
            try {
                writer.write(block);
            } catch (const FileError& error) {
                message = error.message();
            }
        }
        QCOMPARE(message, u"Die Aufnahme lässt sich nicht weiterschreiben: Der Datenträger ist "
                          u"voll."_s);
        const std::vector<UnfinishedRecording> left = list_unfinished(full);
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].frames, writer.frames());
        // The block that met the full disk leaves no part of itself behind: the file ends after
        // the last block written whole.
        QCOMPARE(left[0].frames % 999, 0);
    }
};

// Runs with a QCoreApplication, as nothing here uses widgets or needs a display.
QTEST_GUILESS_MAIN(TestRecordingFile)
#include "test_recording_file.moc"
