// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/playback.h"

#include <deque>
#include <memory>
#include <vector>

class QAudioDecoder;
class QAudioSink;
class QIODevice;
class QTimer;

namespace soundtouch {
class SoundTouch;
}

namespace taktstube::media_player {

// Recordings without GStreamer: QAudioDecoder reads the whole file into memory, SoundTouch
// stretches it in time without changing its pitch, and one QAudioSink in push mode plays it. The
// loop is made where the samples are read, so the jump back lands on the sample; at full speed
// the samples bypass the stretcher and the seam is exact.
class StretchingPlayback final : public Playback {
    Q_OBJECT

public:
    explicit StretchingPlayback(QObject* parent);
    ~StretchingPlayback() override;

    void set_source(const QString& path) override;
    void clear_source() override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_position(qint64 milliseconds) override;
    qint64 position() const override;
    qint64 duration() const override { return m_duration; }
    void set_volume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }
    void set_rate(double rate) override;
    double rate() const override { return m_rate; }
    void set_loop(const std::optional<Loop>& loop) override;
    bool keeps_pitch() const override { return true; }

private:
    // A piece handed to the sink: where it ends in the sink's frames and in the file's.
    struct Mark {
        qint64 sink_end;
        double source_end;
        double rate;
    };

    void take_decoded();
    void decoding_finished();
    void fail(const QString& message);
    bool open_output();
    void close_output();
    void feed();
    // The next run of the file's frames from the read position, at most `most`; moves the read
    // position on, back to the loop's start at its end. Empty at the end of the file.
    std::pair<const float*, qint64> next_input(qint64 most, double& source_end);
    qint64 heard_sink_frame() const;
    void seek_to(qint64 milliseconds);
    qint64 frame_of(qint64 milliseconds) const;
    qint64 frames() const;

    QAudioDecoder* m_decoder;
    QTimer* m_feeder;
    QTimer* m_reporter;
    std::unique_ptr<soundtouch::SoundTouch> m_stretcher;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;

    // The whole file, interleaved, -1..1.
    std::vector<float> m_samples;
    int m_channels = 0;
    int m_sample_rate = 0;
    bool m_has_source = false;
    bool m_decoded = false;
    // Reading or opening the output failed; playing tries again.
    bool m_failed = false;
    qint64 m_duration = 0;

    // Playing is wanted: set by play(), cleared by a pause, a stop or a fault.
    bool m_play_requested = false;
    // The next frame of the file to be played or stretched.
    qint64 m_read = 0;
    // Where the file stands while nothing plays, in milliseconds.
    qint64 m_position = 0;
    // Everything up to the file's end has gone to the sink.
    bool m_input_done = false;
    bool m_flushed = false;
    qint64 m_sink_written = 0;
    std::deque<Mark> m_marks;
    std::vector<float> m_chunk;
    std::optional<Loop> m_loop;
    double m_rate = 1.0;
    float m_volume = 1.0F;
};

} // namespace taktstube::media_player
