// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicks.h"

#include "private_sound_server.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace taktstube::testing {

std::vector<ClickOnset> find_clicks(const std::vector<qint16>& samples, int quiet_frames) {
    // Near silence lies below this; the quietest click of the program peaks far above it.
    constexpr int QUIET = 64;
    // The peak is looked for in the first part of a click only, well inside any beat interval.
    constexpr qint64 PEAK_WINDOW = 2000;
    std::vector<ClickOnset> clicks;
    qint64 quiet = quiet_frames;
    const auto size = qint64(samples.size());
    for (qint64 frame = 0; frame < size; ++frame) {
        if (std::abs(int(samples[size_t(frame)])) < QUIET) {
            ++quiet;
            continue;
        }
        if (quiet >= quiet_frames) {
            const qint64 end = std::min(size, frame + PEAK_WINDOW);
            int peak = 0;
            for (qint64 i = frame; i < end; ++i)
                peak = std::max(peak, std::abs(int(samples[size_t(i)])));
            qint64 onset = frame;
            while (onset < end && std::abs(int(samples[size_t(onset)])) * 2 < peak)
                ++onset;
            clicks.push_back({onset, peak});
        }
        quiet = 0;
    }
    return clicks;
}

ClickSpacing measure_spacing(const std::vector<ClickOnset>& clicks,
                             const std::vector<int>& intervals_ms) {
    ClickSpacing result;
    double nominal_total = 0;
    for (size_t i = 1; i < clicks.size() && i - 1 < intervals_ms.size(); ++i) {
        const double nominal = intervals_ms[i - 1] * PrivateSoundServer::SAMPLE_RATE / 1000.0;
        const double deviation = std::abs(double(clicks[i].frame - clicks[i - 1].frame) - nominal);
        result.deviations.push_back(deviation);
        result.max_deviation = std::max(result.max_deviation, deviation);
        nominal_total += nominal;
        result.drift = double(clicks[i].frame - clicks.front().frame) - nominal_total;
    }
    return result;
}

} // namespace taktstube::testing
