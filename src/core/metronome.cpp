// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/metronome.h"

#include "core/repository.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::metronome {

// The lookup is exact, letter case included, and yields a name that rhythm() accepts rather than
// the accents themselves.
std::optional<QString> rhythm_for_category(const QString& category) {
    const auto found = RHYTHM_FOR_CATEGORY.constFind(category);
    if (found == RHYTHM_FOR_CATEGORY.constEnd())
        return std::nullopt;
    return *found;
}

int interval_milliseconds(int bpm, double beat_ratio) {
    if (bpm <= 0)
        throw InvalidArgument(u"BPM muss größer als null sein"_s);
    // Written this way round so that a NaN share is refused as well.
    if (!(beat_ratio > 0.0))
        throw InvalidArgument(u"Die Zählzeit muss größer als null sein"_s);
    // The tempo counts quarters, so 120 BPM gives 500 ms at a ratio of 1.0 and 250 ms at 0.5. The
    // tie rule comes from nearbyint under the default rounding mode; std::round would turn 312.5
    // into 313.
    return static_cast<int>(std::nearbyint(60000.0 * beat_ratio / bpm));
}

std::optional<int> TapTempo::tap(qint64 ms, int minimum, int maximum) {
    // A tap no later than the previous one also starts afresh. That keeps the stored times
    // strictly increasing, so the mean below is never zero. A gap of exactly 2000 ms still
    // continues the count.
    if (!m_taps.isEmpty() && (ms - m_taps.last() > PAUSE_MS || ms <= m_taps.last()))
        m_taps.clear();
    m_taps.append(ms);
    if (m_taps.size() > TAPS)
        m_taps.removeFirst();
    if (m_taps.size() < 2)
        return std::nullopt;
    // Four taps span three intervals: 0, 500, 1010 and 1500 give 1500 / 3 = 500 ms, hence 120 BPM.
    const double mean = double(m_taps.last() - m_taps.first()) / double(m_taps.size() - 1);
    const int bpm = static_cast<int>(std::lround(60000.0 / mean));
    // std::clamp requires minimum not to exceed maximum.
    return std::clamp(bpm, minimum, maximum);
}

Rhythm rhythm(const QString& name) {
    for (const NamedRhythm& entry : METRONOME_RHYTHMS) {
        if (entry.name == name)
            return entry.rhythm;
    }
    throw InvalidArgument(u"Unbekannte Taktart: %1"_s.arg(name));
}

QString sound_path(const QString& name) {
    for (const NamedSound& entry : METRONOME_SOUNDS) {
        if (entry.name == name)
            return SOUNDS_DIRECTORY + u'/' + entry.file;
    }
    throw InvalidArgument(u"Unbekannter Metronomklang: %1"_s.arg(name));
}

BeatSequence::BeatSequence(int frames_per_second, qint64 first_frame, int bpm,
                           std::optional<Rhythm> rhythm, TempoTrainer trainer)
    : m_rate(frames_per_second)
    , m_bpm(bpm)
    , m_rhythm(std::move(rhythm))
    , m_trainer(trainer)
    , m_interval(interval_milliseconds(bpm, m_rhythm ? m_rhythm->beat_ratio : 1.0))
    , m_anchor(first_frame) {}

qint64 BeatSequence::frame_after(qint64 beats) const {
    // Adding 500 before the division rounds to the nearest frame. At 44100 frames and 333 ms,
    // three beats give 44055.9 and so 44056, where adding up three rounded beats of 14685 would
    // give 44055.
    return m_anchor + (beats * m_interval * m_rate + 500) / 1000;
}

qint64 BeatSequence::next_frame() const {
    return frame_after(m_beats_since_anchor);
}

Beat BeatSequence::take() {
    Beat beat;
    // Fixed before the trainer may change the interval: a beat that raises the tempo still sounds
    // where the old tempo put it.
    beat.frame = next_frame();
    if (m_rhythm && m_rhythm->beats_per_bar() > 0) {
        if (m_index == 0) {
            // The bar that has just ended counts only if it sounded whole at this tempo.
            if (m_trainer.on && m_bar_counts && ++m_whole_bars >= m_trainer.every_bars) {
                m_whole_bars = 0;
                const int raised = std::min(m_bpm + m_trainer.step, m_trainer.limit);
                // A limit at or below the current tempo leaves it alone instead of lowering it.
                if (raised > m_bpm) {
                    m_bpm = raised;
                    beat.raised = true;
                    m_interval = interval_milliseconds(m_bpm, m_rhythm->beat_ratio);
                    // This beat becomes the new anchor; the increment at the end of take() then
                    // puts the next beat one new interval after it.
                    m_anchor = beat.frame;
                    m_beats_since_anchor = 0;
                }
            }
            m_bar_counts = true;
        }
        beat.index = m_index;
        beat.accented = m_rhythm->accents[m_index];
        m_index = (m_index + 1) % m_rhythm->beats_per_bar();
    }
    beat.bpm = m_bpm;
    m_last_taken = beat.frame;
    ++m_beats_since_anchor;
    return beat;
}

void BeatSequence::restart_from(qint64 now) {
    m_whole_bars = 0;
    m_bar_counts = false;
    // Before the first beat nothing is moved: it still sounds at once.
    if (!m_last_taken)
        return;
    // A beat already taken beyond `now` may already be on its way to the speaker.
    m_anchor = std::max(now, *m_last_taken);
    // The anchor stands for a beat already sounded. With `now` at 1000 and the last beat taken at
    // 1200, the next one falls at 1200 plus one interval.
    m_beats_since_anchor = 1;
}

void BeatSequence::change_tempo(int bpm, qint64 now) {
    m_bpm = bpm;
    m_interval = interval_milliseconds(bpm, m_rhythm ? m_rhythm->beat_ratio : 1.0);
    restart_from(now);
}

void BeatSequence::change_rhythm(std::optional<Rhythm> rhythm, qint64 now) {
    // Reset even when the rhythm is removed, so that the index never points past a shorter accent
    // list and a rhythm chosen later begins at its first beat.
    m_index = 0;
    m_rhythm = std::move(rhythm);
    // While no rhythm is chosen the beats go on, silent, at the interval they had.
    if (!m_rhythm)
        return;
    m_interval = interval_milliseconds(m_bpm, m_rhythm->beat_ratio);
    restart_from(now);
}

void BeatSequence::change_trainer(const TempoTrainer& trainer) {
    // Only switching on resets the count; a new step or limit while the trainer runs keeps the
    // bars counted so far.
    if (trainer.on && !m_trainer.on) {
        m_whole_bars = 0;
        m_bar_counts = false;
    }
    m_trainer = trainer;
}

} // namespace taktstube::metronome
