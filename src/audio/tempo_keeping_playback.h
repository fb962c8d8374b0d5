// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/playback.h"

class QTimer;

// GStreamer's handles, declared as its own headers declare them, so that no user of this header
// needs GStreamer's headers.
struct _GstElement;
struct _GstMessage;
using GstElement = _GstElement;
using GstMessage = _GstMessage;

namespace taktstube::media_player {

// Recordings: a GStreamer pipeline with the scaletempo element, which stretches the sound
// in time without changing its pitch. The loop uses segment seeks, so the jump back is
// made by the pipeline itself at the sample where the end is reached, without a gap.
class TempoKeepingPlayback final : public Playback {
    Q_OBJECT

public:
    explicit TempoKeepingPlayback(QObject* parent);
    ~TempoKeepingPlayback() override;

    void set_source(const QString& path) override;
    void clear_source() override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_position(qint64 milliseconds) override;
    qint64 position() const override;
    qint64 duration() const override { return m_duration; }
    void set_volume(float volume) override;
    float volume() const override { return m_volume; }
    void set_rate(double rate) override;
    double rate() const override { return m_rate; }
    void set_loop(const std::optional<Loop>& loop) override;
    bool keeps_pitch() const override { return m_keeps_pitch; }

private:
    void rest();
    void seek_to(qint64 milliseconds);
    void segment_done(qint64 where);
    void drain_bus();
    void handle(GstMessage* message);
    void update_duration();

    GstElement* m_pipeline = nullptr;
    QString m_init_error;
    QTimer* m_reporter;
    bool m_keeps_pitch = false;
    bool m_has_source = false;
    bool m_prerolled = false;
    bool m_failed = false;
    // Playing is wanted: set by play(), cleared by a pause, a stop or a fault.
    bool m_play_requested = false;
    std::optional<qint64> m_pending_position;
    std::optional<Loop> m_loop;
    qint64 m_duration = 0;
    double m_rate = 1.0;
    float m_volume = 1.0F;
};

} // namespace taktstube::media_player
