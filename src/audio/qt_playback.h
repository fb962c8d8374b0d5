// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/playback.h"

#include <QUrl>

class QAudioOutput;
class QTimer;

namespace taktstube::media_player {

// Videos: Qt's player. The picture goes to whatever output the window hands in; the loop is
// watched on a fine timer.
class QtPlayback final : public Playback {
    Q_OBJECT

public:
    explicit QtPlayback(QObject* parent);

    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* output() const { return m_output; }
    // A video widget or sink of the window; the engine itself knows no widgets.
    void set_video_output(QObject* output);

    void set_source(const QString& path) override;
    void clear_source() override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_position(qint64 milliseconds) override;
    qint64 position() const override;
    qint64 duration() const override;
    // Playing only once the position moves, that is once sound and picture run.
    void set_volume(float volume) override;
    float volume() const override;
    void set_rate(double rate) override;
    double rate() const override;
    void set_loop(const std::optional<Loop>& loop) override;
    // Qt 6.4 hands the rate to GStreamer without a tempo filter: slower is also lower.
    bool keeps_pitch() const override { return false; }

private:
    void media_status_changed(QMediaPlayer::MediaStatus status);
    void player_state_changed(QMediaPlayer::PlaybackState state);
    void player_position_changed(qint64 position);
    void update_watch();
    void watch();

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QTimer* m_watch;
    QUrl m_source;
    std::optional<Loop> m_loop;
    qint64 m_last_position = 0;
    // Qt plays, but the position has not yet moved from here.
    std::optional<qint64> m_starting_at;
    bool m_play_requested = false;
    bool m_fresh_source = false;
    // Loaded and not played since (see play()).
    bool m_waiting_loaded = false;
    // Loading the file once more before it first plays; it then goes on from here.
    bool m_reloading = false;
    qint64 m_reload_position = 0;
    qint64 m_reload_duration = 0;
    double m_rate = 1.0;
};

} // namespace taktstube::media_player
