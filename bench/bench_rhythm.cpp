// SPDX-License-Identifier: GPL-3.0-or-later
// How long the rhythm strip waits for its figures: onsets found in a five-minute recording (reed
// tones, chords and legato runs at 120 BPM over -50 dBFS noise), placed on the half-beat grid
// and summed up, against a floor of one plain pass over the same samples (an RMS envelope in
// 10 ms blocks), with the waveform envelope for the strip apart.
//
//   bench_rhythm [runs]      (default 5 runs; the best of them counts)
#include "audio/rhythm_analysis.h"
#include "collection.h"
#include "played_notes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <limits>
#include <time.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::rhythm;

namespace {

constexpr int RATE = 44100;
constexpr int BPM = 120;
constexpr int MINUTES = 5;

struct Recording {
    std::vector<float> samples;
    std::vector<GridPoint> beats;
    int notes = 0;
};

// Two bars of single notes, two of chords and two of legato eighths, over and over, each note
// off its grid point by up to ±30 ms.
Recording generate() {
    Recording recording;
    const qint64 frames = qint64(MINUTES) * 60 * RATE;
    const qint64 interval = qint64(60) * RATE / BPM;
    for (qint64 frame = RATE / 2, i = 0; frame < frames; frame += interval, ++i)
        recording.beats.push_back({frame, i % 4 == 0});
    const std::vector<GridPoint> halves = grid_at(recording.beats, Resolution::HalfBeats);
    const QList<double> tune = {392.0, 493.9, 587.3, 784.0, 659.3, 523.3, 440.0, 370.0};
    std::vector<testing::PlayedNote> notes;
    for (size_t i = 0; i + 1 < halves.size(); ++i) {
        const int bar = int(i / 8) % 6;
        const bool legato = bar >= 4;
        if (!legato && i % 2 == 1)
            continue;
        testing::PlayedNote note;
        note.frame = halves[i].frame + qint64((int(i * 7) % 61) - 30) * RATE / 1000;
        note.attack_ms = 5 + int(i * 3) % 16;
        note.pitches = {tune[qsizetype(i % 8)]};
        if (bar == 2 || bar == 3)
            note.pitches = {98.0, 196.0, 246.9, 293.7};
        note.length_ms = legato ? 250 : 350;
        notes.push_back(note);
    }
    recording.notes = int(notes.size());
    recording.samples = testing::play_notes(notes, frames, RATE);
    testing::add_noise(recording.samples, -50);
    return recording;
}

double rms_floor(const std::vector<float>& samples) {
    constexpr size_t BLOCK = RATE / 100;
    double checksum = 0;
    for (size_t start = 0; start < samples.size(); start += BLOCK) {
        double sum = 0;
        const size_t end = std::min(samples.size(), start + BLOCK);
        for (size_t n = start; n < end; ++n)
            sum += double(samples[n]) * samples[n];
        checksum += std::sqrt(sum / double(end - start));
    }
    return checksum;
}

double seconds_of(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// Processor time of this thread, which a busy machine stretches less than the wall clock.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTextStream out(stdout);
    out << "Generating " << MINUTES << " minutes of reed tones at " << BPM << " BPM ...\n";
    out.flush();
    const Recording recording = generate();

    double best_floor = std::numeric_limits<double>::max();
    double best_analysis = best_floor;
    double best_envelope = best_floor;
    double best_processor = best_floor;
    double checksum = 0;
    Summary summary;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        checksum += rms_floor(recording.samples);
        best_floor = std::min(best_floor, seconds_of(timer));

        timer.restart();
        const double processor = thread_seconds();
        const std::vector<qint64> onsets = detect_onsets(recording.samples, RATE);
        const std::vector<GridPoint> grid = grid_at(recording.beats, Resolution::HalfBeats);
        summary = summarise(place_onsets(onsets, grid, RATE));
        best_analysis = std::min(best_analysis, seconds_of(timer));
        best_processor = std::min(best_processor, thread_seconds() - processor);

        timer.restart();
        checksum += envelope(recording.samples, 2000).size();
        best_envelope = std::min(best_envelope, seconds_of(timer));
    }
    out << "notes played " << recording.notes << ", " << summary_line(summary) << '\n';
    out << u"analysis  %1 s (%2 × the floor)"_s.arg(best_analysis, 0, 'f', 3)
               .arg(best_analysis / best_floor, 0, 'f', 1)
        << '\n';
    out << u"          %1 s of processor time"_s.arg(best_processor, 0, 'f', 3) << '\n';
    out << u"floor     %1 s (RMS envelope in 10 ms blocks)"_s.arg(best_floor, 0, 'f', 4) << '\n';
    out << u"envelope  %1 s (2000 columns)"_s.arg(best_envelope, 0, 'f', 4) << '\n';
    out << "best of " << runs << " runs, " << bench::load_average() << " (checksum "
        << (checksum > 0 ? "ok" : "?") << ")\n";
    return 0;
}
