// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/rhythm_analysis.h"
#include "core/local_datetime.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QFile;

// Recordings made against the metronome: streamed to hidden files while they run, so that a
// killed program loses nothing, and finished as FLAC files that carry their beat grid in their
// own comment fields.
namespace taktstube::recording {

// A tempo set by the trainer, from `frame` of the recording on.
struct TempoChange {
    qint64 frame = 0;
    int bpm = 0;

    friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

// What was played against: all but the audio itself.
struct RecordingInfo {
    // The piece it belongs to, where one was chosen when recording began.
    std::optional<qint64> song_id;
    LocalDateTime started;
    int sample_rate = 44100;
    // The tempo at the start; the trainer's changes follow.
    int bpm = 0;
    QString rhythm;
    std::vector<TempoChange> tempo_changes;
    std::vector<rhythm::GridPoint> beats;

    friend bool operator==(const RecordingInfo&, const RecordingInfo&) = default;
};

// A recording that a previous run did not finish: its hidden audio and notes files.
struct UnfinishedRecording {
    QString audio_path;
    QString notes_path;
    RecordingInfo info;
    qint64 frames = 0;
};

// Writes a running recording (16-bit mono) and its beats to hidden files in a folder as they
// arrive; every block of audio and every beat reaches the system at once, so a program killed at
// any moment leaves an unfinished recording for list_unfinished(). Without finish() or discard()
// the files stay.
class RecordingWriter {
public:
    // Fails with FileError when the files cannot be created. `info`'s beats and tempo changes
    // are written too.
    RecordingWriter(const QString& folder, const RecordingInfo& info);
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Each fails with FileError, for instance on a full disk.
    void write(std::span<const qint16> samples);
    void add_beat(const rhythm::GridPoint& beat);
    void change_tempo(const TempoChange& change);

    qint64 frames() const { return m_frames; }
    const RecordingInfo& info() const { return m_info; }
    QString audio_path() const;
    QString notes_path() const;

    // Writes the FLAC file at `target` and removes the hidden files. On failure (FileError) the
    // hidden files stay and nothing is left under `target`.
    void finish(const QString& target);
    void discard();

private:
    void write_line(const QByteArray& line);

    RecordingInfo m_info;
    std::unique_ptr<QFile> m_audio;
    std::unique_ptr<QFile> m_notes;
    qint64 m_frames = 0;
};

// The unfinished recordings in `folder`, oldest first.
std::vector<UnfinishedRecording> list_unfinished(const QString& folder);
// Writes it as a FLAC file at `target` (beats beyond its audio left out) and removes the hidden
// files; fails with FileError, keeping them.
void recover(const UnfinishedRecording& recording, const QString& target);
void discard(const UnfinishedRecording& recording);

// Writes `samples` with `info` as a FLAC file at `target` by way of a hidden file beside it.
// Fails with FileError, leaving nothing behind.
void write_flac(const QString& target, std::span<const qint16> samples, const RecordingInfo& info);

// The beat grid and what was played against, from a FLAC file of ours; empty for any other
// file. song_id and started come back empty.
std::optional<RecordingInfo> read_grid(const QString& path);

// The samples of a sound file, mixed down to one channel, full scale ±1; empty when it cannot be
// read.
std::vector<float> read_samples(const QString& path);

// Whether the beats lie too close to the end for one whole bar to fit into `frames` (two bar
// lines in it; without bar lines, two beats).
bool shorter_than_a_bar(const std::vector<rhythm::GridPoint>& beats, qint64 frames);

} // namespace taktstube::recording
