// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QtGlobal>
#include <vector>

namespace taktstube::testing {

// A note of a generated accordion recording.
struct PlayedNote {
    // The start of its attack.
    qint64 frame = 0;
    // One frequency per button held: several make a chord.
    QList<double> pitches;
    double attack_ms = 10;
    // From the start of the attack to the start of its release.
    double length_ms = 200;
    // Peak level of each pitch.
    double level = 0.2;
};

// Mono audio of reed-like tones: each pitch sounds on two reeds a little apart in tuning (the
// accordion's tremolo), each rich in harmonics, rising linearly over the attack and dying away
// over 15 ms after the note's length. Notes may overlap; the result is `frames` long.
std::vector<float> play_notes(const std::vector<PlayedNote>& notes, qint64 frames, int rate);

// Adds white noise of the given RMS level in dBFS, always the same for the same seed.
void add_noise(std::vector<float>& samples, double dbfs, quint32 seed = 1);

} // namespace taktstube::testing
