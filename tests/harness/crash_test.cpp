// SPDX-License-Identifier: GPL-3.0-or-later
// Kills a writer, a backup and a restore with SIGKILL at random moments and checks after every
// kill that the files are whole and that no committed change was lost:
//   writer  — a child adds pieces and sessions, changes and deletes sessions, and logs each
//             change after it returned; every logged change must be in the database.
//   backup  — a child writes backups over one target again and again; the target must be
//             absent or a complete copy.
//   restore — a child restores two backups in turn; the database must be the state before or
//             one of the two backups, every fallback copy whole.
//   auto    — a child makes automatic backups of the writer's database into its folder again
//             and again, its clock a few hours or a day further each time, so the rules remove
//             old ones too; the database must be unchanged, every named backup sound, opening
//             and a copy of one of the database's states.
// Hidden copies left by killed backups and restores must go at the next backup or start.
//
//   crash_test [--kills N] [--modes writer,backup,restore,auto] [--seed S] [--megabytes M]
//
// The modes take turns, so `--kills 280` kills each of the four 70 times.
//
// Exit status 0 when every check held.

#include "core/auto_backup.h"
#include "core/repository.h"
#include "core/sqlite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Runs rounds in which a forked child repeats one kind of work until the parent kills it after a
// random delay; the parent then judges the files left on disk. The databases, the backup folders
// and the change log outlive the rounds, so each child starts from what the killed one left
// behind. `integrity` tells whether a file is sound and `signature` whether its content is an
// expected one; the writer is checked by replaying its log instead. The parent keeps no connection
// open across a fork, and leftovers are counted before the next backup or start clears them.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything of a collection that a user sees, as one text: equal texts, equal collections.
QString signature(const QString& path) {
    // Read-only, so that taking a signature cannot alter the file being judged.
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    QString result;
    // The inner SELECTs feed the rows in id order, so the text does not depend on where SQLite
    // stored them. Attachments enter with their length and first eight bytes in hex, which keeps
    // the text short beside megabytes of content; `add_content` fills each attachment with one
    // letter, so those bytes tell neighbouring ones apart.
    for (const char* sql :
         {"SELECT group_concat(id || ':' || title || ':' || current_bpm, '|') AS s FROM "
          "(SELECT * FROM songs ORDER BY id)",
          "SELECT group_concat(id || ':' || song_id || ':' || practiced_at || ':' || "
          "duration_minutes, '|') AS s FROM (SELECT * FROM practice_sessions ORDER BY id)",
          "SELECT group_concat(id || ':' || length(content) || ':' || hex(substr(content, 1, 8)), "
          "'|') AS s FROM (SELECT * FROM attachments ORDER BY id)"}) {
        sqlite::Statement statement = connection.prepare(sql);
        statement.step();
        result += statement.text("s") + u'\n';
    }
    return result;
}

// Gives "ok" for a sound database, otherwise SQLite's first complaint or the message of the error
// met while opening or reading. Callers therefore compare with "ok" alone and need no handling of
// their own for a `DatabaseError`.
QString integrity(const QString& path) {
    try {
        // Opened for writing because SQLite may first have to roll back a journal the killed
        // process left behind, which a read-only connection cannot do.
        sqlite::Connection connection =
            sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
        // The argument 1 ends the check at the first problem; one row is enough, since only "ok"
        // or not matters.
        sqlite::Statement check = connection.prepare("PRAGMA integrity_check(1)");
        check.step();
        return check.text("integrity_check");
    } catch (const DatabaseError& error) {
        return error.message();
    }
}

// Hidden copies under construction in `folder`, and their size in bytes.
std::pair<int, qint64> leftovers(const QString& folder) {
    int count = 0;
    qint64 bytes = 0;
    // The pattern wants a leading dot and ".tmp" somewhere after it; the last star also takes in
    // files SQLite puts beside such a copy, such as ".x.db.tmp-journal". `QDir::Hidden` is needed,
    // or names with a leading dot would be passed over.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {u".*.tmp*"_s}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        ++count;
        bytes += entry.size();
    }
    return {count, bytes};
}

// Every hidden file in `folder`: what an automatic backup leaves when it is killed.
QStringList hidden_files(const QString& folder) {
    QStringList names;
    // `QDir::Hidden` adds the hidden files to the visible ones rather than choosing them alone, so
    // the finished backups are listed too and the leading dot has to be tested below.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.')) {
            names.append(entry.fileName());
        }
    }
    return names;
}

// The automatic backups' clock: a few hours or a day after the newest backup in `folder`, so a
// killed child's successor goes on where it stopped and names never repeat.
LocalDateTime next_auto_time(const QString& folder, QRandomGenerator& random) {
    const QList<auto_backup::BackupFile> backups = auto_backup::list_backups(folder);
    // An empty folder has no newest backup to count from, so the clock starts at a fixed moment.
    if (backups.isEmpty()) {
        return {QDate(2026, 1, 1), QTime(8, 30)};
    }
    // Half of the draws are a whole day, the others 3, 7 or 31 hours, so that some days get
    // several backups and others one. The bound 6 in the draw below has to match the number of
    // entries.
    static constexpr int STEP_HOURS[] = {3, 7, 24, 24, 24, 31};
    const LocalDateTime newest = backups.first().made_at;
    // Calculated in UTC, where no clock change can swallow or repeat an hour: 1 January 08:30 plus
    // 31 hours is 2 January 15:30. As each step is above zero, the result is later than the newest
    // backup.
    const QDateTime next =
        QDateTime(newest.date, newest.time, Qt::UTC).addSecs(3600 * STEP_HOURS[random.bounded(6)]);
    return {next.date(), next.time()};
}

// Fills a collection with `pieces` pieces of one session each and `megabytes` attachments of 1
// MiB. The prefix goes into the titles, so collections made with different prefixes have different
// signatures.
void add_content(SongRepository& store, const QString& prefix, int pieces, int megabytes) {
    for (int i = 0; i < pieces; ++i) {
        const qint64 id = store.add_song({.title = u"%1 %2"_s.arg(prefix).arg(i),
                                          .status = {},
                                          .current_bpm = 90,
                                          .target_bpm = 150,
                                          .notes = QString(200, u'n')});
        // The day runs from 1 to 28 and then starts again, which stays within January for any
        // number of pieces: piece 28 is on 1 January once more. The minutes, `i + 1`, still differ
        // from piece to piece.
        store.add_practice_session({.song_id = id,
                                    .practiced_at = {QDate(2025, 1, 1 + i % 28), QTime(10, 0)},
                                    .duration_minutes = i + 1,
                                    .practiced_bpm = 90,
                                    .notes = {}});
    }
    // All attachments hang on the first listed piece, so `pieces` must be at least 1 even when
    // `megabytes` is 0.
    const qint64 first = store.list_songs().first().id;
    for (int i = 0; i < megabytes; ++i) {
        store.add_attachment({.song_id = first,
                              .filename = u"aufnahme%1.wav"_s.arg(i),
                              .content = QByteArray(1 << 20, static_cast<char>('a' + i % 26))});
    }
}

// The writer: one change after another, each logged with "?" before and "!" after it returned.
[[noreturn]] void run_writer(const QString& database, const QString& log_path, quint32 seed) {
    SongRepository store(database);
    // Opened for appending, since the log is one history across all writer rounds: a new child
    // goes on below the lines of its predecessors and those `check_writer` added.
    const int log =
        ::open(QFile::encodeName(log_path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    // Writes one line such as "! P 12 3 45" with a single system call. Nothing waits in a buffer
    // of the process, so a line whose write has returned survives SIGKILL. That is what lets the
    // check demand each change marked "!".
    const auto note = [&](char mark, const QString& change) {
        const QByteArray line = mark + (u' ' + change + u'\n').toUtf8();
        // An incomplete line would make the log useless as evidence, so the child gives up; the
        // parent reports it as a child that ended by itself.
        if (::write(log, line.constData(), static_cast<size_t>(line.size())) != line.size()) {
            _exit(3);
        }
    };
    QRandomGenerator random(seed);
    // Ids are read from the database, not from the log: a change committed just before the last
    // kill may be missing from the log, yet its row can be picked here and changed like the
    // others.
    QList<qint64> songs;
    for (const Song& song : store.list_songs()) {
        songs.append(song.id);
    }
    QList<qint64> sessions;
    for (const PracticeSession& session : store.list_practice_sessions()) {
        sessions.append(session.id);
    }
    // Endless on purpose; the loop is left only by the kill, a failed log write or an exception,
    // which the caller turns into an exit status.
    for (int i = 0;; ++i) {
        // Of ten equally likely draws, 0 adds a piece, 1 to 5 add a session, 6 to 8 change one and
        // 9 deletes one. Without pieces a piece has to come first, and without sessions any other
        // draw adds one.
        const int choice = songs.isEmpty() ? 0 : static_cast<int>(random.bounded(10));
        if (choice == 0) {
            // The title holds no space, because the log is split at spaces and the title must stay
            // one field. Seed and counter keep the titles of different children apart.
            const QString title = u"w%1-%2"_s.arg(seed).arg(i);
            // The id is unknown until the insert returns, so a begun insert is logged with 0.
            // `check_writer` takes 0 to mean that there is no known row to look up.
            note('?', u"S 0 "_s + title);
            const qint64 id = store.add_song(
                {.title = title, .status = {}, .current_bpm = 90, .target_bpm = 150, .notes = {}});
            note('!', u"S %1 %2"_s.arg(id).arg(title));
            songs.append(id);
        } else if (choice <= 5 || sessions.isEmpty()) {
            const qint64 song = songs[random.bounded(static_cast<int>(songs.size()))];
            const int minutes = 1 + static_cast<int>(random.bounded(300));
            note('?', u"P 0 %1 %2"_s.arg(song).arg(minutes));
            const qint64 id = store.add_practice_session(
                {.song_id = song,
                 .practiced_at = {QDate(2026, 1, 1).addDays(random.bounded(365)), QTime(9, 0)},
                 .duration_minutes = minutes,
                 .practiced_bpm = 90,
                 .notes = {}});
            note('!', u"P %1 %2 %3"_s.arg(id).arg(song).arg(minutes));
            sessions.append(id);
        } else if (choice <= 8) {
            const qint64 id = sessions[random.bounded(static_cast<int>(sessions.size()))];
            const qint64 song = songs[random.bounded(static_cast<int>(songs.size()))];
            const int minutes = 1 + static_cast<int>(random.bounded(300));
            // Here the real id is logged in advance: after a kill between this line and the "!"
            // line, the check has to know which session may hold either its old or its new values.
            note('?', u"P %1 %2 %3"_s.arg(id).arg(song).arg(minutes));
            store.update_practice_session(id, {.song_id = song,
                                               .practiced_at = {QDate(2026, 6, 1), QTime(8, 0)},
                                               .duration_minutes = minutes,
                                               .practiced_bpm = 95,
                                               .notes = u"geändert"_s});
            note('!', u"P %1 %2 %3"_s.arg(id).arg(song).arg(minutes));
        } else {
            // Taken out of the list as well, so that no later turn changes or deletes a session
            // that is gone.
            const qint64 id = sessions.takeAt(random.bounded(static_cast<int>(sessions.size())));
            note('?', u"D %1"_s.arg(id));
            store.delete_practice_session(id);
            note('!', u"D %1"_s.arg(id));
        }
    }
}

// What the log says must be in the database: pieces by id with their title, sessions by id with
// piece and minutes, deleted sessions absent. A change begun but not logged as done may or may
// not be there; its session is looked up and its real state written to the log as settled.
QString check_writer(const QString& database, const QString& log_path, int& changes) {
    // Replaying the log from its first line builds the expected state; later lines override
    // earlier ones for the same id. An empty result string means that the database agrees with it.
    QHash<qint64, QString> songs;
    QHash<qint64, std::pair<qint64, qint64>> sessions;
    QSet<qint64> deleted;
    qint64 open_session = 0; // a session whose change was begun but not logged as done
    // A child killed before it opened the log leaves no file; `read_file` then gives nothing, and
    // only the integrity check has something to judge.
    const QStringList lines =
        QString::fromUtf8(read_file(log_path)).split(u'\n', Qt::SkipEmptyParts);
    changes = 0;
    for (const QString& line : lines) {
        const QStringList parts = line.split(u' ');
        const bool done = parts[0] == u"!"_s;
        // The fields are mark, kind, id and then the values. For "! P 12 3 45" that is session 12
        // with piece 3 and 45 minutes; for "! S 5 w1-0" it is piece 5 with its title.
        const qint64 id = parts[2].toLongLong();
        if (!done) {
            // Only a change or deletion of an existing session can stay open. A begun piece gives
            // 0 here and a begun session carries the id 0, so an insert that was never confirmed
            // is not demanded either way.
            open_session = parts[1] == u"S"_s ? 0 : id;
            continue;
        }
        // The "!" line closes the "?" before it, so after the loop `open_session` can be set only
        // by the last line of the log.
        open_session = 0;
        ++changes;
        if (parts[1] == u"S"_s) {
            songs.insert(id, parts[3]);
        } else if (parts[1] == u"P"_s) {
            sessions.insert(id, {parts[3].toLongLong(), parts[4].toLongLong()});
            // SQLite may give a new row the id of a deleted one, so a confirmed session takes its
            // id off the deleted list.
            deleted.remove(id);
        } else {
            sessions.remove(id);
            deleted.insert(id);
        }
    }
    // Comes before the row checks, so that a damaged file is reported as such and not as a lost
    // piece.
    const QString verdict = integrity(database);
    if (verdict != u"ok"_s) {
        return u"integrity_check: "_s + verdict;
    }
    sqlite::Connection connection =
        sqlite::Connection::open(database, sqlite::Connection::Mode::ReadWrite);
    if (open_session) {
        // Settle the change that may or may not have been committed.
        const qint64 id = open_session;
        // Example: the log has "! P 7 3 40" and then "? P 7 3 90". If the kill came after the
        // commit, the row says 90, if before, 40; both are right. The value found becomes the
        // expected one.
        sqlite::Statement read = connection.prepare(
            "SELECT song_id, duration_minutes FROM practice_sessions WHERE id = ?1");
        read.bind(1, id);
        QFile log(log_path);
        if (!log.open(QIODevice::Append)) {
            return u"cannot append to the log"_s;
        }
        if (read.step()) {
            const qint64 song = read.integer("song_id");
            const qint64 minutes = read.integer("duration_minutes");
            sessions.insert(id, {song, minutes});
            // Without this line the next replay would see the begun change followed by other
            // lines, forget it and expect the old values again. It counts as a logged change from
            // the next check on.
            log.write(u"! P %1 %2 %3\n"_s.arg(id).arg(song).arg(minutes).toUtf8());
        } else {
            sessions.remove(id);
            log.write(u"! D %1\n"_s.arg(id).toUtf8());
        }
    }
    // Each piece and session is looked up by id, so rows the log does not know, such as those of
    // `add_content` or an unconfirmed insert, are no error.
    for (auto song = songs.cbegin(); song != songs.cend(); ++song) {
        sqlite::Statement read = connection.prepare("SELECT title FROM songs WHERE id = ?1");
        read.bind(1, song.key());
        if (!read.step() || read.text("title") != song.value()) {
            return u"piece %1 („%2“) lost"_s.arg(song.key()).arg(song.value());
        }
    }
    for (auto session = sessions.cbegin(); session != sessions.cend(); ++session) {
        sqlite::Statement read = connection.prepare(
            "SELECT song_id, duration_minutes FROM practice_sessions WHERE id = ?1");
        read.bind(1, session.key());
        if (!read.step() || read.integer("song_id") != session.value().first ||
            read.integer("duration_minutes") != session.value().second) {
            return u"session %1 lost or changed"_s.arg(session.key());
        }
    }
    // Absence needs its own pass: a deleted session has left `sessions`, and the loop above would
    // not notice it if it were still there.
    for (const qint64 id : deleted) {
        sqlite::Statement read =
            connection.prepare("SELECT 1 FROM practice_sessions WHERE id = ?1");
        read.bind(1, id);
        if (read.step()) {
            return u"deleted session %1 came back"_s.arg(id);
        }
    }
    return {};
}

// Totals over all rounds of the automatic backups. `names_seen` counts a backup once however many
// rounds it lives, while `backups_checked` grows each time one is looked at.
struct AutoFigures {
    QSet<QString> names_seen{};
    int backups_checked = 0;
    int damaged_databases = 0;
    int damaged_backups = 0;
    int leftover_files = 0;
    int made_by_checks = 0;
    int hidden_after_next = 0;
};

// After a killed automatic backup: the database as before, every named backup sound, opening and
// a copy of a state the database had; then one more backup must clear the hidden leftovers and
// leave exactly the backups the rules keep.
QString check_auto(const QString& database, const QString& database_before, const QString& folder,
                   const QSet<QString>& states, AutoFigures& figures, QRandomGenerator& random) {
    // Gives an empty string when everything holds and stops at the first problem. Integrity comes
    // first, since comparing the content of a damaged file would say nothing useful.
    if (const QString verdict = integrity(database); verdict != u"ok"_s) {
        ++figures.damaged_databases;
        return u"database: "_s + verdict;
    }
    if (signature(database) != database_before) {
        ++figures.damaged_databases;
        return u"the database changed under an automatic backup"_s;
    }
    // Runs before the next backup is made, because that one may remove old backups under the rules
    // and they would go unchecked.
    for (const auto_backup::BackupFile& backup : auto_backup::list_backups(folder)) {
        figures.names_seen.insert(QFileInfo(backup.path).fileName());
        ++figures.backups_checked;
        if (const auto damage = auto_backup::damage_of(backup.path)) {
            ++figures.damaged_backups;
            return u"kept backup %1 is damaged: %2"_s.arg(backup.path, *damage);
        }
        try {
            repository::inspect_backup(backup.path);
        } catch (const std::exception& error) {
            ++figures.damaged_backups;
            return u"kept backup %1 does not open: %2"_s.arg(backup.path,
                                                             QString::fromUtf8(error.what()));
        }
        // Any earlier state will do, not just the present one: writer rounds in between change the
        // database, while backups from earlier rounds stay in the folder.
        if (!states.contains(signature(backup.path))) {
            ++figures.damaged_backups;
            return u"kept backup %1 is no copy of the database"_s.arg(backup.path);
        }
    }
    // Counted now, as the backup below clears them. Leftovers are expected after a kill and are no
    // failure; only those that outlast the next backup are.
    figures.leftover_files += static_cast<int>(hidden_files(folder).size());

    // The time comes from the newest backup in the folder, so this backup is later than all those
    // the killed child finished and becomes the newest itself.
    const auto_backup::Result next =
        auto_backup::make_backup(SongRepository(database), folder, next_auto_time(folder, random));
    if (!next.ok) {
        return u"the next backup failed: "_s + next.message;
    }
    ++figures.made_by_checks;
    figures.names_seen.insert(QFileInfo(next.path).fileName());
    if (const QStringList hidden = hidden_files(folder); !hidden.isEmpty()) {
        figures.hidden_after_next += static_cast<int>(hidden.size());
        return u"hidden files stay after the next backup: "_s + hidden.join(u", "_s);
    }
    if (const auto damage = auto_backup::damage_of(next.path)) {
        return u"the next backup is damaged: "_s + *damage;
    }
    QList<LocalDateTime> made;
    for (const auto_backup::BackupFile& backup : auto_backup::list_backups(folder)) {
        made.append(backup.made_at);
    }
    // Applying the rules to what is left must remove nothing more. The lists are compared with
    // their order, so the rules have to return the times in the order in which the folder lists
    // them.
    if (auto_backup::backups_to_keep(made) != made) {
        return u"the folder holds backups the rules do not keep"_s;
    }
    return {};
}

} // namespace

// Builds the collections, runs the rounds and prints the totals. A failure is noted and the rounds
// go on, so one run can show several; the exit status is 1 if there was any.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"SIGKILL during writes, backups and restores"_s);
    parser.addHelpOption();
    const QCommandLineOption kills_option(u"kills"_s, u"How many kills (300)."_s, u"n"_s, u"300"_s);
    const QCommandLineOption seed_option(u"seed"_s, u"Random seed (1)."_s, u"s"_s, u"1"_s);
    const QCommandLineOption megabytes_option(
        u"megabytes"_s, u"Embedded attachments per collection, in MB (8)."_s, u"n"_s, u"8"_s);
    const QCommandLineOption modes_option(
        u"modes"_s, u"Modes taking turns, comma-separated (writer,backup,restore,auto)."_s,
        u"list"_s, u"writer,backup,restore,auto"_s);
    parser.addOptions({kills_option, seed_option, megabytes_option, modes_option});
    parser.process(application);
    const int kills = parser.value(kills_option).toInt();
    const QStringList all_modes = {u"writer"_s, u"backup"_s, u"restore"_s, u"auto"_s};
    const QStringList modes = parser.value(modes_option).split(u',', Qt::SkipEmptyParts);
    // `showHelp` ends the process with the given status, so past these checks each mode is a known
    // one and there is at least one, as the remainder by `modes.size()` needs. A mode may be named
    // twice: "writer,writer,auto" gives the writer two rounds of three.
    for (const QString& mode : modes) {
        if (!all_modes.contains(mode)) {
            parser.showHelp(2);
        }
    }
    if (modes.isEmpty()) {
        parser.showHelp(2);
    }
    const quint32 seed = parser.value(seed_option).toUInt();
    const int megabytes = parser.value(megabytes_option).toInt();
    QRandomGenerator random(seed);
    QTextStream out(stdout);

    QTemporaryDir folder;
    const QString writer_database = folder.filePath(u"schreiben/taktstube.db"_s);
    const QString restore_database = folder.filePath(u"einlesen/taktstube.db"_s);
    const QString log_path = folder.filePath(u"schreiben/changes.log"_s);
    const QString backup_target = folder.filePath(u"sicherungen/sicherung.db"_s);
    const QString fallbacks = folder.filePath(u"einlesen"_s);
    const QString backup_a = folder.filePath(u"a.db"_s);
    const QString backup_b = folder.filePath(u"b.db"_s);
    {
        // The repositories live only in this block, so their connections are closed before the
        // first fork; an SQLite connection must not be carried into a child.
        SongRepository writer(writer_database);
        add_content(writer, u"Stück"_s, 50, megabytes);
        SongRepository a(backup_a);
        add_content(a, u"A"_s, 40, megabytes);
        SongRepository b(backup_b);
        // Different prefixes, numbers of pieces and amounts of attachments keep the signatures
        // apart, so a mixture of two collections would match none of them.
        add_content(b, u"B"_s, 70, megabytes / 2);
        SongRepository restore(restore_database);
        add_content(restore, u"Vorher"_s, 10, 1);
    }
    QDir().mkpath(QFileInfo(backup_target).absolutePath());
    // Taken once, as these three contents are the only ones the restore rounds can produce: the
    // collection at the start and the two backups.
    const QSet<QString> restore_states = {signature(restore_database), signature(backup_a),
                                          signature(backup_b)};
    const QString auto_folder = auto_backup::folder_beside(writer_database);
    // Every state the writer's database had while an automatic backup was made of it.
    QSet<QString> auto_states;
    AutoFigures auto_figures;

    QHash<QString, int> kills_by_mode;
    QStringList failures;
    int leftover_files = 0;
    qint64 leftover_bytes = 0;
    int changes = 0;
    QElapsedTimer wall;
    wall.start();

    for (int kill_number = 0; kill_number < kills; ++kill_number) {
        const QString mode = modes[kill_number % modes.size()];
        // Drawn in the parent, so the seed of the run also fixes the seeds of the children. How
        // far a child gets before its kill still depends on the machine.
        const quint32 child_seed = random.generate();
        // A backup killed before it finished leaves the previous one in place.
        const QString previous_backup = mode == u"backup"_s && QFileInfo::exists(backup_target)
                                            ? signature(backup_target)
                                            : QString();
        // The automatic backup only reads the database: it must be this afterwards.
        const QString database_before = mode == u"auto"_s ? signature(writer_database) : QString();
        // Recorded before the fork, so that the set already holds the state which this round's
        // backups copy.
        if (mode == u"auto"_s) {
            auto_states.insert(database_before);
        }
        const pid_t pid = fork();
        // No path through this block may reach the code below it, or two processes would go on as
        // the parent. Each branch loops until the kill or leaves through `_exit`.
        if (pid == 0) {
            try {
                if (mode == u"writer"_s) {
                    run_writer(writer_database, log_path, child_seed);
                }
                if (mode == u"backup"_s) {
                    SongRepository store(writer_database);
                    for (;;) {
                        store.backup_to(backup_target);
                    }
                }
                if (mode == u"auto"_s) {
                    const SongRepository store(writer_database);
                    QRandomGenerator clock_steps(child_seed);
                    for (;;) {
                        const auto_backup::Result result = auto_backup::make_backup(
                            store, auto_folder, next_auto_time(auto_folder, clock_steps));
                        if (!result.ok) {
                            std::fprintf(stderr, "child: %s\n", qPrintable(result.message));
                            _exit(2);
                        }
                    }
                }
                SongRepository store(restore_database);
                // Restores `backup_a` on even turns and `backup_b` on odd ones, so each restore
                // after the first really changes the content. Seed and turn in the name give each
                // fallback copy a file of its own.
                for (int i = 0;; ++i) {
                    store.restore_from(i % 2 ? backup_b : backup_a,
                                       u"%1/taktstube-vor-dem-einlesen-%2-%3.db"_s.arg(fallbacks)
                                           .arg(child_seed)
                                           .arg(i));
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "child: %s\n", error.what());
                // `_exit` and not `exit` or a return: the child must not run the parent's cleanup,
                // above all the destructor of `QTemporaryDir`, which would delete the folder under
                // the parent.
                _exit(2);
            }
        }
        // Writers commit small changes quickly; copies take longer.
        usleep(1000 * (5 + random.bounded(mode == u"writer"_s ? 150 : 400)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // The loops of the child have no regular end, so an exit status means that its work
        // failed: 2 for an error, 3 for the log. The round is neither checked nor counted as a
        // kill.
        if (!WIFSIGNALED(status)) {
            failures.append(u"kill %1 (%2): the child ended by itself, status %3"_s.arg(kill_number)
                                .arg(mode)
                                .arg(WEXITSTATUS(status)));
            continue;
        }
        ++kills_by_mode[mode];

        QString problem;
        try {
            if (mode == u"writer"_s) {
                int logged = 0;
                problem = check_writer(writer_database, log_path, logged);
                // Assigned and not added, because `check_writer` counts the whole log anew each
                // time.
                changes = logged;
            } else if (mode == u"backup"_s) {
                const auto [count, bytes] = leftovers(QFileInfo(backup_target).absolutePath());
                leftover_files += count;
                leftover_bytes += bytes;
                // No target at all is fine: no backup may have been finished yet.
                if (QFileInfo::exists(backup_target)) {
                    if (const QString verdict = integrity(backup_target); verdict != u"ok"_s) {
                        problem = u"backup: "_s + verdict;
                    } else if (const QString copy = signature(backup_target);
                               copy != signature(writer_database) && copy != previous_backup) {
                        problem = u"the backup is neither the database nor the previous backup"_s;
                    }
                }
            } else if (mode == u"auto"_s) {
                problem = check_auto(writer_database, database_before, auto_folder, auto_states,
                                     auto_figures, random);
            } else {
                // Must be counted before the database is opened again further down, which clears
                // these files.
                const auto [count, bytes] = leftovers(fallbacks);
                leftover_files += count;
                leftover_bytes += bytes;
                // This check opens the database for writing, so an interrupted transaction is
                // settled before its signature is compared.
                if (const QString verdict = integrity(restore_database); verdict != u"ok"_s) {
                    problem = u"database: "_s + verdict;
                } else if (!restore_states.contains(signature(restore_database))) {
                    problem = u"the database is neither its earlier state nor a backup"_s;
                }
                // Each fallback copy holds what the database was before one restore, so it too
                // must be one of the three known states.
                for (const QFileInfo& copy : QDir(fallbacks).entryInfoList(
                         {u"taktstube-vor-dem-einlesen-*.db"_s}, QDir::Files)) {
                    // Keeps the first problem found. The copies are removed either way, so the
                    // next round judges only its own.
                    if (problem.isEmpty() &&
                        (integrity(copy.filePath()) != u"ok"_s ||
                         !restore_states.contains(signature(copy.filePath())))) {
                        problem = u"fallback copy %1 is not whole"_s.arg(copy.fileName());
                    }
                    QFile::remove(copy.filePath());
                }
                // The next start clears what the killed restore left beside the database.
                SongRepository reopened(restore_database);
                if (leftovers(fallbacks).first != 0) {
                    problem = u"leftovers stay beside the database after a start"_s;
                }
            }
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
        if (!problem.isEmpty()) {
            failures.append(u"kill %1 (%2): %3"_s.arg(kill_number).arg(mode).arg(problem));
        }
    }

    // A last backup clears what killed backups left beside its target.
    SongRepository(writer_database).backup_to(backup_target);
    // Adds both folders: the one beside the backup target, just cleared by the last backup, and
    // the one of the restored database, cleared at each reopening.
    const int remaining =
        leftovers(QFileInfo(backup_target).absolutePath()).first + leftovers(fallbacks).first;
    if (remaining != 0) {
        failures.append(
            u"%1 leftover files remain after the next backup and start"_s.arg(remaining));
    }

    // What the checks once saw and the folder no longer holds was removed by the rules. Backups
    // that came and went between two checks are not among them.
    QSet<QString> kept_backups;
    for (const auto_backup::BackupFile& backup : auto_backup::list_backups(auto_folder)) {
        kept_backups.insert(QFileInfo(backup.path).fileName());
    }
    const qsizetype removed_by_rules = (auto_figures.names_seen - kept_backups).size();

    out << "crash test: " << kills << " kills (seed " << seed << ") in "
        << QString::number(wall.elapsed() / 1000.0, 'f', 1) << " s\n"
        << "  writer kills:  " << kills_by_mode[u"writer"_s]
        << ", committed changes logged: " << changes << "\n"
        << "  backup kills:  " << kills_by_mode[u"backup"_s] << "\n"
        << "  restore kills: " << kills_by_mode[u"restore"_s] << "\n"
        << "  auto kills:    " << kills_by_mode[u"auto"_s] << ", backups seen "
        << auto_figures.names_seen.size() << " (" << auto_figures.made_by_checks
        << " made by the checks), later removed by the rules " << removed_by_rules << ", kept "
        << kept_backups.size() << "\n"
        << "    damaged working files: " << auto_figures.damaged_databases
        << ", damaged kept backups: " << auto_figures.damaged_backups << " in "
        << auto_figures.backups_checked
        << " checks, hidden leftovers after kills: " << auto_figures.leftover_files
        << " files, all gone after the next backup: "
        << (auto_figures.hidden_after_next == 0 ? "yes" : "no") << "\n"
        << "  hidden leftovers seen after kills: " << leftover_files << " files, "
        << QString::number(leftover_bytes / 1048576.0, 'f', 1)
        << " MB; removed at the next backup or start: " << (remaining == 0 ? "all" : "not all")
        << "\n"
        << "  failures: " << failures.size() << "\n";
    // Shows at most 30 failures, so that a fault repeated in each round does not flood the output;
    // the count above covers them all.
    for (const QString& failure : failures.mid(0, 30)) {
        out << "  ! " << failure << "\n";
    }
    out.flush();
    return failures.isEmpty() ? 0 : 1;
}
