// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/practice_clock.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace taktstube::practice_clock {

namespace {

// The wall clock, not a steady one: a steady clock may stand still during a standby.
double wall_clock_now() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

} // namespace

bool is_running(const ClockState& state) {
    return state.started_at.has_value();
}

qint64 elapsed_seconds(const ClockState& state, std::optional<double> now) {
    if (!state.started_at)
        return state.before;
    // Only whole seconds count: started at 100.0 and read at 103.9, the stretch is 3.
    const double stretch = std::trunc(now.value_or(wall_clock_now()) - *state.started_at);
    return state.before + static_cast<qint64>(std::max(stretch, 0.0));
}

ClockState start(const ClockState& state, std::optional<double> now) {
    if (is_running(state))
        return state;
    // The earlier seconds are carried over, so starting after a pause resumes the count.
    return {.before = state.before, .started_at = now.value_or(wall_clock_now())};
}

ClockState pause(const ClockState& state, std::optional<double> now) {
    if (!is_running(state))
        return state;
    // The running stretch moves into `before` and the start is cleared together, or the stretch
    // would be counted twice.
    return {.before = elapsed_seconds(state, now), .started_at = std::nullopt};
}

int recorded_minutes(qint64 seconds) {
    // 150 seconds are 2.5 minutes and become 2, while 210 seconds are 3.5 and become 4.
    const double minutes = std::nearbyint(static_cast<double>(seconds) / 60.0);
    return std::max(1, static_cast<int>(minutes));
}

int minutes_on_the_clock(const ClockState& state, std::optional<double> now) {
    const qint64 seconds = elapsed_seconds(state, now);
    // Zero is handled here because recorded_minutes would turn it into 1; a single second already
    // shows 1.
    return seconds > 0 ? recorded_minutes(seconds) : 0;
}

} // namespace taktstube::practice_clock
