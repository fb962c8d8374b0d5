// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <span>
#include <vector>

// Where the notes of a recording sit against the beats it was played to: note onsets found in the
// audio, the grid of beats (or half beats), and the figures the rhythm strip shows.
namespace taktstube::rhythm {

// A beat of the recording, in frames of the recording.
struct GridPoint {
    qint64 frame = 0;
    bool bar_start = false;

    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

enum class Resolution { Beats, HalfBeats };

// How close a note came to its grid point: within ±20 ms, to ±40 ms, or beyond.
enum class Closeness { Close, Near, Far };

inline constexpr double CLOSE_MS = 20.0;
inline constexpr double NEAR_MS = 40.0;

// The frames at which notes begin (the start of each attack), in ascending order. `samples` is
// one channel of audio at `sample_rate`, full scale ±1. Notes in the first 60 ms cannot be told
// from the sound the recording began with and are not reported, nor, unless they rise sharply,
// notes in the last 50 ms. Long recordings use a second
// thread.
std::vector<qint64> detect_onsets(std::span<const float> samples, int sample_rate);

// The beats themselves, or the beats with the midpoint between each two consecutive ones added
// (which never starts a bar).
std::vector<GridPoint> grid_at(const std::vector<GridPoint>& beats, Resolution resolution);

// A note placed on its nearest grid point.
struct PlacedOnset {
    qint64 frame = 0;
    qint64 grid_frame = 0;
    // Negative when the note came early.
    double offset_ms = 0;
    Closeness closeness = Closeness::Close;
};

Closeness closeness_of(double offset_ms);

// Each onset on the grid point nearest to it. Onsets more than half a grid spacing before the
// first point or after the last belong to no beat of the recording and are left out.
std::vector<PlacedOnset> place_onsets(const std::vector<qint64>& onsets,
                                      const std::vector<GridPoint>& grid, int sample_rate);

struct Summary {
    int count = 0;
    double mean_ms = 0;
    // Standard deviation of the offsets around their mean, over all notes placed.
    double spread_ms = 0;
    double percent_close = 0;
};

Summary summarise(const std::vector<PlacedOnset>& placed);
// "{n} Töne · im Mittel {x} ms zu früh · Streuung ±{y} ms · {p} % innerhalb ±20 ms" ("1 Ton" for
// one), the figures rounded to whole numbers (halves to even); "zu spät" unless the rounded mean
// is negative.
QString summary_line(const Summary& summary);

// The lowest and highest sample of one column of a drawn waveform.
struct EnvelopeColumn {
    float minimum = 0;
    float maximum = 0;
};

// The waveform squeezed into `columns` columns of equal share of the samples.
std::vector<EnvelopeColumn> envelope(std::span<const float> samples, int columns);

} // namespace taktstube::rhythm
