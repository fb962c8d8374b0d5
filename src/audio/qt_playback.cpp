// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/qt_playback.h"

#include <QAudioOutput>
#include <QTimer>
#include <limits>

namespace taktstube::media_player {

namespace {

// Qt's own player reports the position about every 100 ms; a loop or a start needs a closer look.
constexpr int WATCH_MILLISECONDS = 5;

} // namespace

QtPlayback::QtPlayback(QObject* parent)
    : Playback(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_watch(new QTimer(this)) {
    m_player->setAudioOutput(m_output);
    m_watch->setTimerType(Qt::PreciseTimer);
    m_watch->setInterval(WATCH_MILLISECONDS);
    connect(m_watch, &QTimer::timeout, this, &QtPlayback::watch);
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtPlayback::player_position_changed);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        if (!m_reloading) {
            Q_EMIT duration_changed(duration);
        }
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtPlayback::media_status_changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtPlayback::player_state_changed);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& message) {
                m_reloading = false;
                m_play_requested = false;
                Q_EMIT error_occurred(error, message);
            });
}

void QtPlayback::set_video_output(QObject* output) {
    m_player->setVideoOutput(output);
}

void QtPlayback::set_source(const QString& path) {
    m_source = QUrl::fromLocalFile(path);
    m_fresh_source = true;
    m_waiting_loaded = false;
    m_reloading = false;
    m_player->setSource(m_source);
}

void QtPlayback::clear_source() {
    m_play_requested = false;
    m_reloading = false;
    m_waiting_loaded = false;
    m_source.clear();
    m_player->stop();
    m_player->setSource(QUrl());
}

// Qt prerolls a file as it loads it, which opens a corked stream of the sound server. Until that
// stream has played once, its clock runs on (PulseAudio 16), and the first sound would come as late
// as the window has been open. So a file that has waited loaded is loaded once more as it is
// first played: that opens a fresh stream, and takes a few tens of milliseconds.
void QtPlayback::play() {
    m_play_requested = true;
    if (m_reloading) {
        return;
    }
    if (m_waiting_loaded) {
        m_waiting_loaded = false;
        m_reloading = true;
        m_reload_position = m_player->position();
        m_reload_duration = m_player->duration();
        m_player->setSource(QUrl());
        m_player->setSource(m_source);
        return;
    }
    m_player->play();
}

void QtPlayback::pause() {
    m_play_requested = false;
    if (!m_reloading) {
        m_player->pause();
    }
}

void QtPlayback::stop() {
    m_play_requested = false;
    if (m_reloading) {
        m_reload_position = 0;
        Q_EMIT position_changed(0);
    } else {
        m_player->stop();
    }
}

void QtPlayback::set_position(qint64 milliseconds) {
    if (m_reloading) {
        m_reload_position = milliseconds;
        Q_EMIT position_changed(milliseconds);
        return;
    }
    // Qt reports the old position for a while after a seek: only a fresh report before
    // the loop's end arms the jump again, or a seek back to A would be repeated.
    m_last_position = std::numeric_limits<qint64>::max();
    if (m_starting_at) {
        m_starting_at = milliseconds;
    }
    m_player->setPosition(milliseconds);
}

qint64 QtPlayback::position() const {
    return m_reloading ? m_reload_position : m_player->position();
}

qint64 QtPlayback::duration() const {
    return m_reloading ? m_reload_duration : m_player->duration();
}

void QtPlayback::set_volume(float volume) {
    m_output->setVolume(volume);
}

float QtPlayback::volume() const {
    return m_output->volume();
}

void QtPlayback::set_rate(double rate) {
    m_rate = rate;
    m_player->setPlaybackRate(rate);
}

double QtPlayback::rate() const {
    return m_rate;
}

void QtPlayback::set_loop(const std::optional<Loop>& loop) {
    m_loop = loop;
    if (m_loop && position() >= m_loop->end) {
        set_position(m_loop->start);
    }
    update_watch();
}

void QtPlayback::media_status_changed(QMediaPlayer::MediaStatus status) {
    if (status != QMediaPlayer::LoadedMedia) {
        return;
    }
    if (m_reloading) {
        m_reloading = false;
        if (m_player->playbackRate() != m_rate) {
            m_player->setPlaybackRate(m_rate);
        }
        if (m_reload_position != 0) {
            set_position(m_reload_position);
        }
        if (m_play_requested) {
            m_player->play();
        }
    } else if (m_fresh_source) {
        m_fresh_source = false;
        m_waiting_loaded = m_player->playbackState() != QMediaPlayer::PlayingState;
    }
}

void QtPlayback::player_state_changed(QMediaPlayer::PlaybackState state) {
    if (m_reloading) {
        return;
    }
    if (state == QMediaPlayer::PlayingState) {
        m_waiting_loaded = false;
        m_starting_at = m_player->position();
    } else {
        m_starting_at.reset();
        change_state(state);
    }
    update_watch();
}

void QtPlayback::player_position_changed(qint64 position) {
    if (m_reloading) {
        return;
    }
    if (m_starting_at && position != *m_starting_at) {
        m_starting_at.reset();
        change_state(QMediaPlayer::PlayingState);
        update_watch();
    }
    Q_EMIT position_changed(position);
}

void QtPlayback::update_watch() {
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    if (m_starting_at || (m_loop && playing)) {
        m_watch->start();
    } else {
        m_watch->stop();
    }
}

void QtPlayback::watch() {
    const qint64 now = m_player->position();
    if (m_starting_at) {
        if (now == *m_starting_at) {
            return;
        }
        m_starting_at.reset();
        change_state(QMediaPlayer::PlayingState);
        update_watch();
    }
    if (m_loop && m_last_position < m_loop->end && now >= m_loop->end) {
        set_position(m_loop->start);
        return;
    }
    m_last_position = now;
}

} // namespace taktstube::media_player
