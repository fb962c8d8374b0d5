// SPDX-License-Identifier: GPL-3.0-or-later
#include "played_notes.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace taktstube::testing {

namespace {

constexpr int HARMONICS = 10;
constexpr double RELEASE_MS = 15;
// The second reed beats against the first a few times a second.
constexpr double TREMOLO_HZ = 2.5;
// Its share of the level: the beating swells and fades the tone without silencing it.
constexpr double SECOND_REED = 0.6;

// Harmonics fall off as a reed's do; their phases are fixed but unrelated, as a reed's are.
double harmonic_weight(int harmonic) {
    return 1.0 / std::pow(double(harmonic), 0.8);
}

double harmonic_phase(int harmonic) {
    return std::fmod(harmonic * 2.3999632, 2 * std::numbers::pi);
}

} // namespace

std::vector<float> play_notes(const std::vector<PlayedNote>& notes, qint64 frames, int rate) {
    std::vector<float> samples(size_t(std::max<qint64>(frames, 0)), 0.0f);
    double weights = 0;
    for (int harmonic = 1; harmonic <= HARMONICS; ++harmonic)
        weights += harmonic_weight(harmonic);
    for (const PlayedNote& note : notes) {
        const auto attack = std::max<qint64>(1, qint64(note.attack_ms * rate / 1000));
        const auto length = qint64(note.length_ms * rate / 1000);
        const auto release = qint64(RELEASE_MS * rate / 1000);
        const qint64 end = std::min(frames, note.frame + length + release);
        const double gain = note.level / weights / (1 + SECOND_REED);
        for (const double pitch : note.pitches) {
            for (const auto& [tuning, share] :
                 {std::pair{pitch, 1.0}, std::pair{pitch + TREMOLO_HZ, SECOND_REED}}) {
                for (int harmonic = 1; harmonic * tuning < rate / 2.0 && harmonic <= HARMONICS;
                     ++harmonic) {
                    // A rotating phasor is much cheaper than a sine per sample.
                    const double step = 2 * std::numbers::pi * harmonic * tuning / rate;
                    const std::complex<double> turn = std::polar(1.0, step);
                    std::complex<double> phasor = std::polar(1.0, harmonic_phase(harmonic));
                    const double amplitude = share * gain * harmonic_weight(harmonic);
                    for (qint64 frame = std::max<qint64>(note.frame, 0); frame < end; ++frame) {
                        const qint64 since = frame - note.frame;
                        double shape = 1.0;
                        if (since < attack)
                            shape = double(since) / double(attack);
                        else if (since >= length)
                            shape = 1.0 - double(since - length) / double(release);
                        samples[size_t(frame)] += float(amplitude * shape * phasor.imag());
                        phasor *= turn;
                        if ((since & 1023) == 0)
                            phasor /= std::abs(phasor);
                    }
                }
            }
        }
    }
    return samples;
}

void add_noise(std::vector<float>& samples, double dbfs, quint32 seed) {
    QRandomGenerator random(seed);
    // Uniform noise of this width has the wanted RMS.
    const double width = std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0);
    for (float& sample : samples)
        sample += float(width * (2 * random.generateDouble() - 1));
}

} // namespace taktstube::testing
