// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <vector>

namespace taktstube::testing {

// A click found in recorded audio.
struct ClickOnset {
    // The first frame reaching half the click's own peak, which does not move with its loudness.
    qint64 frame = 0;
    int peak = 0;
};

// Clicks are sounds that rise out of at least `quiet_frames` frames of near silence.
std::vector<ClickOnset> find_clicks(const std::vector<qint16>& samples, int quiet_frames = 1000);

// How far apart the clicks lie, against beat intervals of whole milliseconds.
struct ClickSpacing {
    // Largest deviation of a click-to-click spacing from its interval, and the deviations.
    std::vector<double> deviations;
    double max_deviation = 0;
    // Time of all clicks minus the sum of their intervals.
    double drift = 0;
};

// `intervals_ms[i]` is the interval from click i to click i + 1; all figures in frames of the
// private sound server's rate.
ClickSpacing measure_spacing(const std::vector<ClickOnset>& clicks,
                             const std::vector<int>& intervals_ms);

} // namespace taktstube::testing
