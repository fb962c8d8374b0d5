// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace taktstube {

// A time signature: one flag per counted beat, true for an accent.
struct Rhythm {
    QList<bool> accents;
    // Share of a quarter note that one counted beat lasts; the tempo always counts quarters.
    double beat_ratio = 1.0;

    int beats_per_bar() const { return static_cast<int>(accents.size()); }

    friend bool operator==(const Rhythm&, const Rhythm&) = default;
};

// Anything that can sound a click: the metronome card takes one of these.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Fails with InvalidArgument for an unknown sound, keeping the previous one.
    virtual void set_sound(const QString& name) = 0;
    virtual void play(bool accented = false) = 0;
};

namespace metronome {

struct NamedRhythm {
    QString name;
    Rhythm rhythm;
};

struct NamedSound {
    QString name;
    QString file;
};

inline const QList<NamedRhythm> METRONOME_RHYTHMS = {
    {QStringLiteral("Zweivierteltakt"), {{true, false}, 1.0}},
    {QStringLiteral("Dreivierteltakt"), {{true, false, false}, 1.0}},
    {QStringLiteral("Viervierteltakt"), {{true, false, false, false}, 1.0}},
    {QStringLiteral("Dreiachteltakt"), {{true, false, false}, 0.5}},
};
inline const QStringList METRONOME_RHYTHM_NAMES = {
    QStringLiteral("Zweivierteltakt"),
    QStringLiteral("Dreivierteltakt"),
    QStringLiteral("Viervierteltakt"),
    QStringLiteral("Dreiachteltakt"),
};

// Categories without an entry have no time signature of their own.
inline const QHash<QString, QString> RHYTHM_FOR_CATEGORY = {
    {QStringLiteral("Polka"), QStringLiteral("Zweivierteltakt")},
    {QStringLiteral("Walzer"), QStringLiteral("Dreivierteltakt")},
    {QStringLiteral("Landler"), QStringLiteral("Dreivierteltakt")},
    {QStringLiteral("Boarischer"), QStringLiteral("Zweivierteltakt")},
    {QStringLiteral("Marsch"), QStringLiteral("Zweivierteltakt")},
};

// The first sound is the default.
inline const QList<NamedSound> METRONOME_SOUNDS = {
    {QStringLiteral("Klick"), QStringLiteral("click.wav")},
    {QStringLiteral("Holzblock"), QStringLiteral("woodblock.wav")},
    {QStringLiteral("Glocke"), QStringLiteral("bell.wav")},
};
inline const QStringList METRONOME_SOUND_NAMES = {
    QStringLiteral("Klick"),
    QStringLiteral("Holzblock"),
    QStringLiteral("Glocke"),
};

// The sound files are embedded as Qt resources.
inline const QString SOUNDS_DIRECTORY = QStringLiteral(":/sounds");

inline constexpr double ACCENT_VOLUME = 1.0;
inline constexpr double BEAT_VOLUME = 0.45;

// Raises the tempo by `step` after every `every_bars` whole bars, never beyond `limit`.
struct TempoTrainer {
    bool on = false;
    int step = 2;
    int every_bars = 4;
    int limit = 120;

    friend bool operator==(const TempoTrainer&, const TempoTrainer&) = default;
};

// One beat of a running metronome.
struct Beat {
    // Position on the clock the beats are placed on (sample frames of a stream, or milliseconds).
    qint64 frame = 0;
    // Place in the bar from 0; absent while no rhythm is chosen, and the beat stays silent.
    std::optional<int> index;
    bool accented = false;
    // The tempo from this beat on.
    int bpm = 0;
    // Whether the trainer raised the tempo at this beat.
    bool raised = false;
};

// The beats of a running metronome on a clock of `frames_per_second`: every interval is the
// whole-millisecond interval of the tempo, and each beat is placed from the last change of
// tempo or rhythm, so rounding to whole frames never adds up to drift. The first beat is
// accented and sounds at `first_frame`.
class BeatSequence {
public:
    BeatSequence(int frames_per_second, qint64 first_frame, int bpm, std::optional<Rhythm> rhythm,
                 TempoTrainer trainer = {});

    qint64 next_frame() const;
    int bpm() const { return m_bpm; }
    // Milliseconds from the next beat to the one after it, unless something changes.
    int interval() const { return m_interval; }
    // Place in the bar of the next beat.
    int next_index() const { return m_index; }
    // The next beat; the trainer raises the tempo when it begins a new bar.
    Beat take();

    // A change made at `now`: the next beat comes one new interval after `now`, or after a beat
    // already taken beyond `now`. A tempo change keeps the place in the bar; a rhythm change
    // (or none, while no rhythm is chosen) begins a new bar. Either counts the trainer's bars
    // afresh.
    void change_tempo(int bpm, qint64 now);
    void change_rhythm(std::optional<Rhythm> rhythm, qint64 now);
    // Counting begins with the next whole bar.
    void change_trainer(const TempoTrainer& trainer);

private:
    qint64 frame_after(qint64 beats) const;
    void restart_from(qint64 now);

    int m_rate;
    int m_bpm;
    std::optional<Rhythm> m_rhythm;
    TempoTrainer m_trainer;
    int m_interval;
    // Beats are placed from the anchor: the n-th one after it lies n intervals later.
    qint64 m_anchor;
    qint64 m_beats_since_anchor = 0;
    std::optional<qint64> m_last_taken;
    int m_index = 0;
    int m_whole_bars = 0;
    // Whether the bar now sounding began at the tempo that sounds, so that it counts as whole.
    bool m_bar_counts = false;
};

// The tempo of taps on a key or a button: the mean interval of the last four taps. A pause of
// more than two seconds begins a new count, so that a stray tap never drags the tempo.
class TapTempo {
public:
    static constexpr int TAPS = 4;
    static constexpr qint64 PAUSE_MS = 2000;

    // A tap at `ms` on any steady clock; the tempo once two taps lie close enough, clamped
    // to [minimum, maximum].
    std::optional<int> tap(qint64 ms, int minimum, int maximum);

private:
    QList<qint64> m_taps;
};

// Absent when the category has no time signature of its own.
std::optional<QString> rhythm_for_category(const QString& category);
// Milliseconds between two clicks, halves to even (192 BPM → 312).
int interval_milliseconds(int bpm, double beat_ratio = 1.0);
// Names match exactly, letter case included; unknown names fail with InvalidArgument.
Rhythm rhythm(const QString& name);
QString sound_path(const QString& name);

} // namespace metronome

} // namespace taktstube
