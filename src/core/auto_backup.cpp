// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/auto_backup.h"

#include "core/error_reasons.h"
#include "core/file_error.h"
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::auto_backup {

namespace {

// Writes dated copies of the store's database and thins out older ones. make_backup drives the
// work: it clears leftovers, has the store write a hidden staged copy, checks it with damage_of,
// renames it into place and only then lets remove_unkept delete. The folder itself is the record
// of what exists: file_name puts the time into the name and made_at_of reads it back, so no list
// is stored elsewhere. Failed steps travel as exceptions inside make_backup and end as the message
// of its Result.
const QString NAME_PATTERN = u"Taktstube-automatisch-%1_%2.db"_s;
const QString MADE = u"Automatisch gesichert: %1"_s;
const QString FAILED = u"Automatische Sicherung fehlgeschlagen: %1"_s;
const QString COPY_DAMAGED = u"Die Kopie war beschädigt und wurde gelöscht."_s;
const QString DAMAGED = u"Die Kopie ist beschädigt (%1)."_s;

namespace fs = std::filesystem;

fs::path fs_path(const QString& path) {
    // Passing UTF-16 keeps umlauts in a path independent of the platform's narrow character
    // encoding.
    return fs::path(path.toStdU16String());
}

// A copy is written under this hidden name and only renamed to its real name once checked, so
// the folder never shows an automatic backup that is unchecked or incomplete.
QString staging_name(const QString& name) {
    // The leading dot and the suffix also keep the name from matching made_at_of, so a staged copy
    // is neither listed nor counted as a backup.
    return u"."_s + name + u".neu"_s;
}

// What an interrupted run leaves behind: the hidden unchecked copy, the store's own temporary
// file beside it (".{name}.{random}.tmp", see backup_to) and the engine's companions of either.
void remove_leftovers(const QString& folder) {
    // One dot fits the staged copy, two fit the store's temporary file, which puts its own dot
    // before the staged name: "..Taktstube-automatisch-2026-12-17_0830.db.neu.k3x9.tmp". The match
    // is by name alone, so it would also hit the staged copy of a run still in progress.
    static const QRegularExpression leftover(
        u"^\\.{1,2}Taktstube-automatisch-[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{4}\\.db\\.neu"
        u"(\\.[0-9a-z]+\\.tmp)?(-journal|-wal|-shm)?$"_s);
    QDir dir(folder);
    const QStringList names = dir.entryList({u".*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch()) {
            dir.remove(name);
        }
    }
}

// Removes the unchecked copy on every way out except a successful rename.
class StagedCopy {
public:
    explicit StagedCopy(QString path)
        : m_path(std::move(path)) {}
    ~StagedCopy() {
        // An empty path means released: the file now belongs to the folder under its real name.
        if (!m_path.isEmpty()) {
            for (const QString& suffix : {u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
                QFile::remove(m_path + suffix);
            }
        }
    }
    // Two owners of one path would let the first destructor delete the file under the other.
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    const QString& path() const { return m_path; }
    // path() is empty from here on, so the rename has to read it first.
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// A failure of one step, carrying the reason for the status line.
struct Failure {
    QString reason;
};

// Periods as numbers that fall from newer to older periods.
qint64 day_of(const LocalDateTime& moment) {
    return moment.date.toJulianDay();
}
qint64 week_of(const LocalDateTime& moment) {
    int year = 0;
    const int week = moment.date.weekNumber(&year);
    // weekNumber sets the year the ISO week belongs to, which can differ from the calendar year: 1
    // January 2027 lies in week 53 of 2026 and gives 202653, and the Monday after it gives 202701.
    // With the calendar year, that week would split into two periods.
    return qint64{year} * 100 + week;
}
qint64 month_of(const LocalDateTime& moment) {
    // Months run from 1 to 12, so the numbers stay consecutive over the turn of the year: December
    // 2026 gives 24324, January 2027 gives 24325.
    return qint64{moment.date.year()} * 12 + moment.date.month();
}

QStringList remove_unkept(const QString& folder, const QString& new_backup) {
    // Read after the rename, so the new backup takes part in the count. It is still exempted by
    // path below, because after the clock was set back older files can carry later times and push
    // it out of the rules.
    const QList<BackupFile> backups = list_backups(folder);
    QList<LocalDateTime> made;
    for (const BackupFile& backup : backups) {
        made.append(backup.made_at);
    }
    const QList<LocalDateTime> kept = backups_to_keep(made);
    QStringList removed;
    for (const BackupFile& backup : backups) {
        // One that cannot go now is tried again after the next backup.
        if (!kept.contains(backup.made_at) && backup.path != new_backup &&
            QFile::remove(backup.path)) {
            removed.append(backup.path);
        }
    }
    return removed;
}

} // namespace

QString folder_beside(const QString& database_path) {
    return QFileInfo(database_path).absoluteDir().filePath(FOLDER_NAME);
}

QString file_name(const LocalDateTime& made_at) {
    // The zero-padded fields must stay in step with the patterns in made_at_of and
    // remove_leftovers; a backup whose name made_at_of cannot read would not be listed or thinned
    // out.
    return NAME_PATTERN.arg(made_at.date.toString(u"yyyy-MM-dd"), made_at.time.toString(u"HHmm"));
}

std::optional<LocalDateTime> made_at_of(QStringView name) {
    static const QRegularExpression pattern(
        u"^Taktstube-automatisch-([0-9]{4})-([0-9]{2})-([0-9]{2})_([0-9]{2})([0-9]{2})\\.db$"_s);
    const QRegularExpressionMatch match = pattern.match(name.toString());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&match](int group) { return match.capturedView(group).toInt(); };
    const LocalDateTime made{QDate(number(1), number(2), number(3)), QTime(number(4), number(5))};
    // The pattern only checks for digits: 2026-02-30 would match, but QDate makes an invalid date
    // of it.
    if (!made.is_valid()) {
        return std::nullopt;
    }
    return made;
}

QList<BackupFile> list_backups(const QString& folder) {
    QList<BackupFile> backups;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& entry : entries) {
        if (const auto made = made_at_of(entry.fileName())) {
            backups.append({entry.absoluteFilePath(), *made, entry.size()});
        }
    }
    // The order comes from the time in the name, not from the file's timestamps, which copying the
    // folder can change.
    std::sort(backups.begin(), backups.end(),
              [](const BackupFile& a, const BackupFile& b) { return a.made_at > b.made_at; });
    return backups;
}

QList<LocalDateTime> backups_to_keep(const QList<LocalDateTime>& made) {
    QList<LocalDateTime> newest_first = made;
    std::sort(newest_first.begin(), newest_first.end(), std::greater<>());
    // std::unique only drops neighbours, so it relies on the sort before it.
    newest_first.erase(std::unique(newest_first.begin(), newest_first.end()), newest_first.end());

    QList<bool> keep(newest_first.size(), false);
    // Marks the first entry of each new period until count periods are marked. With count 2 and
    // backups on the 17th, 17th, 16th and 14th, the first and third are marked; the 14th opens a
    // third period, which is not marked and ends the loop.
    const auto keep_newest_of_recent = [&](qint64 (*period_of)(const LocalDateTime&), int count) {
        // Newest first, so a period's backups come together and its first one is its newest.
        std::optional<qint64> previous;
        int periods = 0;
        for (qsizetype i = 0; i < newest_first.size() && periods <= count; ++i) {
            const qint64 period = period_of(newest_first[i]);
            if (period != previous) {
                previous = period;
                if (++periods <= count) {
                    keep[i] = true;
                }
            }
        }
    };
    // The passes only ever set marks, so their order does not matter and one backup can serve
    // several rules. At most 7 + 4 + 12 = 23 backups stay.
    keep_newest_of_recent(day_of, KEPT_DAYS);
    keep_newest_of_recent(week_of, KEPT_WEEKS);
    keep_newest_of_recent(month_of, KEPT_MONTHS);

    QList<LocalDateTime> kept;
    for (qsizetype i = 0; i < newest_first.size(); ++i) {
        if (keep[i]) {
            kept.append(newest_first[i]);
        }
    }
    return kept;
}

bool is_due(Moment moment, const std::optional<LocalDateTime>& last_made, const LocalDateTime& now,
            bool changed_since_last) {
    // Only the same date blocks a backup; a last one dated later than today, after the clock was
    // set back, does not.
    if (last_made && last_made->date == now.date) {
        return false;
    }
    return moment == Moment::Start || changed_since_last;
}

std::optional<QString> damage_of(const QString& path) {
    try {
        sqlite::Connection connection =
            sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
        // The argument 1 ends the check at the first problem; a sound database answers with the
        // single row "ok".
        sqlite::Statement check = connection.prepare("PRAGMA integrity_check(1)");
        if (!check.step()) {
            return DAMAGED.arg(reasons::of_database(0));
        }
        const QString verdict = check.text(0);
        if (verdict != u"ok"_s) {
            return DAMAGED.arg(verdict);
        }
        return std::nullopt;
    } catch (const DatabaseError& error) {
        // A file that cannot be opened or read as a database counts as unsound too.
        return reasons::of_database(error.code(), error.system_error());
    }
}

Result make_backup(const SongRepository& store, const QString& folder, const LocalDateTime& now,
                   const CopyHook& before_check) {
    const QString name = file_name(now);
    const QString target = QDir(folder).absoluteFilePath(name);
    try {
        // The error_code overloads report failure here instead of throwing, so the reason can go
        // into a Failure. A folder that already exists is no error.
        std::error_code error;
        fs::create_directories(fs_path(folder), error);
        if (error) {
            throw Failure{reasons::of(error)};
        }
        // Has to run before the new copy is staged, since its pattern would match that copy as
        // well.
        remove_leftovers(folder);

        // Staged in the target folder itself, so the later rename stays within one directory.
        // Being local to the try block, the guard removes the copy before a handler below runs.
        StagedCopy copy(QDir(folder).absoluteFilePath(staging_name(name)));
        store.backup_to(copy.path());
        if (before_check) {
            before_check(copy.path());
        }
        if (damage_of(copy.path())) {
            throw Failure{COPY_DAMAGED};
        }
        // Replaces a backup already made in the same minute, as both have the same name.
        fs::rename(fs_path(copy.path()), fs_path(target), error);
        if (error) {
            throw Failure{reasons::of(error)};
        }
        copy.release();
        repository::_sync_folder(folder);

        // Members are initialised in order, so the thinning runs last, once the new backup has its
        // real name.
        return {.ok = true,
                .path = target,
                .message = MADE.arg(name),
                .removed = remove_unkept(folder, target)};
    } catch (const Failure& failure) {
        // The defaults of Result leave ok false and the path empty, so the handlers set just the
        // message. Failure has no base class and needs this handler of its own.
        return {.message = FAILED.arg(failure.reason)};
    } catch (const FileError& error) {
        return {.message = FAILED.arg(error.reason())};
    } catch (const DatabaseError& error) {
        return {.message = FAILED.arg(reasons::of_database(error.code(), error.system_error()))};
    } catch (const InvalidArgument& error) {
        return {.message = FAILED.arg(error.message())};
    } catch (const std::exception&) {
        return {.message = FAILED.arg(reasons::of_system_error(0))};
    }
}

} // namespace taktstube::auto_backup
