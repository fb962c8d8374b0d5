// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <optional>

namespace taktstube::media_player {

// "mm:ss" below one hour, "h:mm:ss" from one hour on; negative values count as 0.
QString _format_clock(qint64 milliseconds);

// The tempo steps offered, in percent of the original speed.
inline constexpr int TEMPO_MINIMUM = 50;
inline constexpr int TEMPO_MAXIMUM = 100;
inline constexpr int TEMPO_STEP = 5;

// A practice loop: playback that reaches `end` jumps back to `start` (milliseconds).
struct Loop {
    qint64 start = 0;
    qint64 end = 0;
};

// What the player window needs from a playback engine. Recordings and videos use different
// engines: only a pipeline of our own can keep the pitch of a slowed-down recording.
class Playback : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void set_source(const QString& path) = 0;
    // Stops and lets go of the file.
    virtual void clear_source() = 0;
    // Asks to play; playback_state() turns to PlayingState only once the engine has started.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and goes back to the start.
    virtual void stop() = 0;
    virtual void set_position(qint64 milliseconds) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    QMediaPlayer::PlaybackState playback_state() const { return m_state; }
    virtual void set_volume(float volume) = 0;
    virtual float volume() const = 0;
    // 1.0 is the original speed.
    virtual void set_rate(double rate) = 0;
    virtual double rate() const = 0;
    // While a loop is set, playback that reaches its end from before it jumps back to its start;
    // setting a loop while standing at or behind its end jumps to the start at once.
    virtual void set_loop(const std::optional<Loop>& loop) = 0;
    // Whether a rate below 1.0 keeps the pitch.
    virtual bool keeps_pitch() const = 0;

Q_SIGNALS:
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    void playback_state_changed(QMediaPlayer::PlaybackState state);
    void error_occurred(QMediaPlayer::Error error, const QString& message);

protected:
    // Says the new state, and only a change.
    void change_state(QMediaPlayer::PlaybackState state);
    // Says the position, when it moved since it was last said.
    void report_position();
    // The next report says the position even where it did not move: after a jump.
    void forget_reported_position() { m_last_reported = -1; }

private:
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    qint64 m_last_reported = -1;
};

// The engine for recordings, which keeps the pitch when slowed down: GStreamer's scaletempo where
// the program is built with GStreamer, else SoundTouch.
Playback* new_recording_playback(QObject* parent);

} // namespace taktstube::media_player
