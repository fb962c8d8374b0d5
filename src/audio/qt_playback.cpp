// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/qt_playback.h"

#include <QAudioOutput>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace taktstube::media_player {

namespace {

// Qt's own player reports the position about every 100 ms; a loop needs a closer look.
constexpr int LOOP_WATCH_MILLISECONDS = 5;

} // namespace

QtPlayback::QtPlayback(QObject* parent)
    : Playback(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
    , m_loop_watch(new QTimer(this)) {
    m_player->setAudioOutput(m_output);
    m_loop_watch->setTimerType(Qt::PreciseTimer);
    m_loop_watch->setInterval(LOOP_WATCH_MILLISECONDS);
    connect(m_loop_watch, &QTimer::timeout, this, &QtPlayback::watch_loop);
    connect(m_player, &QMediaPlayer::positionChanged, this, &Playback::position_changed);
    connect(m_player, &QMediaPlayer::durationChanged, this, &Playback::duration_changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                update_loop_watch();
                Q_EMIT playback_state_changed(state);
            });
    connect(m_player, &QMediaPlayer::errorOccurred, this, &Playback::error_occurred);
}

void QtPlayback::set_video_output(QObject* output) {
    m_player->setVideoOutput(output);
}

void QtPlayback::set_source(const QString& path) {
    m_player->setSource(QUrl::fromLocalFile(path));
}

void QtPlayback::clear_source() {
    m_player->stop();
    m_player->setSource(QUrl());
}

void QtPlayback::play() {
    m_player->play();
}

void QtPlayback::pause() {
    m_player->pause();
}

void QtPlayback::stop() {
    m_player->stop();
}

void QtPlayback::set_position(qint64 milliseconds) {
    // Qt reports the old position for a while after a seek: only a fresh report before
    // the loop's end arms the jump again, or a seek back to A would be repeated.
    m_last_position = std::numeric_limits<qint64>::max();
    m_player->setPosition(milliseconds);
}

qint64 QtPlayback::position() const {
    return m_player->position();
}

qint64 QtPlayback::duration() const {
    return m_player->duration();
}

QMediaPlayer::PlaybackState QtPlayback::playback_state() const {
    return m_player->playbackState();
}

void QtPlayback::set_volume(float volume) {
    m_output->setVolume(volume);
}

float QtPlayback::volume() const {
    return m_output->volume();
}

void QtPlayback::set_rate(double rate) {
    m_player->setPlaybackRate(rate);
}

double QtPlayback::rate() const {
    return m_player->playbackRate();
}

void QtPlayback::set_loop(const std::optional<Loop>& loop) {
    m_loop = loop;
    if (m_loop && position() >= m_loop->end) {
        set_position(m_loop->start);
    }
    update_loop_watch();
}

void QtPlayback::update_loop_watch() {
    if (m_loop && m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_loop_watch->start();
    } else {
        m_loop_watch->stop();
    }
}

void QtPlayback::watch_loop() {
    const qint64 now = position();
    if (m_loop && m_last_position < m_loop->end && now >= m_loop->end) {
        set_position(m_loop->start);
        return;
    }
    m_last_position = now;
}

} // namespace taktstube::media_player
