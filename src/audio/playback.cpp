// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/playback.h"

#if TAKTSTUBE_HAVE_GSTREAMER
#include "audio/tempo_keeping_playback.h"
#else
#include "audio/stretching_playback.h"
#endif

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::media_player {

// Works in whole seconds and drops the rest, so 59999 ms gives "00:59". 3725000 ms is 3725 s: 1
// hour, 62 % 60 = 2 minutes and 5 seconds, hence "1:02:05".
QString _format_clock(qint64 milliseconds) {
    const qint64 total_seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const qint64 hours = total_seconds / 3600;
    const qint64 minutes = total_seconds / 60 % 60;
    const qint64 seconds = total_seconds % 60;
    const QString minutes_and_seconds =
        u"%1:%2"_s.arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0) {
        return minutes_and_seconds;
    }
    return u"%1:%2"_s.arg(QString::number(hours), minutes_and_seconds);
}

// The state is stored before the signal goes out, so a slot that asks playback_state() already
// gets the new one.
void Playback::change_state(QMediaPlayer::PlaybackState state) {
    if (state != m_state) {
        m_state = state;
        Q_EMIT playback_state_changed(state);
    }
}

// The last reported position starts at -1, so a first report at 0 still goes out.
void Playback::report_position() {
    const qint64 now = position();
    if (now != m_last_reported) {
        m_last_reported = now;
        Q_EMIT position_changed(now);
    }
}

Playback* new_recording_playback(QObject* parent) {
#if TAKTSTUBE_HAVE_GSTREAMER
    return new TempoKeepingPlayback(parent);
#else
    return new StretchingPlayback(parent);
#endif
}

} // namespace taktstube::media_player
