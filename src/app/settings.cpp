// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include "core/auto_backup.h"
#include "core/practice_plan.h"
#include "core/repository.h"
#include "look/theme.h"

#include <QDir>
#include <QSettings>
#include <algorithm>

namespace taktstube::app {

namespace {

// A text read from the settings; anything that is no text gives an empty value.
QString stored_text(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The settings file keeps a truth value as text.
bool stored_bool(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant value = settings.value(key);
    // Only the exact text "true" counts as true, so "1" or "True" gives false rather than the
    // fallback. The fallback serves a missing key or a value of another type.
    return value.typeId() == QMetaType::Bool      ? value.toBool()
           : value.typeId() == QMetaType::QString ? value.toString() == QStringLiteral("true")
                                                  : fallback;
}

// The fallback passes through the clamp too, and `minimum` must not exceed `maximum`. With the
// range 0 to 365, a stored 500 gives 365 and -3 gives 0.
int stored_clamped(const QSettings& settings, const QString& key, int fallback, int minimum,
                   int maximum) {
    return std::clamp(stored_int(settings, key, fallback), minimum, maximum);
}

} // namespace

int stored_int(const QSettings& settings, const QString& key, int fallback) {
    const QVariant value = settings.value(key);
    if (!value.isValid()) {
        return fallback;
    }
    bool ok = false;
    // Going through text accepts a number kept as an integer or as a string: " 12 " gives 12.
    // "2.5", "abc" or a number too large for int clears `ok` and gives the fallback.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QString stored_appearance(const QSettings& settings) {
    const QString name = stored_text(settings, APPEARANCE_SETTING);
    return theme::palette_names().contains(name) ? name : theme::DEFAULT_PALETTE;
}

int stored_stale_after(const QSettings& settings) {
    return stored_clamped(settings, STALE_AFTER_SETTING, practice_plan::DEFAULT_STALE_AFTER_DAYS, 0,
                          MAX_STALE_AFTER_DAYS);
}

// The stored name must match an entry of SONG_CATEGORIES exactly; a missing or unknown one gives
// no category.
std::optional<QString> stored_category(const QSettings& settings) {
    const QString category = stored_text(settings, OPEN_CATEGORY_SETTING);
    if (SONG_CATEGORIES.contains(category)) {
        return category;
    }
    return std::nullopt;
}

int stored_bpm_step(const QSettings& settings) {
    // Only the lower end is bounded: 0 or -5 becomes 1, while a large step passes unchanged.
    return std::max(stored_int(settings, BPM_STEP_SETTING, practice_plan::DEFAULT_BPM_STEP), 1);
}

QString stored_default_sound(const QSettings& settings) {
    const QString name = stored_text(settings, DEFAULT_SOUND_SETTING);
    return metronome::METRONOME_SOUND_NAMES.contains(name)
               ? name
               : metronome::METRONOME_SOUND_NAMES.first();
}

metronome::TempoTrainer stored_trainer(const QSettings& settings) {
    // The values follow the field order of TempoTrainer. Each is read on its own, so one bad entry
    // leaves the others intact: a stored step of 50 becomes 20 while missing bars still give 4.
    return {
        stored_bool(settings, TRAINER_SETTING, DEFAULT_TRAINER.on),
        stored_clamped(settings, TRAINER_STEP_SETTING, DEFAULT_TRAINER.step, 1, MAX_TRAINER_STEP),
        stored_clamped(settings, TRAINER_BARS_SETTING, DEFAULT_TRAINER.every_bars, 1,
                       MAX_TRAINER_BARS),
        stored_clamped(settings, TRAINER_LIMIT_SETTING, DEFAULT_TRAINER.limit, MIN_BPM, MAX_BPM)};
}

bool stored_auto_backup(const QSettings& settings) {
    return stored_bool(settings, AUTO_BACKUP_SETTING, true);
}

QString stored_backup_folder(const QSettings& settings, const QString& database_path) {
    // Trimming first makes a folder of blanks count as none.
    const QString folder = stored_text(settings, BACKUP_FOLDER_SETTING).trimmed();
    // A relative path would depend on where the program was started.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        return auto_backup::folder_beside(database_path);
    }
    return QDir::cleanPath(folder);
}

} // namespace taktstube::app
