#include "core/metronome.h"

#include "core/repository.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::metronome {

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
    return static_cast<int>(std::nearbyint(60000.0 * beat_ratio / bpm));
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

} // namespace taktstube::metronome
