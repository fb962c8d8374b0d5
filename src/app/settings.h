// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/metronome.h"

#include <QString>
#include <optional>

class QSettings;

// Every key the program keeps in its settings, each with the reader that checks the stored value
// whenever it is read: the settings file can be edited by hand or come from another version.
namespace taktstube::app {

inline const QString APPEARANCE_SETTING = QStringLiteral("appearance/palette");
inline const QString BPM_STEP_SETTING = QStringLiteral("practice/bpm_step");
inline const QString STALE_AFTER_SETTING = QStringLiteral("practice/stale_after_days");
inline const QString OPEN_CATEGORY_SETTING = QStringLiteral("library/category");
inline const QString DEFAULT_SOUND_SETTING = QStringLiteral("metronome/default_sound");
// The metronome's tempo trainer row.
inline const QString TRAINER_SETTING = QStringLiteral("metronome/trainer");
inline const QString TRAINER_STEP_SETTING = QStringLiteral("metronome/trainer_step");
inline const QString TRAINER_BARS_SETTING = QStringLiteral("metronome/trainer_bars");
inline const QString TRAINER_LIMIT_SETTING = QStringLiteral("metronome/trainer_limit");
// "folders/{kind}": where the last file window of a kind chose its file.
inline const QString LAST_FOLDER_SETTING = QStringLiteral("folders/%1");
// The automatic backups: whether they are made, and where.
inline const QString AUTO_BACKUP_SETTING = QStringLiteral("backup/automatic");
inline const QString BACKUP_FOLDER_SETTING = QStringLiteral("backup/folder");
// The sheet-music window: its place, its way of turning, and the page each file was left at
// ("sheets/page/{attachment}"; for pictures, the picture in view, under the first picture's id).
inline const QString SHEETS_GEOMETRY_SETTING = QStringLiteral("sheets/geometry");
inline const QString SHEETS_HALF_PAGES_SETTING = QStringLiteral("sheets/half_pages");
inline const QString SHEETS_FIT_WIDTH_SETTING = QStringLiteral("sheets/fit_width");
inline const QString SHEETS_NIGHT_VIEW_SETTING = QStringLiteral("sheets/night_view");
inline const QString SHEETS_PAGE_SETTING = QStringLiteral("sheets/page/%1");
inline const QString SHEETS_PICTURE_SETTING = QStringLiteral("sheets/picture/%1");
// The rhythm strip under a recording measures against half beats.
inline const QString RHYTHM_HALF_BEATS_SETTING = QStringLiteral("player/rhythm_half_beats");

inline constexpr int MAX_STALE_AFTER_DAYS = 365;
inline constexpr metronome::TempoTrainer DEFAULT_TRAINER{false, 2, 4, 120};
inline constexpr int MAX_TRAINER_STEP = 20;
inline constexpr int MAX_TRAINER_BARS = 32;
inline constexpr int MIN_BPM = 30;
inline constexpr int MAX_BPM = 240;

// A whole number under `key`, or `fallback` when the stored value is none.
int stored_int(const QSettings& settings, const QString& key, int fallback);

// A palette name the look knows; the default palette otherwise.
QString stored_appearance(const QSettings& settings);
// 0 … MAX_STALE_AFTER_DAYS; 0 switches the highlight off.
int stored_stale_after(const QSettings& settings);
// One of the seven categories, or absent for "Alle".
std::optional<QString> stored_category(const QSettings& settings);
// At least 1.
int stored_bpm_step(const QSettings& settings);
// One of the metronome's sounds; the first one otherwise.
QString stored_default_sound(const QSettings& settings);
// Each number clamped to its box's range; the defaults for what cannot be read.
metronome::TempoTrainer stored_trainer(const QSettings& settings);
// On unless switched off.
bool stored_auto_backup(const QSettings& settings);
// An absolute folder path; the folder beside `database_path` when none or no usable one is kept.
QString stored_backup_folder(const QSettings& settings, const QString& database_path);

} // namespace taktstube::app
