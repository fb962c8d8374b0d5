#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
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

// Absent when the category has no time signature of its own.
std::optional<QString> rhythm_for_category(const QString& category);
// Milliseconds between two clicks, halves to even (192 BPM → 312).
int interval_milliseconds(int bpm, double beat_ratio = 1.0);
// Names match exactly, letter case included; unknown names fail with InvalidArgument.
Rhythm rhythm(const QString& name);
QString sound_path(const QString& name);

} // namespace metronome

} // namespace taktstube
