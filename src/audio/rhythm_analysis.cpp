// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/rhythm_analysis.h"

#include <algorithm>
#include <array>
#include <aubio/aubio.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::rhythm {

namespace {

// aubio finds the notes with its spectral flux on 1024-sample windows every 256 samples (5.8 ms
// at 44.1 kHz). On generated reed tones with tremolo, chords and legato runs over -50 dBFS noise,
// "specflux" found every note where "hfc", "complex" and "kl" missed most and "energy" missed
// legato steps; a threshold of 0.04 catches legato steps 95 ms apart (0.05 missed some, 0.03
// and 0.02 found no more but false ones), and what it adds over a held note is sorted out below.
// The silence gate lies under any note (-60 dBFS); notes closer than 50 ms count as one
// (sixteenths at 240 BPM lie 62 ms apart).
constexpr char ONSET_METHOD[] = "specflux";
constexpr uint_t ONSET_WINDOW = 1024;
constexpr uint_t ONSET_HOP = 256;
constexpr smpl_t ONSET_THRESHOLD = 0.04f;
constexpr smpl_t ONSET_SILENCE_DB = -60.0f;
constexpr smpl_t ONSET_MINIMUM_INTERVAL_MS = 50.0f;
constexpr int SETTLE_SECONDS = 15;

// aubio's time, taken back by its delay, lies within a few milliseconds of a reed's attack but
// 5 ms after a click. Where sound rises sharply (a click, a note out of quiet), a linear
// predictor fitted to the sound just before the candidate leaves the new sound in its error from
// its first sample, which marks the start exactly. Under a held note the predictor cannot part
// close pitches in the few milliseconds it has, so a legato step keeps aubio's time.
constexpr int PREDICTOR_ORDER = 32;
constexpr double TRAINING_MS = 20.0;
constexpr double SEARCH_BEFORE_MS = 40.0;
constexpr double SEARCH_AFTER_MS = 30.0;
// The error counts as new sound above this many times its power before the note, or above
// about -70 dBFS (digital silence).
constexpr double NEW_SOUND_FACTOR = 4.0;
constexpr double FLOOR_POWER = 1e-7;
// A sharp rise: over its first 3 ms the error is ten times the threshold on average.
constexpr double SHARP_RISE = 10.0;
constexpr double RISE_MS = 3.0;
// A note's attack is over by then, so the next one is looked for only beyond it.
constexpr double ATTACK_MS = 25.0;
// What sounds within this time of the first frame cannot be told from what was there before.
constexpr double HISTORY_MS = 60.0;
// A step to a new pitch is told from a swell of the held note, or from the note's own end, by the
// spectra before and after: most of the sound after lies where there was little before, and it
// is not much quieter.
constexpr uint_t SPECTRUM_WINDOW = 1024;
constexpr double PITCH_GAP_MS = 10.0;
constexpr double NEW_BIN_FACTOR = 4.0;
constexpr double NEW_PITCH_SHARE = 0.3;
constexpr double QUIETER_AFTER = 0.5;

struct FvecDeleter {
    void operator()(fvec_t* vector) const { del_fvec(vector); }
};
struct OnsetDeleter {
    void operator()(aubio_onset_t* onset) const { del_aubio_onset(onset); }
};

// aubio's onsets in [keep_from, keep_until), listening from `from` on.
std::vector<qint64> aubio_candidates(std::span<const float> samples, int sample_rate, qint64 from,
                                     qint64 keep_from, qint64 keep_until) {
    std::unique_ptr<aubio_onset_t, OnsetDeleter> onset(
        new_aubio_onset(ONSET_METHOD, ONSET_WINDOW, ONSET_HOP, uint_t(sample_rate)));
    if (!onset) {
        return {};
    }
    aubio_onset_set_threshold(onset.get(), ONSET_THRESHOLD);
    aubio_onset_set_silence(onset.get(), ONSET_SILENCE_DB);
    aubio_onset_set_minioi_ms(onset.get(), ONSET_MINIMUM_INTERVAL_MS);
    std::unique_ptr<fvec_t, FvecDeleter> hop(new_fvec(ONSET_HOP));
    std::unique_ptr<fvec_t, FvecDeleter> found(new_fvec(1));
    std::vector<qint64> candidates;
    const auto size = qint64(samples.size());
    // aubio reports an onset a few hops late; silence after the end lets it report the last ones.
    const qint64 end = std::min(keep_until + sample_rate, size) + qint64(ONSET_WINDOW) * 2;
    for (qint64 start = from; start < end; start += ONSET_HOP) {
        for (qint64 i = 0; i < qint64(ONSET_HOP); ++i) {
            hop->data[i] = start + i < size ? samples[size_t(start + i)] : 0.0f;
        }
        aubio_onset_do(onset.get(), hop.get(), found.get());
        if (found->data[0] > 0) {
            const qint64 frame = from + qint64(aubio_onset_get_last(onset.get()));
            if (frame >= keep_from && frame < std::min(keep_until, size) &&
                (candidates.empty() || frame > candidates.back())) {
                candidates.push_back(frame);
            }
        }
    }
    return candidates;
}

// A long recording is searched in two halves at once. The second half starts listening a while
// before its share, so that aubio's running thresholds have settled by then.
std::vector<qint64> aubio_candidates(std::span<const float> samples, int sample_rate) {
    const auto size = qint64(samples.size());
    const auto settle = qint64(SETTLE_SECONDS) * sample_rate;
    if (size < 4 * settle) {
        return aubio_candidates(samples, sample_rate, 0, 0, size);
    }
    const qint64 middle = size / 2;
    std::vector<qint64> second;
    std::thread helper(
        [&] { second = aubio_candidates(samples, sample_rate, middle - settle, middle, size); });
    std::vector<qint64> candidates = aubio_candidates(samples, sample_rate, 0, 0, middle);
    helper.join();
    candidates.insert(candidates.end(), second.cbegin(), second.cend());
    return candidates;
}

using Predictor = std::array<double, PREDICTOR_ORDER + 1>;

// Linear prediction coefficients (a[0] = 1) of a Hann-windowed stretch by Levinson-Durbin; the
// error of x[n] is the sum of a[k] * x[n - k].
Predictor fit_predictor(std::span<const float> stretch) {
    const auto count = stretch.size();
    std::vector<double> windowed(count);
    for (size_t n = 0; n < count; ++n) {
        const double weight =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(n) + 0.5) / double(count));
        windowed[n] = weight * stretch[n];
    }
    std::array<double, PREDICTOR_ORDER + 1> correlation{};
    for (int lag = 0; lag <= PREDICTOR_ORDER; ++lag) {
        double sum = 0;
        for (size_t n = size_t(lag); n < count; ++n) {
            sum += windowed[n] * windowed[n - size_t(lag)];
        }
        correlation[size_t(lag)] = sum;
    }
    Predictor a{};
    a[0] = 1;
    // A little white noise keeps the recursion stable on silence and pure tones.
    double error = correlation[0] * (1 + 1e-9) + 1e-12;
    for (int i = 1; i <= PREDICTOR_ORDER; ++i) {
        double acc = correlation[size_t(i)];
        for (int k = 1; k < i; ++k) {
            acc += a[size_t(k)] * correlation[size_t(i - k)];
        }
        const double reflection = -acc / error;
        Predictor previous = a;
        for (int k = 1; k < i; ++k) {
            a[size_t(k)] = previous[size_t(k)] + reflection * previous[size_t(i - k)];
        }
        a[size_t(i)] = reflection;
        error *= 1 - reflection * reflection;
        if (error <= 0) {
            break;
        }
    }
    return a;
}

double prediction_error(std::span<const float> samples, const Predictor& a, qint64 n) {
    double sum = samples[size_t(n)];
    const qint64 order = std::min<qint64>(PREDICTOR_ORDER, n);
    for (qint64 k = 1; k <= order; ++k) {
        sum += a[size_t(k)] * samples[size_t(n - k)];
    }
    return sum;
}

// The first frame of a sharply rising sound near `candidate`, searching no earlier than
// `earliest`; empty where the sound rises gently or not at all.
std::optional<qint64> attack_start(std::span<const float> samples, int sample_rate,
                                   qint64 candidate, qint64 earliest) {
    const double per_ms = sample_rate / 1000.0;
    const auto size = qint64(samples.size());
    const qint64 search_begin =
        std::max(candidate - qint64(SEARCH_BEFORE_MS * per_ms), std::max<qint64>(earliest, 0));
    const qint64 search_end = std::min(candidate + qint64(SEARCH_AFTER_MS * per_ms), size);
    if (search_begin >= search_end) {
        return std::nullopt;
    }
    const qint64 training_begin = std::max<qint64>(search_begin - qint64(TRAINING_MS * per_ms), 0);
    Predictor predictor{};
    predictor[0] = 1;
    double baseline = 0;
    if (search_begin - training_begin > 4 * PREDICTOR_ORDER) {
        predictor = fit_predictor(
            samples.subspan(size_t(training_begin), size_t(search_begin - training_begin)));
        for (qint64 n = training_begin + PREDICTOR_ORDER; n < search_begin; ++n) {
            const double error = prediction_error(samples, predictor, n);
            baseline += error * error;
        }
        baseline /= double(search_begin - training_begin - PREDICTOR_ORDER);
    }
    const double threshold = std::max(NEW_SOUND_FACTOR * baseline, FLOOR_POWER);
    // Page's cumulative sum: the new sound begins where the sum last left zero.
    double sum = 0;
    qint64 start = search_begin;
    for (qint64 n = search_begin; n < search_end; ++n) {
        const double error = prediction_error(samples, predictor, n);
        sum = std::max(0.0, sum + error * error - threshold);
        if (sum == 0) {
            start = n + 1;
        }
    }
    if (sum == 0 || start >= search_end) {
        return std::nullopt;
    }
    double rise = 0;
    const qint64 rise_end = std::min(search_end, start + qint64(RISE_MS * per_ms));
    for (qint64 n = start; n < rise_end; ++n) {
        const double error = prediction_error(samples, predictor, n);
        rise += error * error;
    }
    rise /= double(rise_end - start) * threshold;
    if (rise < SHARP_RISE) {
        return std::nullopt;
    }
    return start;
}

// Power spectra of Hann-windowed stretches through aubio's FFT.
class Spectra {
public:
    Spectra()
        : m_fft(new_aubio_fft(SPECTRUM_WINDOW))
        , m_input(new_fvec(SPECTRUM_WINDOW))
        , m_spectrum(new_cvec(SPECTRUM_WINDOW)) {}

    // Empty where the stretch does not lie wholly inside the samples.
    std::optional<std::vector<double>> of(std::span<const float> samples, qint64 begin) {
        if (!m_fft || begin < 0 || begin + qint64(SPECTRUM_WINDOW) > qint64(samples.size())) {
            return std::nullopt;
        }
        for (uint_t n = 0; n < SPECTRUM_WINDOW; ++n) {
            const double weight =
                0.5 - 0.5 * std::cos(2 * std::numbers::pi * (n + 0.5) / SPECTRUM_WINDOW);
            m_input->data[n] = smpl_t(weight * samples[size_t(begin) + n]);
        }
        aubio_fft_do(m_fft.get(), m_input.get(), m_spectrum.get());
        std::vector<double> power(m_spectrum->length);
        for (uint_t k = 0; k < m_spectrum->length; ++k) {
            power[k] = double(m_spectrum->norm[k]) * m_spectrum->norm[k];
        }
        return power;
    }

private:
    struct FftDeleter {
        void operator()(aubio_fft_t* fft) const { del_aubio_fft(fft); }
    };
    struct CvecDeleter {
        void operator()(cvec_t* vector) const { del_cvec(vector); }
    };
    std::unique_ptr<aubio_fft_t, FftDeleter> m_fft;
    std::unique_ptr<fvec_t, FvecDeleter> m_input;
    std::unique_ptr<cvec_t, CvecDeleter> m_spectrum;
};

// Whether the sound after `candidate` holds a new pitch rather than the swelling of the note
// before it: most of its energy lies where there was little before.
bool brings_new_pitch(std::span<const float> samples, int sample_rate, qint64 candidate,
                      Spectra& spectra) {
    const double per_ms = sample_rate / 1000.0;
    const auto before =
        spectra.of(samples, candidate - qint64(PITCH_GAP_MS * per_ms) - SPECTRUM_WINDOW);
    const auto after = spectra.of(samples, candidate + qint64(ATTACK_MS * per_ms));
    // Too near either end of the recording to tell.
    if (!before || !after) {
        return false;
    }
    double total = 0;
    double total_before = 0;
    double fresh = 0;
    for (size_t k = 0; k < after->size(); ++k) {
        total += (*after)[k];
        total_before += (*before)[k];
        if ((*after)[k] > NEW_BIN_FACTOR * (*before)[k]) {
            fresh += (*after)[k];
        }
    }
    return total > 0 && total >= QUIETER_AFTER * total_before && fresh >= NEW_PITCH_SHARE * total;
}

} // namespace

std::vector<qint64> detect_onsets(std::span<const float> samples, int sample_rate) {
    std::vector<qint64> onsets;
    if (sample_rate <= 0) {
        return onsets;
    }
    const double per_ms = sample_rate / 1000.0;
    const auto attack = qint64(ATTACK_MS * per_ms);
    const auto history = qint64(HISTORY_MS * per_ms);
    Spectra spectra;
    for (const qint64 candidate : aubio_candidates(samples, sample_rate)) {
        if (candidate < history) {
            continue;
        }
        const qint64 earliest = onsets.empty() ? 0 : onsets.back() + attack;
        std::optional<qint64> start = attack_start(samples, sample_rate, candidate, earliest);
        if (!start && brings_new_pitch(samples, sample_rate, candidate, spectra)) {
            start = candidate;
        }
        if (start && (onsets.empty() || *start > onsets.back())) {
            onsets.push_back(*start);
        }
    }
    return onsets;
}

std::vector<GridPoint> grid_at(const std::vector<GridPoint>& beats, Resolution resolution) {
    if (resolution == Resolution::Beats || beats.size() < 2) {
        return beats;
    }
    std::vector<GridPoint> grid;
    grid.reserve(beats.size() * 2 - 1);
    for (size_t i = 0; i < beats.size(); ++i) {
        if (i > 0) {
            grid.push_back({beats[i - 1].frame + (beats[i].frame - beats[i - 1].frame) / 2, false});
        }
        grid.push_back(beats[i]);
    }
    return grid;
}

Closeness closeness_of(double offset_ms) {
    const double distance = std::abs(offset_ms);
    if (distance <= CLOSE_MS) {
        return Closeness::Close;
    }
    return distance <= NEAR_MS ? Closeness::Near : Closeness::Far;
}

std::vector<PlacedOnset> place_onsets(const std::vector<qint64>& onsets,
                                      const std::vector<GridPoint>& grid, int sample_rate) {
    std::vector<PlacedOnset> placed;
    if (grid.empty() || sample_rate <= 0) {
        return placed;
    }
    const qint64 lead = grid.size() > 1 ? (grid[1].frame - grid[0].frame) / 2 : 0;
    const qint64 tail = grid.size() > 1 ? (grid.back().frame - grid[grid.size() - 2].frame) / 2 : 0;
    for (const qint64 frame : onsets) {
        if (frame < grid.front().frame - lead || frame > grid.back().frame + tail) {
            continue;
        }
        const auto after = std::lower_bound(
            grid.cbegin(), grid.cend(), frame,
            [](const GridPoint& point, qint64 value) { return point.frame < value; });
        auto nearest = after == grid.cend() ? std::prev(after) : after;
        if (after != grid.cbegin() && after != grid.cend() &&
            frame - std::prev(after)->frame <= after->frame - frame) {
            nearest = std::prev(after);
        }
        const double offset = double(frame - nearest->frame) * 1000.0 / sample_rate;
        placed.push_back({frame, nearest->frame, offset, closeness_of(offset)});
    }
    return placed;
}

Summary summarise(const std::vector<PlacedOnset>& placed) {
    Summary summary;
    summary.count = int(placed.size());
    if (placed.empty()) {
        return summary;
    }
    double sum = 0;
    int close = 0;
    for (const PlacedOnset& onset : placed) {
        sum += onset.offset_ms;
        close += onset.closeness == Closeness::Close ? 1 : 0;
    }
    summary.mean_ms = sum / double(placed.size());
    double squares = 0;
    for (const PlacedOnset& onset : placed) {
        squares += (onset.offset_ms - summary.mean_ms) * (onset.offset_ms - summary.mean_ms);
    }
    summary.spread_ms = std::sqrt(squares / double(placed.size()));
    summary.percent_close = 100.0 * close / double(placed.size());
    return summary;
}

QString summary_line(const Summary& summary) {
    const double mean = std::nearbyint(summary.mean_ms);
    return u"%1 · im Mittel %2 ms %3 · Streuung ±%4 ms · %5 % innerhalb ±20 ms"_s.arg(
        summary.count == 1 ? u"1 Ton"_s : u"%1 Töne"_s.arg(summary.count),
        QString::number(std::abs(mean), 'f', 0), mean < 0 ? u"zu früh"_s : u"zu spät"_s,
        QString::number(std::nearbyint(summary.spread_ms), 'f', 0),
        QString::number(std::nearbyint(summary.percent_close), 'f', 0));
}

std::vector<EnvelopeColumn> envelope(std::span<const float> samples, int columns) {
    std::vector<EnvelopeColumn> result;
    if (columns <= 0 || samples.empty()) {
        return result;
    }
    result.reserve(size_t(columns));
    const auto size = qint64(samples.size());
    for (qint64 column = 0; column < columns; ++column) {
        const qint64 begin = column * size / columns;
        const qint64 end = std::max(begin + 1, (column + 1) * size / columns);
        EnvelopeColumn part{samples[size_t(std::min(begin, size - 1))],
                            samples[size_t(std::min(begin, size - 1))]};
        for (qint64 n = begin; n < std::min(end, size); ++n) {
            part.minimum = std::min(part.minimum, samples[size_t(n)]);
            part.maximum = std::max(part.maximum, samples[size_t(n)]);
        }
        result.push_back(part);
    }
    return result;
}

} // namespace taktstube::rhythm
