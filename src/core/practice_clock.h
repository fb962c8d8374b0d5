// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <optional>

namespace taktstube {

// The practice clock as a value. Time is taken from the wall clock (seconds since the epoch,
// with fraction) so that a standby of the computer counts as practice time.
struct ClockState {
    qint64 before = 0;                // whole seconds of earlier running stretches
    std::optional<double> started_at; // start of the running stretch; absent when not running

    friend bool operator==(const ClockState&, const ClockState&) = default;
};

namespace practice_clock {

// A clock that never ran, or was reset.
inline constexpr ClockState STOPPED{};

bool is_running(const ClockState& state);
// Whole seconds on the clock; a wall clock set back never makes a stretch negative.
qint64 elapsed_seconds(const ClockState& state, std::optional<double> now = std::nullopt);
// A running clock stays as it is.
ClockState start(const ClockState& state, std::optional<double> now = std::nullopt);
// Drops the fraction of a second of the stretch; a clock not running stays as it is.
ClockState pause(const ClockState& state, std::optional<double> now = std::nullopt);
// Nearest whole minute (halves to even), at least 1.
int recorded_minutes(qint64 seconds);
// recorded_minutes of the clock, or 0 while it shows no time.
int minutes_on_the_clock(const ClockState& state, std::optional<double> now = std::nullopt);

} // namespace practice_clock

} // namespace taktstube
