// SPDX-License-Identifier: GPL-3.0-or-later
// Times the data store on a generated collection of 2,000 pieces and parts, 50,000 practice
// sessions over five years and 200 attachments (20 of them 5 MB, embedded). Each operation is
// set beside a floor: the engine's own bare query over the same data, a bare INSERT or UPDATE
// with commit on the same file, or `cp` of the file. Every store operation opens its own
// connection, so every floor does too.
#include "collection.h"
#include "core/repository.h"
#include "core/sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

using bench::ATTACHMENT_COUNT;
using bench::COLLECTION_SIZE;
using bench::SESSION_COUNT;
using bench::TODAY;

// Every run is timed separately, including whatever connection the step opens and closes. The
// middle value keeps a cold first run or a short burst of load from setting the result. runs must
// be at least 1; with 15 runs the result is index 7 of the sorted times.
double median_ms(const std::function<void()>& step, int runs) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The engine without any layer of ours: open, run, touch every column of every row, close.
class Bare {
public:
    // Without SQLITE_OPEN_CREATE among the flags, SQLite does not make a new empty database when
    // the path is wrong. The busy timeout lets a statement wait up to five seconds for a lock held
    // by another connection.
    explicit Bare(const QString& path, int flags = SQLITE_OPEN_READWRITE) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    // Closing happens inside the timed step when a Bare is local to it, so the floor pays for the
    // whole life of a connection.
    ~Bare() { sqlite3_close_v2(m_db); }

    // Returns the number of rows, so the work cannot be optimised away.
    qint64 run(const std::string& sql, std::optional<qint64> parameter = std::nullopt,
               std::optional<QByteArray> text = std::nullopt) {
        sqlite3_stmt* statement = nullptr;
        // SQLite compiles only the first statement of a string, which is why BEGIN, the change and
        // COMMIT are passed in separate calls.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            qFatal("%s", sqlite3_errmsg(m_db));
        }
        // At most one value is bound, always to the first placeholder, and text wins if both are
        // given. SQLITE_STATIC means that SQLite keeps no copy; that holds because text is a
        // parameter of this method and outlives the finalize below.
        if (text) {
            sqlite3_bind_text(statement, 1, text->constData(), int(text->size()), SQLITE_STATIC);
        } else if (parameter) {
            sqlite3_bind_int64(statement, 1, *parameter);
        }
        qint64 rows = 0;
        qint64 bytes = 0;
        int result = 0;
        // Asking for the text makes SQLite fetch and convert the value. The byte count comes
        // second because it then refers to that text form.
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                sqlite3_column_text(statement, column);
                bytes += sqlite3_column_bytes(statement, column);
            }
        }
        // Any end other than SQLITE_DONE, such as a lock that outlasted the timeout or a broken
        // constraint, stops the program, so a failed statement never enters the table as a fast
        // one.
        if (result != SQLITE_DONE) {
            qFatal("%s", sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(statement);
        // The lowest bit of the byte count ties the result to the column reads as well. Three rows
        // with 41 bytes give 4, so do not use this as an exact count.
        return rows + (bytes & 1);
    }

private:
    // Owned by this object from the constructor to the destructor.
    sqlite3* m_db = nullptr;
};

// A floor of zero gives a dash instead of a division by zero. 3.0 ms over a floor of 2.0 ms gives
// 1.50x.
QString ratio_text(double value, double floor) {
    return floor > 0 ? QString::number(value / floor, 'f', 2) + u'x' : u"–"_s;
}

} // namespace

// All steps work on one generated file, so their order counts: the reads come first and see the
// collection as generated, the writes then add 50 sessions, and the backups copy the file with
// those in it.
int main() {
    QTemporaryDir folder;
    const QString database_path = folder.filePath(u"taktstube.db"_s);
    const QString linked_folder = folder.filePath(u"verknuepft"_s);
    // generate() puts the linked files here and does not create the folder itself.
    QDir().mkpath(linked_folder);
    QTextStream out(stdout);

    QElapsedTimer generating;
    generating.start();
    const bench::Collection collection = bench::generate(database_path, linked_folder);
    // Made only after generate() has returned, when its transaction is committed and the rows can
    // be seen by other connections.
    SongRepository store(database_path);
    out << u"collection: %1 pieces and parts, %2 practice sessions, %3 attachments, %4 MB; "
           u"generated in %5 s\n"_s.arg(store.list_songs().size())
               .arg(store.list_practice_sessions().size())
               .arg(ATTACHMENT_COUNT)
               .arg(QFileInfo(database_path).size() / (1024 * 1024))
               .arg(double(generating.elapsed()) / 1000.0, 0, 'f', 1);

    // All three counts are odd, so index size / 2 is the true middle: 7, 12 and 2.
    constexpr int READS = 15;
    constexpr int WRITES = 25;
    constexpr int COPIES = 5;
    // One line of the final table, with both times in milliseconds. An empty target means that
    // none is set and is printed as a dash.
    struct Row {
        QString name;
        double value;
        QString floor_name;
        double floor;
        QString target;
    };
    QList<Row> rows;
    // For floors of a single statement: each call opens a connection, runs the statement and
    // closes it again. Floors that need several statements on one connection build a Bare
    // themselves.
    const auto bare = [&](const std::string& sql, std::optional<qint64> parameter = std::nullopt,
                          std::optional<QByteArray> text = std::nullopt) {
        Bare connection(database_path);
        return connection.run(sql, parameter, text);
    };

    // Reading -----------------------------------------------------------------------------------
    // The floor of list_songs: the fastest of the single queries that give the same rows on the
    // same schema and indexes.
    const QList<std::pair<QString, std::string>> song_queries = {
        {u"correlated subqueries"_s, R"sql(
        SELECT s.id, s.title, s.status, s.current_bpm, s.target_bpm, s.notes, s.melody, s.bass,
               s.melody_and_bass, s.memorized, s.error_free, s.parent_id, s.category, s.uid,
               (SELECT max(p.practiced_at) FROM practice_sessions p WHERE p.song_id = s.id),
               (SELECT count(*) FROM practice_sessions p WHERE p.song_id = s.id),
               (SELECT count(*) FROM attachments a WHERE a.song_id = s.id),
               coalesce(g.title, s.title) AS group_title, coalesce(s.parent_id, s.id) AS group_id
        FROM songs s LEFT JOIN songs g ON g.id = s.parent_id
        ORDER BY group_title COLLATE NOCASE, group_id, s.parent_id IS NOT NULL,
                 s.title COLLATE NOCASE, s.id)sql"},
        {u"grouped join"_s, R"sql(
        SELECT s.id, s.title, s.status, s.current_bpm, s.target_bpm, s.notes, s.melody, s.bass,
               s.melody_and_bass, s.memorized, s.error_free, s.parent_id, s.category, s.uid,
               p.last_practiced_at, coalesce(p.practice_count, 0),
               coalesce(a.attachment_count, 0),
               coalesce(g.title, s.title) AS group_title, coalesce(s.parent_id, s.id) AS group_id
        FROM songs s
        LEFT JOIN songs g ON g.id = s.parent_id
        LEFT JOIN (SELECT song_id, max(practiced_at) AS last_practiced_at,
                          count(*) AS practice_count
                   FROM practice_sessions GROUP BY song_id) p ON p.song_id = s.id
        LEFT JOIN (SELECT song_id, count(*) AS attachment_count
                   FROM attachments GROUP BY song_id) a ON a.song_id = s.id
        ORDER BY group_title COLLATE NOCASE, group_id, s.parent_id IS NOT NULL,
                 s.title COLLATE NOCASE, s.id)sql"},
        {u"grouped scan"_s, R"sql(
        SELECT s.id, s.title, s.status, s.current_bpm, s.target_bpm, s.notes, s.melody, s.bass,
               s.melody_and_bass, s.memorized, s.error_free, s.parent_id, s.category, s.uid,
               p.last_practiced_at, coalesce(p.practice_count, 0),
               coalesce(a.attachment_count, 0),
               coalesce(g.title, s.title) AS group_title, coalesce(s.parent_id, s.id) AS group_id
        FROM songs s
        LEFT JOIN songs g ON g.id = s.parent_id
        LEFT JOIN (SELECT song_id, max(practiced_at) AS last_practiced_at,
                          count(*) AS practice_count
                   FROM practice_sessions NOT INDEXED GROUP BY song_id) p ON p.song_id = s.id
        LEFT JOIN (SELECT song_id, count(*) AS attachment_count
                   FROM attachments GROUP BY song_id) a ON a.song_id = s.id
        ORDER BY group_title COLLATE NOCASE, group_id, s.parent_id IS NOT NULL,
                 s.title COLLATE NOCASE, s.id)sql"},
    };
    // The third candidate is the second with NOT INDEXED on practice_sessions: SQLite must then
    // read the table itself and sort for the grouping instead of following an index. Which is
    // quicker depends on the data, so all three are timed.
    QString fastest_name;
    double fastest = 0;
    for (const auto& [name, sql] : song_queries) {
        // The init-capture gives the lambda an ordinary reference; before C++20 a structured
        // binding could not be captured by name.
        const double time = median_ms([&, &sql = sql] { bare(sql); }, READS);
        out << u"  list_songs floor candidate %1: %2 ms\n"_s.arg(name, -22).arg(time, 0, 'f', 2);
        // The empty name lets the first candidate in, as no time could beat the initial 0. Times
        // of 12, 9 and 10 ms leave the second candidate with a floor of 9 ms.
        if (fastest_name.isEmpty() || time < fastest) {
            fastest_name = name;
            fastest = time;
        }
    }
    rows.append({u"list_songs"_s, median_ms([&] { store.list_songs(); }, READS),
                 u"bare "_s + fastest_name, fastest, u"1.5x"_s});
    // Values in braces are evaluated from left to right, so in each of these rows all runs of the
    // store come before all runs of its floor.
    rows.append({u"list_practice_sessions"_s,
                 median_ms([&] { store.list_practice_sessions(); }, READS), u"bare join"_s,
                 median_ms(
                     [&] {
                         // Bare::run() fetches every column of every session, so this floor
                         // includes reading the rows out, not just finding them.
                         bare("SELECT p.id, p.song_id, s.title, p.practiced_at, "
                              "p.duration_minutes, p.practiced_bpm, p.notes, p.melody, p.bass, "
                              "p.melody_and_bass, p.memorized, p.error_free, p.uid "
                              "FROM practice_sessions p JOIN songs s ON s.id = p.song_id "
                              "ORDER BY p.practiced_at DESC, p.id DESC");
                     },
                     READS),
                 u"1.5x"_s});
    // Monday is day 1 in Qt, so on a Wednesday the first step goes back two days to Monday.
    // Another 77 days back makes twelve weeks with the current one, the same span that is asked of
    // the store below.
    const QByteArray first_monday =
        TODAY.addDays(1 - TODAY.dayOfWeek()).addDays(-7 * 11).toString(Qt::ISODate).toUtf8();
    rows.append({u"weekly_practice_minutes"_s,
                 median_ms([&] { store.weekly_practice_minutes(12, TODAY); }, READS),
                 u"bare scan"_s,
                 median_ms(
                     [&] {
                         // The times are ISO text and compare as strings. The bare date is a
                         // prefix of every time on that day and sorts before it, so the Monday
                         // itself is included. The nullopt skips the integer parameter, so that
                         // the date is bound.
                         bare("SELECT practiced_at, duration_minutes FROM practice_sessions "
                              "WHERE practiced_at >= ?",
                              std::nullopt, first_monday);
                     },
                     READS),
                 QString()});
    rows.append({u"practice_totals"_s, median_ms([&] { store.practice_totals(); }, READS),
                 u"bare aggregates"_s,
                 median_ms(
                     [&] {
                         // Both aggregates share one connection, so opening and closing are paid
                         // for once.
                         Bare connection(database_path);
                         connection.run("SELECT count(*), sum(duration_minutes), "
                                        "min(practiced_at), max(practiced_at) "
                                        "FROM practice_sessions");
                         // A comparison yields 0 or 1 in SQLite, so each sum counts the rows where
                         // it holds, and one pass over songs gives all three numbers.
                         connection.run("SELECT sum(parent_id IS NULL), "
                                        "sum(parent_id IS NOT NULL), sum(error_free = 1) "
                                        "FROM songs");
                     },
                     READS),
                 QString()});
    // The song that received the first four of the 5 MB attachments in generate().
    const qint64 owner = collection.song_with_big_attachments;
    rows.append({u"list_attachments (4 x 5 MB)"_s,
                 median_ms([&] { store.list_attachments(owner); }, READS), u"bare query"_s,
                 median_ms(
                     [&] {
                         // Asks for the length of the content and not the content itself;
                         // otherwise Bare::run() would pull 20 MB through the column loop and the
                         // floor would measure that.
                         bare("SELECT id, song_id, filename, caption, added_at, source_path, "
                              "uid, length(content) FROM attachments WHERE song_id = ? "
                              "ORDER BY added_at, id",
                              owner);
                     },
                     READS),
                 QString()});
    rows.append({u"linked_attachments"_s, median_ms([&] { store.linked_attachments(); }, READS),
                 u"bare query"_s,
                 median_ms(
                     [&] {
                         // Embedded attachments drop out here, also if their path is null, because
                         // a comparison with null is not true in SQL.
                         bare("SELECT id, song_id, filename, caption, added_at, source_path, "
                              "uid, length(content) FROM attachments WHERE source_path <> '' "
                              "ORDER BY added_at, id");
                     },
                     READS),
                 QString()});

    // Writing -----------------------------------------------------------------------------------
    QRandomGenerator random(7);
    const LocalDateTime now{TODAY, QTime(18, 0)};
    rows.append({u"add_practice_session"_s,
                 median_ms(
                     [&] {
                         // bounded(COLLECTION_SIZE) gives 0 to COLLECTION_SIZE - 1, each a valid
                         // index because generate() stops at exactly that many songs.
                         store.add_practice_session(
                             {.song_id = collection.song_ids.at(random.bounded(COLLECTION_SIZE)),
                              .practiced_at = now,
                              .duration_minutes = 20,
                              .practiced_bpm = 100,
                              .notes = u"Bank"_s,
                              .melody = true});
                     },
                     WRITES),
                 u"bare INSERT + commit"_s,
                 median_ms(
                     [&] {
                         // A transaction belongs to its connection, so the three statements must
                         // share one; the bare lambda would close it after BEGIN. IMMEDIATE takes
                         // the write lock at the start instead of at the first change.
                         Bare connection(database_path);
                         connection.run("BEGIN IMMEDIATE");
                         // The same values as in the store's step, so that both write a row of
                         // like size.
                         connection.run("INSERT INTO practice_sessions (song_id, practiced_at, "
                                        "duration_minutes, practiced_bpm, notes, melody) "
                                        "VALUES (?, '2026-12-16T18:00', 20, 100, 'Bank', 1)",
                                        collection.song_ids.at(random.bounded(COLLECTION_SIZE)));
                         // Part of the timed step on purpose: the commit is what makes the change
                         // permanent in the file.
                         connection.run("COMMIT");
                     },
                     WRITES),
                 u"3x"_s});
    rows.append({u"update_practice_session"_s,
                 median_ms(
                     [&] {
                         // A valid index only as long as generate() was asked for at least
                         // SESSION_COUNT sessions. This step draws twice per run and its floor
                         // once, so the two touch different sessions.
                         store.update_practice_session(
                             collection.session_ids.at(random.bounded(SESSION_COUNT)),
                             {.song_id = collection.song_ids.at(random.bounded(COLLECTION_SIZE)),
                              .practiced_at = now,
                              .duration_minutes = 25,
                              .practiced_bpm = 105,
                              .notes = u"Bank"_s});
                     },
                     WRITES),
                 u"bare UPDATE + commit"_s,
                 median_ms(
                     [&] {
                         Bare connection(database_path);
                         connection.run("BEGIN IMMEDIATE");
                         connection.run("UPDATE practice_sessions SET duration_minutes = 25, "
                                        "practiced_bpm = 105 WHERE id = ?",
                                        collection.session_ids.at(random.bounded(SESSION_COUNT)));
                         connection.run("COMMIT");
                     },
                     WRITES),
                 u"3x"_s});

    // Whole files -------------------------------------------------------------------------------
    const QString backup_path = folder.filePath(u"sicherungen/sicherung.db"_s);
    // Neither cp nor SQLite creates a missing folder, and main() does not create this one. The
    // copies rely on backup_to() having run first in the loop below.
    const QString copy_path = folder.filePath(u"sicherungen/kopie.db"_s);
    // The three copies take turns, so that a burst of load on a shared machine hits all alike.
    QList<double> backup_times;
    QList<double> cp_times;
    QList<double> cp_sync_times;
    QList<double> cp_rename_times;
    for (int run = 0; run < COPIES; ++run) {
        // Times a single step. median_ms() would do all runs of one kind in a row, which would
        // undo the turn-taking.
        const auto time = [](const std::function<void()>& step) {
            QElapsedTimer timer;
            timer.start();
            step();
            return double(timer.nsecsElapsed()) / 1e6;
        };
        backup_times.append(time([&] { store.backup_to(backup_path); }));
        cp_sync_times.append(time([&] {
            // The paths reach the shell as $0 and $1 instead of being pasted into the command, so
            // spaces in them do no harm. Starting the shell is part of the measured time.
            QProcess::execute(
                u"sh"_s, {u"-c"_s, u"cp \"$0\" \"$1\" && sync \"$1\""_s, database_path, copy_path});
        }));
        // Without a sync, cp may return while the data is still only in the page cache, so this is
        // the lowest of the file floors in what it promises.
        cp_times.append(time([&] { QProcess::execute(u"cp"_s, {database_path, copy_path}); }));
        // The same promise as the store's: a new file under another name, on the disk before it
        // is renamed into place, and the rename on the disk too.
        cp_rename_times.append(time([&] {
            // The temporary name lies in the same folder as the target, so mv is a plain rename
            // and copies nothing. The && chain stops at the first command that fails.
            QProcess::execute(u"sh"_s, {u"-c"_s,
                                        u"cp \"$0\" \"$1.tmp\" && sync \"$1.tmp\" && "
                                        "mv \"$1.tmp\" \"$1\" && sync \"$(dirname \"$1\")\""_s,
                                        database_path, copy_path});
        }));
    }
    // Works on a copy and picks the same middle element as median_ms(); COPIES keeps the list from
    // being empty.
    const auto median = [](QList<double> times) {
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    };
    const double cp_and_sync = median(cp_sync_times);
    const double cp_alone = median(cp_times);
    rows.append(
        {u"backup_to"_s, median(backup_times), u"cp + sync of the copy"_s, cp_and_sync, u"1.2x"_s});
    // The same backup time as in the row above, set beside a stricter floor.
    rows.append({u"backup_to"_s, median(backup_times), u"cp, sync, mv, sync folder"_s,
                 median(cp_rename_times), u"1.2x"_s});
    // The engine's own page copy into a fresh file, with its default settings.
    const double bare_backup = median_ms(
        [&] {
            // Removed before each run so that the copy always goes into a new file and never over
            // the pages of the last one.
            QFile::remove(copy_path);
            sqlite3* source = nullptr;
            sqlite3* target = nullptr;
            sqlite3_open_v2(database_path.toUtf8().constData(), &source, SQLITE_OPEN_READWRITE,
                            nullptr);
            sqlite3_open_v2(copy_path.toUtf8().constData(), &target,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            // The target comes first in this call, then the source. A step of -1 copies all
            // remaining pages in one go, and finish has to release the backup before either
            // connection is closed.
            sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            sqlite3_close_v2(target);
            sqlite3_close_v2(source);
        },
        COPIES);
    // Reads the file that the last backup_to() of the loop left behind, so it has to stay after
    // that loop.
    rows.append({u"inspect_backup"_s,
                 median_ms([&] { repository::inspect_backup(backup_path); }, COPIES),
                 u"bare counts"_s,
                 median_ms(
                     [&] {
                         // Opened read-only, as counting must not change the backup. All six
                         // queries share this connection.
                         Bare connection(backup_path, SQLITE_OPEN_READONLY);
                         connection.run("SELECT count(*) FROM songs");
                         connection.run("SELECT count(*) FROM songs WHERE parent_id IS NOT NULL");
                         connection.run("SELECT count(*) FROM practice_sessions");
                         connection.run("SELECT count(*) FROM attachments");
                         connection.run("SELECT count(*) FROM attachments WHERE source_path <> ''");
                         connection.run("SELECT max(practiced_at) FROM practice_sessions");
                     },
                     COPIES),
                 QString()});

    out << u"medians of %1 reads, %2 writes, %3 file copies; %4\n\n"_s.arg(READS)
               .arg(WRITES)
               .arg(COPIES)
               .arg(bench::load_average());
    // A negative width aligns to the left, a positive one to the right. The widths must match
    // those in the loop below, or the columns no longer line up.
    out << u"%1 %2   %3 %4 %5 %6\n"_s.arg(u"operation"_s, -28)
               .arg(u"store ms"_s, 9)
               .arg(u"floor"_s, -22)
               .arg(u"floor ms"_s, 9)
               .arg(u"ratio"_s, 7)
               .arg(u"target"_s, 7);
    for (const Row& row : rows) {
        // Chained arg() calls search the text already filled in, so a row name containing a
        // percent sign and a digit would be taken for a placeholder.
        out << u"%1 %2   %3 %4 %5 %6\n"_s.arg(row.name, -28)
                   .arg(row.value, 9, 'f', 2)
                   .arg(row.floor_name, -22)
                   .arg(row.floor, 9, 'f', 2)
                   .arg(ratio_text(row.value, row.floor), 7)
                   .arg(row.target.isEmpty() ? u"–"_s : row.target, 7);
    }
    // Found by position: inspect_backup is the last row and the second backup_to row stands before
    // it. A row appended after these would make this pick another operation.
    const double backup = rows.at(rows.size() - 2).value;
    // Kept out of the table because cp alone does not wait for the disk; it shows what that
    // promise costs.
    out << u"\nbackup_to beside cp alone:                  %1 ms (ratio %2)\n"_s
               .arg(cp_alone, 0, 'f', 2)
               .arg(ratio_text(backup, cp_alone));
    out << u"backup_to beside a bare sqlite3_backup_step: %1 ms (ratio %2)\n"_s
               .arg(bare_backup, 0, 'f', 2)
               .arg(ratio_text(backup, bare_backup));
    out << bench::load_average() << u'\n';
    return 0;
}
