// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/local_datetime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace taktstube {
class SongRepository;
}

// Automatic backups: one checked copy of the database a day in a folder beside it, thinned out
// to a fixed number of daily, weekly and monthly ones. Times are wall-clock values taken from
// and written into the file names; nothing here passes through the system's time zone.
namespace taktstube::auto_backup {

// The folder beside the database that holds the automatic backups.
inline const QString FOLDER_NAME = QStringLiteral("Sicherungen");

inline constexpr int KEPT_DAYS = 7;
inline constexpr int KEPT_WEEKS = 4;
inline constexpr int KEPT_MONTHS = 12;

// "…/daten/Sicherungen" for "…/daten/taktstube.db".
QString folder_beside(const QString& database_path);

// "Taktstube-automatisch-2026-12-17_0830.db": the made time to the minute, so names sort by it.
QString file_name(const LocalDateTime& made_at);
// The time a name of file_name() carries; absent for every other name, so files the player
// put into the folder are never taken for automatic backups (nor removed).
std::optional<LocalDateTime> made_at_of(QStringView name);

struct BackupFile {
    QString path{};
    LocalDateTime made_at{};
    qint64 size = 0;
};
// The automatic backups in `folder`, newest first; empty when the folder is missing.
QList<BackupFile> list_backups(const QString& folder);

// Which backups stay, newest first. Each of the three rules keeps the newest backup of each of
// the most recent periods that have a backup at all:
//   the 7 most recent calendar days with a backup,
//   the 4 most recent ISO weeks (Monday to Sunday, QDate::weekNumber) with a backup,
//   the 12 most recent calendar months with a backup.
// A backup kept by any rule stays; all others may go. Counting only periods with a backup, not
// the last 7 days before today, means that a holiday without practice never empties the folder,
// and the rule needs no clock: the newest backup is always kept, and keeping what this returns
// and asking again keeps all of it. Two backups of the same minute count as one.
QList<LocalDateTime> backups_to_keep(const QList<LocalDateTime>& made);

// When an automatic backup is due: at most one a calendar day. At the start when none was made
// today; at the end when none was made today and something changed since the last one.
enum class Moment { Start, Quit };
bool is_due(Moment moment, const std::optional<LocalDateTime>& last_made, const LocalDateTime& now,
            bool changed_since_last);

// The reason a copy of a database is unsound (PRAGMA integrity_check, read-only), or absent
// when it is sound.
std::optional<QString> damage_of(const QString& path);

struct Result {
    bool ok = false;
    // The new backup (only when ok).
    QString path{};
    // One German line for the status bar, for success and failure alike.
    QString message{};
    // Older backups removed because the rules no longer keep them.
    QStringList removed{};
};

// Called with the path of the finished copy before it is checked; tests damage it here.
using CopyHook = std::function<void(const QString& copy)>;

// Writes a backup made at `now` into `folder` (created when missing) through the store's
// backup_to, checks it, gives it its name and then removes the backups the rules no longer keep.
// A copy that fails the check is removed. Throws nothing: every failure becomes the result's
// message and leaves neither a partial file nor a changed database behind; old backups are only
// removed after a sound new one is in place.
// It only reads the database on a connection of its own and may take seconds for a large
// collection: the caller runs it off the window's thread, and not twice at once.
Result make_backup(const SongRepository& store, const QString& folder, const LocalDateTime& now,
                   const CopyHook& before_check = {});

} // namespace taktstube::auto_backup
