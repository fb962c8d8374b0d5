// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/recording_file.h"
#include "core/metronome.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace taktstube {

class MetronomeSoundPlayer;
class PulseRecorder;

namespace recording {

// What a recording begins with.
struct SessionSetup {
    // Where the hidden files of the running recording go.
    QString folder;
    std::optional<qint64> song_id;
    Rhythm rhythm;
    QString rhythm_name;
    // Bar lines at or before this frame of the click stream are counted in, not recorded.
    std::optional<qint64> count_in_until;
};

// A recording made against the running click stream. The record stream opens at once; the
// recording itself begins one beat before the first bar line that lies far enough ahead to
// leave that beat in the recording, so that the first note of the bar is heard whole. From then
// on every sample goes to a RecordingWriter and every beat is placed on the recording's frames
// by the two streams' clocks, which the session compares again and again while it runs.
class RecordingSession : public QObject {
    Q_OBJECT

public:
    // How often the session compares the clocks and takes in what arrived until the recording
    // begins, and how often it writes once it runs: a killed program loses no more than that.
    static constexpr int TICK_MILLISECONDS = 20;
    static constexpr int WRITE_MILLISECONDS = 100;

    // Empty when no record stream opens (no server, no source, refused). `clicks` must outlive
    // the session; its beats count from the moment it starts.
    static std::unique_ptr<RecordingSession> open(MetronomeSoundPlayer& clicks, SessionSetup setup);
    ~RecordingSession() override;

    bool has_failed() const { return m_failed; }
    // Frames written so far.
    qint64 recorded_frames() const;

    // Ends the recording: what arrived up to the click heard now is written, and the writer is
    // handed over with its hidden files, to be finished or discarded. Empty when the recording
    // never began (nothing is left behind then).
    std::unique_ptr<RecordingWriter> end();

Q_SIGNALS:
    // It broke off: the disk failed (the message says what stays) or the stream went away. The
    // hidden files stay for the next start.
    void failed(const QString& message);

private:
    RecordingSession(MetronomeSoundPlayer& clicks, std::unique_ptr<PulseRecorder> recorder,
                     SessionSetup setup);
    void take_beat(const metronome::Beat& beat);
    void tick();
    std::optional<double> clock_offset() const;
    void try_to_begin(double offset);
    void write_arrived();
    void add_beat(const metronome::Beat& beat);
    void fail(const QString& message);

    MetronomeSoundPlayer& m_clicks;
    std::unique_ptr<PulseRecorder> m_recorder;
    SessionSetup m_setup;
    QTimer m_timer;
    // Readings of (captured − heard) frame: where the recording stands against the clicks.
    std::vector<double> m_offsets;
    // Samples and beats that came before the recording began.
    std::vector<qint16> m_waiting;
    qint64 m_waiting_from = 0;
    std::vector<metronome::Beat> m_beats;
    std::unique_ptr<RecordingWriter> m_writer;
    // The first recorded frame of the record stream, and the click frame it lies at.
    qint64 m_first_frame = 0;
    qint64 m_first_click_frame = 0;
    int m_bpm = 0;
    bool m_failed = false;
    std::optional<double> m_offset;
};

} // namespace recording
} // namespace taktstube
