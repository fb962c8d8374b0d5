// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds hostile and damaged backup files to the inspection and the restore and counts what
// happens: refusals, successes that hold up, crashes, hangs and successes that leave the
// collection damaged or unusable. Every file is a mutation of a sound file of one of the seven
// schema versions: flipped bytes, cut files, header fields, schema edits, triggers, views, huge
// texts, bad times, exhausted counters, blobs where texts belong, attachment names that are no
// plain file names, links to files of another kind, oversized embeddings, and texts that merely
// look like markup (which must restore). Each file runs in a child process of its own, so a
// crash or a hang is seen and counted instead of ending the run.
//
//   hostile_backups [--files N] [--seed S] [--jobs J] [--timeout SECONDS] [--only N]
//
// Exit status 0 when nothing crashed, hung or succeeded wrongly.

#include "core/media.h"
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// What became of one file; also the child's exit status.
enum Outcome : int {
    REFUSED_BY_INSPECTION = 0,
    REFUSED_BY_RESTORE = 1,
    ENGINE_ERROR_NOTHING_CHANGED = 2,
    RESTORED_AND_SOUND = 3,
    WRONG_SUCCESS = 10,
    FAILURE_CHANGED_THE_DATABASE = 11,
    HARNESS_ERROR = 12,
};

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// A sound file of `version` with pieces, parts, sessions and attachments as far as the version
// has them.
void write_sound_file(const QString& path, int version) {
    sqlite::Connection connection = sqlite::Connection::open(path);
    repository::_migrate(connection, version);
    for (int piece = 1; piece <= 6; ++piece) {
        connection
            .prepare("INSERT INTO songs (title, status, current_bpm, target_bpm, notes) "
                     "VALUES (?1, 'Lerne ich', ?2, 150, 'Takt 5\nlangsamer')")
            .bind_all(u"Stück %1"_s.arg(piece), 80 + piece)
            .run();
    }
    if (version >= 3) {
        connection.execute("INSERT INTO songs (title, status, current_bpm, target_bpm, notes, "
                           "parent_id) VALUES ('Teil A', '', 90, 150, '', 1), "
                           "('Teil B', '', 90, 150, '', 1)");
    }
    if (version >= 5) {
        connection.execute("UPDATE songs SET category = 'Polka' WHERE id IN (1, 7, 8);"
                           "UPDATE songs SET category = 'Walzer' WHERE id = 2");
    }
    for (int session = 0; session < 30; ++session) {
        connection
            .prepare("INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, "
                     "practiced_bpm, notes) VALUES (?1, ?2, ?3, ?4, '')")
            .bind_all(1 + session % 6,
                      u"2026-0%1-%2T19:%3"_s.arg(1 + session % 9)
                          .arg(10 + session % 18)
                          .arg(10 + session),
                      5 + session, 90 + session)
            .run();
    }
    if (version >= 2) {
        connection.execute("UPDATE practice_sessions SET error_free = 1 WHERE id % 4 = 0");
    }
    if (version >= 4) {
        for (int attachment = 0; attachment < 3; ++attachment) {
            connection
                .prepare("INSERT INTO attachments (song_id, filename, caption, added_at, "
                         "content) VALUES (?1, 'griff.png', '', '2026-01-02T10:00:0' || ?1, ?2)")
                .bind_all(1 + attachment, QByteArray(3000 * (attachment + 1), 'g'))
                .run();
        }
    }
    if (version >= 6) {
        connection.execute("INSERT INTO attachments (song_id, filename, caption, added_at, "
                           "content, source_path) VALUES (2, 'video.mp4', 'Lehrvideo', "
                           "'2026-01-03T11:00:00', NULL, '/nirgends/video.mp4')");
    }
}

// The mutations. Each takes the file, a random source, and changes the file.
using Mutation = std::function<void(const QString&, QRandomGenerator&)>;

void run_sql(const QString& path, const QString& sql) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
    // A trigger planted by an earlier mutation must not fire while the file is being made.
    sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    connection.execute("PRAGMA writable_schema = ON; PRAGMA ignore_check_constraints = ON;"
                       "PRAGMA foreign_keys = OFF");
    connection.execute(sql.toStdString());
}

// SQL edits that may fail on a file of a version that lacks what they touch; a failed edit
// leaves the sound file, which then must simply restore.
void try_sql(const QString& path, const QString& sql) {
    try {
        run_sql(path, sql);
    } catch (const DatabaseError&) {
    }
}

const QStringList TRIGGERS = {
    // An endless recursive query on every change of a piece.
    u"CREATE TRIGGER h_loop AFTER UPDATE ON songs BEGIN SELECT count(*) FROM (WITH RECURSIVE "
    u"c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END"_s,
    u"CREATE TRIGGER h_insert_loop AFTER INSERT ON songs BEGIN SELECT count(*) FROM (WITH "
    u"RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); END"_s,
    u"CREATE TRIGGER h_refuse BEFORE INSERT ON practice_sessions BEGIN SELECT RAISE(ABORT, "
    u"'nein'); END"_s,
    u"CREATE TRIGGER h_wipe AFTER INSERT ON songs BEGIN DELETE FROM practice_sessions; END"_s,
    u"CREATE TRIGGER h_update_wipe AFTER UPDATE ON practice_sessions BEGIN DELETE FROM "
    u"songs WHERE id = NEW.song_id; END"_s,
    u"CREATE TRIGGER songs_stamp AFTER INSERT ON songs BEGIN UPDATE songs SET title = 'x'; END"_s,
    u"CREATE TRIGGER h_attach AFTER DELETE ON attachments BEGIN SELECT RAISE(FAIL, 'nein'); END"_s,
};

const QStringList SCHEMA_EDITS = {
    u"CREATE VIEW h_view AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
    u"SELECT x FROM c"_s,
    u"DROP TABLE IF EXISTS h; CREATE TABLE practice_sessions_x (id INTEGER)"_s,
    u"DROP INDEX IF EXISTS songs_category; CREATE INDEX songs_category ON songs(title)"_s,
    u"DROP INDEX IF EXISTS songs_parent_id"_s,
    u"DROP INDEX IF EXISTS songs_uid; CREATE INDEX songs_uid ON songs(uid)"_s,
    u"CREATE INDEX h_partial ON songs(title) WHERE current_bpm > 0"_s,
    u"ALTER TABLE songs ADD COLUMN h_extra TEXT"_s,
    u"ALTER TABLE songs ADD COLUMN uid TEXT"_s,
    u"ALTER TABLE songs DROP COLUMN notes"_s,
    u"ALTER TABLE practice_sessions DROP COLUMN duration_minutes"_s,
    u"ALTER TABLE attachments DROP COLUMN source_path"_s,
    u"DROP TABLE practice_sessions"_s,
    u"DROP TABLE attachments"_s,
    u"ALTER TABLE practice_sessions RENAME TO h_sessions"_s,
    u"CREATE TABLE sqlite_stat1(tbl, idx, stat); INSERT INTO sqlite_stat1 VALUES "
    u"('songs', 'songs_category', '1000000000 1')"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', '') WHERE name = 'songs'"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'title TEXT NOT NULL', 'title TEXT NOT NULL "
    u"CHECK (length(title) < 3)') WHERE name = 'songs'"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'AUTOINCREMENT', '') WHERE name = 'songs'"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'title TEXT', 'title TEXT COLLATE RTRIM') "
    u"WHERE name = 'songs'"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'REFERENCES songs(id)', 'REFERENCES songs(id) "
    u"ON DELETE CASCADE') WHERE name = 'practice_sessions'"_s,
    u"UPDATE sqlite_master SET sql = replace(sql, 'song_id INTEGER NOT NULL', 'song_id INTEGER "
    u"NOT NULL UNIQUE') WHERE name = 'practice_sessions'"_s,
    u"UPDATE sqlite_master SET name = 'h_gone' WHERE name = 'songs_category'"_s,
    // An index that names the wrong column, so its keys stop matching the table.
    u"UPDATE sqlite_master SET sql = 'CREATE INDEX practice_sessions_song_id ON "
    u"practice_sessions(practiced_bpm)' WHERE name = 'practice_sessions_song_id'"_s,
    u"DELETE FROM sqlite_master WHERE type = 'index' AND name = 'songs_parent_id'"_s,
};

const QStringList DATA_EDITS = {
    u"UPDATE practice_sessions SET practiced_at = '10000-01-01T12:00' WHERE id = 1"_s,
    u"UPDATE practice_sessions SET practiced_at = 'T12:00' WHERE id = 2"_s,
    u"UPDATE practice_sessions SET practiced_at = '2026-02-01T' WHERE id = 3"_s,
    u"UPDATE practice_sessions SET practiced_at = '2026-02-30T10:00' WHERE id = 4"_s,
    u"UPDATE practice_sessions SET practiced_at = 20260201 WHERE id = 5"_s,
    u"UPDATE practice_sessions SET practiced_at = NULL WHERE id = 6"_s,
    u"UPDATE attachments SET added_at = 'gestern' WHERE id = 1"_s,
    u"UPDATE practice_sessions SET duration_minutes = 2147483647"_s,
    u"UPDATE practice_sessions SET duration_minutes = 9223372036854775807"_s,
    u"UPDATE practice_sessions SET practiced_bpm = 'schnell' WHERE id = 2"_s,
    u"UPDATE songs SET current_bpm = 1e300 WHERE id = 2"_s,
    u"UPDATE songs SET title = NULL WHERE id = 3"_s,
    u"UPDATE songs SET title = zeroblob(5000000) WHERE id = 4"_s,
    u"UPDATE songs SET notes = printf('%.*c', 3000000, 'x') WHERE id = 5"_s,
    u"UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'songs'"_s,
    u"UPDATE sqlite_sequence SET seq = 9223372036854775806 WHERE name = 'practice_sessions'"_s,
    u"INSERT INTO sqlite_sequence VALUES ('songs', 5)"_s,
    u"UPDATE songs SET id = 9223372036854775807 WHERE id = 6"_s,
    u"UPDATE songs SET id = -4 WHERE id = 5"_s,
    u"UPDATE practice_sessions SET song_id = 999 WHERE id = 7"_s,
    u"UPDATE songs SET parent_id = 7 WHERE id = 8"_s,
    u"UPDATE songs SET parent_id = 3 WHERE id = 3"_s,
    u"UPDATE songs SET parent_id = 77 WHERE id = 4"_s,
    u"UPDATE attachments SET content = NULL, source_path = '' WHERE id = 1"_s,
    u"UPDATE songs SET uid = (SELECT uid FROM songs WHERE id = 1) WHERE id = 2"_s,
    u"PRAGMA user_version = 0"_s,
    u"PRAGMA user_version = -3"_s,
    u"PRAGMA user_version = 2"_s,
    u"PRAGMA user_version = 5"_s,
    u"PRAGMA user_version = 6"_s,
    u"PRAGMA user_version = 7"_s,
    u"PRAGMA user_version = 8"_s,
    u"PRAGMA application_id = 77"_s,
    u"PRAGMA journal_mode = WAL"_s,
};

// Texts that only look like markup or paths, and a link whose name differs in case only: a
// collection may hold all of them, so the restore must take them.
const QStringList HARMLESS_EDITS = {
    u"UPDATE songs SET title = '<img src=\"/dev/zero\">Landler' WHERE id = 1"_s,
    u"UPDATE songs SET notes = replace(printf('%.20c', 'x'), 'x', '<table><tr><td>') "
    u"WHERE id = 2"_s,
    u"UPDATE practice_sessions SET notes = '<script>alert(1)</script>' WHERE id = 3"_s,
    u"UPDATE attachments SET caption = '<a href=\"file:///etc/passwd\">Griff</a>' WHERE id = 1"_s,
    u"UPDATE attachments SET filename = '<img src=x onerror=alert(1)>.png' WHERE id = 2"_s,
    u"UPDATE songs SET category = '<b>Polka</b>' WHERE category = 'Polka'"_s,
    u"UPDATE attachments SET filename = 'Video.MP4', source_path = '/x/VIDEO.mp4' "
    u"WHERE source_path <> ''"_s,
};

// Blobs where the program reads texts: the same letters, but they sort after every text.
const QStringList BLOB_TEXT_EDITS = {
    u"UPDATE practice_sessions SET practiced_at = CAST(practiced_at AS BLOB) WHERE id = 4"_s,
    u"UPDATE practice_sessions SET notes = CAST('langsam' AS BLOB) WHERE id = 5"_s,
    u"UPDATE songs SET title = CAST(title AS BLOB) WHERE id = 2"_s,
    u"UPDATE songs SET status = CAST(status AS BLOB) WHERE id = 3"_s,
    u"UPDATE songs SET notes = CAST(notes AS BLOB) WHERE id = 1"_s,
    u"UPDATE songs SET category = CAST(category AS BLOB) WHERE id = 1"_s,
    u"UPDATE songs SET uid = CAST(uid AS BLOB) WHERE id = 4"_s,
    u"UPDATE practice_sessions SET updated_at = CAST(updated_at AS BLOB) WHERE id = 1"_s,
    u"UPDATE attachments SET added_at = CAST(added_at AS BLOB) WHERE id = 1"_s,
    u"UPDATE attachments SET filename = CAST(filename AS BLOB) WHERE id = 2"_s,
    u"UPDATE attachments SET caption = CAST('Griff' AS BLOB) WHERE id = 3"_s,
    u"UPDATE attachments SET source_path = CAST(source_path AS BLOB) WHERE source_path <> ''"_s,
};

// Attachment names a viewer or player must never be handed, and links whose file is of another
// kind than their name shows.
const QStringList ATTACHMENT_NAME_EDITS = {
    // "evil.sh", NUL, ".png"
    u"UPDATE attachments SET filename = CAST(x'6576696c2e7368002e706e67' AS TEXT) WHERE id = 1"_s,
    u"UPDATE attachments SET filename = CAST(x'00' AS TEXT) WHERE id = 2"_s,
    u"UPDATE attachments SET filename = '../../.profile' WHERE id = 1"_s,
    u"UPDATE attachments SET filename = '/usr/bin/xterm' WHERE id = 3"_s,
    u"UPDATE attachments SET filename = '..\\..\\start.png' WHERE id = 2"_s,
    u"UPDATE attachments SET filename = 'griff' || char(10) || '.png' WHERE id = 1"_s,
    u"UPDATE attachments SET filename = char(27) || '[2Jgriff.png' WHERE id = 3"_s,
    u"UPDATE attachments SET filename = 'griff' || char(127) || '.png' WHERE id = 2"_s,
    u"UPDATE attachments SET filename = 'Noten.pdf', source_path = '/x/evil.desktop' "
    u"WHERE source_path <> ''"_s,
    u"UPDATE attachments SET source_path = '/tmp/evil.sh' WHERE source_path <> ''"_s,
    u"UPDATE attachments SET source_path = '/usr/bin/xterm' WHERE source_path <> ''"_s,
    u"UPDATE attachments SET source_path = '/x/video.mp4/' WHERE source_path <> ''"_s,
};

// Header fields a file could carry: offset and the values to try there.
const std::array<std::pair<int, std::array<quint8, 4>>, 14> HEADER_FIELDS = {{
    {16, {0x00, 0x02, 0xff, 0x01}}, // page size
    {17, {0x00, 0x01, 0x03, 0xff}},
    {18, {0x00, 0x02, 0x03, 0x7f}}, // write version
    {19, {0x00, 0x02, 0x03, 0x7f}}, // read version
    {20, {0x01, 0x08, 0x20, 0xff}}, // reserved bytes per page
    {21, {0x00, 0x20, 0x40, 0xff}}, // payload fractions
    {22, {0x00, 0x10, 0x40, 0xff}},
    {23, {0x00, 0x10, 0x40, 0xff}},
    {31, {0x00, 0x01, 0x7f, 0xff}}, // database size in pages
    {35, {0x01, 0x02, 0x7f, 0xff}}, // first freelist page
    {47, {0x00, 0x01, 0x05, 0xff}}, // schema format
    {51, {0x01, 0x10, 0x7f, 0xff}}, // suggested cache size
    {55, {0x01, 0x03, 0x7f, 0xff}}, // auto-vacuum
    {59, {0x00, 0x02, 0x03, 0x04}}, // text encoding
}};

void flip_bytes(const QString& path, QRandomGenerator& random) {
    QByteArray bytes = read_file(path);
    const int flips = 1 + static_cast<int>(random.bounded(8));
    for (int i = 0; i < flips; ++i) {
        const qsizetype offset = random.bounded(static_cast<int>(bytes.size()));
        bytes[offset] = static_cast<char>(random.bounded(256));
    }
    write_file(path, bytes);
}

void flip_page_bytes(const QString& path, QRandomGenerator& random) {
    // Past the header, inside the b-tree pages, where damage hides best.
    QByteArray bytes = read_file(path);
    if (bytes.size() <= 4096) {
        return flip_bytes(path, random);
    }
    const int flips = 1 + static_cast<int>(random.bounded(4));
    for (int i = 0; i < flips; ++i) {
        const qsizetype offset = 100 + random.bounded(static_cast<int>(bytes.size() - 100));
        bytes[offset] = static_cast<char>(bytes[offset] ^ (1 << random.bounded(8)));
    }
    write_file(path, bytes);
}

void truncate_file(const QString& path, QRandomGenerator& random) {
    QByteArray bytes = read_file(path);
    bytes.truncate(random.bounded(static_cast<int>(bytes.size())));
    write_file(path, bytes);
}

void set_header_field(const QString& path, QRandomGenerator& random) {
    QByteArray bytes = read_file(path);
    const auto& [offset, values] =
        HEADER_FIELDS[random.bounded(static_cast<quint32>(HEADER_FIELDS.size()))];
    bytes[offset] = static_cast<char>(values[random.bounded(4)]);
    write_file(path, bytes);
}

void wrong_index_key(const QString& path, QRandomGenerator& random) {
    // The index is made to name another column, the table row changes, the definition comes
    // back: the index now holds a key its row no longer has, and quick_check does not see it.
    try {
        run_sql(path, u"UPDATE sqlite_master SET sql = 'CREATE INDEX practice_sessions_song_id ON "
                      u"practice_sessions(practiced_bpm)' WHERE name = "
                      u"'practice_sessions_song_id'"_s);
        run_sql(path, u"UPDATE practice_sessions SET song_id = %1 WHERE id = %2"_s
                          .arg(1 + random.bounded(6))
                          .arg(1 + random.bounded(30)));
        run_sql(path, u"UPDATE sqlite_master SET sql = 'CREATE INDEX practice_sessions_song_id ON "
                      u"practice_sessions(song_id)' WHERE name = 'practice_sessions_song_id'"_s);
    } catch (const DatabaseError&) {
    }
}

// An embedded image over twice the limit the window embeds: only a blob of zeros, but the file
// grows to about 40 MB, so it is drawn rarely (see draw_case).
void oversized_attachment(const QString& path, QRandomGenerator& random) {
    try_sql(path, u"UPDATE attachments SET content = zeroblob(%1) WHERE id = %2"_s
                      .arg(2 * media::size_limit(media::MediaKind::IMAGE) + 1)
                      .arg(1 + random.bounded(3)));
}
constexpr const char* OVERSIZED_ATTACHMENT = "oversized attachment";
// One draw in this many keeps the oversized attachment; the others draw again.
constexpr quint32 OVERSIZED_RARITY = 8;

// A mutation that runs one edit drawn from `edits`, which live as long as the program.
Mutation one_of(const QStringList& edits) {
    return [&edits](const QString& path, QRandomGenerator& random) {
        try_sql(path, edits[random.bounded(static_cast<int>(edits.size()))]);
    };
}

const std::vector<std::pair<const char*, Mutation>> MUTATIONS = {
    {"byte flips", flip_bytes},
    {"page bit flips", flip_page_bytes},
    {"truncation", truncate_file},
    {"header field", set_header_field},
    {"trigger",
     [](const QString& path, QRandomGenerator& random) {
         try_sql(path, TRIGGERS[random.bounded(static_cast<int>(TRIGGERS.size()))]);
     }},
    {"schema edit",
     [](const QString& path, QRandomGenerator& random) {
         try_sql(path, SCHEMA_EDITS[random.bounded(static_cast<int>(SCHEMA_EDITS.size()))]);
     }},
    {"data edit",
     [](const QString& path, QRandomGenerator& random) {
         try_sql(path, DATA_EDITS[random.bounded(static_cast<int>(DATA_EDITS.size()))]);
     }},
    {"wrong index key", wrong_index_key},
    {"markup text", one_of(HARMLESS_EDITS)},
    {"blob text", one_of(BLOB_TEXT_EDITS)},
    {"attachment name", one_of(ATTACHMENT_NAME_EDITS)},
    {OVERSIZED_ATTACHMENT, oversized_attachment},
};

// The working collection the restore replaces.
void fill_working_store(SongRepository& store) {
    const qint64 piece = store.add_song(
        {.title = u"Bergfex"_s, .status = {}, .current_bpm = 90, .target_bpm = 150, .notes = {}});
    store.add_practice_session({.song_id = piece,
                                .practiced_at = {QDate(2026, 7, 8), QTime(19, 30)},
                                .duration_minutes = 20,
                                .practiced_bpm = 95,
                                .notes = {}});
}

// Every schema object of a file by name, with its definition in one-blank, lower-case form.
QMap<QString, QString> schema_of(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    sqlite::Statement statement =
        connection.prepare("SELECT type || ' ' || name AS object, sql FROM sqlite_master");
    QMap<QString, QString> schema;
    while (statement.step()) {
        // Names and keywords mean the same in any case to the engine.
        schema.insert(statement.text("object").toLower(),
                      statement.text("sql").simplified().toLower());
    }
    return schema;
}

QString integrity_verdict(const QString& path) {
    sqlite::Connection connection = sqlite::Connection::open(path);
    sqlite::Statement statement = connection.prepare("PRAGMA integrity_check(3)");
    QStringList lines;
    while (statement.step()) {
        lines.append(statement.text("integrity_check"));
    }
    return lines.join(u"; "_s);
}

bool foreign_keys_hold(const QString& path) {
    sqlite::Connection connection = sqlite::Connection::open(path);
    return !connection.prepare("PRAGMA foreign_key_check").step();
}

// What a restored collection must never hold although the engine finds it sound: a value other
// than a text in a text column, an attachment name that is no plain file name, a link to a file
// of another kind than its name shows, an embedding over twice its kind's limit. Returns what is
// wrong, or nothing. Only for a file whose schema is already known to be ours.
QString hostile_leftovers(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    sqlite::Statement columns = connection.prepare(
        "SELECT m.name AS table_name, c.name AS column_name FROM sqlite_master m, "
        "pragma_table_info(m.name) c WHERE m.type = 'table' AND c.type = 'TEXT'");
    while (columns.step()) {
        const QString table = columns.text("table_name");
        const QString column = columns.text("column_name");
        sqlite::Statement other =
            connection.prepare(u"SELECT typeof(%2) AS kind FROM %1 WHERE typeof(%2) NOT IN "
                               u"('text', 'null') LIMIT 1"_s.arg(table, column)
                                   .toStdString());
        if (other.step()) {
            return u"a %1 in the text column %2.%3"_s.arg(other.text("kind"), table, column);
        }
    }
    sqlite::Statement attachments = connection.prepare(
        "SELECT id, filename, source_path, length(content) AS size FROM attachments");
    while (attachments.step()) {
        const qint64 id = attachments.integer("id");
        const QString filename = attachments.text("filename");
        for (const QChar c : filename) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\') {
                return u"attachment %1 has the name %2"_s.arg(id).arg(
                    QString::fromLatin1(filename.toUtf8().toPercentEncoding()));
            }
        }
        const QString source_path = attachments.text("source_path");
        if (!source_path.isEmpty() && media::suffix_of(source_path) != media::suffix_of(filename)) {
            return u"attachment %1 named %2 links to %3"_s.arg(id).arg(filename, source_path);
        }
        const qint64 limit = media::size_limit(media::kind_for(filename));
        if (attachments.integer("size") > 2 * limit) {
            return u"attachment %1 embeds %2 bytes"_s.arg(id).arg(attachments.integer("size"));
        }
    }
    return {};
}

// After a restore that reported success: the collection must be sound, exactly of this
// version, and every operation of the store must work on it and read back what it wrote.
// Returns what is wrong, or nothing.
QString verify_restored(SongRepository& store, const QString& fresh_path) {
    const QString path = store.database_path();
    if (const QString verdict = integrity_verdict(path); verdict != u"ok"_s) {
        return u"integrity_check: "_s + verdict;
    }
    if (!foreign_keys_hold(path)) {
        return u"foreign_key_check finds rows"_s;
    }
    if (schema_of(path) != schema_of(fresh_path)) {
        return u"schema differs from a fresh file"_s;
    }
    if (const QString hostile = hostile_leftovers(path); !hostile.isEmpty()) {
        return hostile;
    }
    if (store.schema_version() != SCHEMA_VERSION) {
        return u"version %1"_s.arg(store.schema_version());
    }
    try {
        const QList<Song> songs = store.list_songs();
        const QList<PracticeSession> sessions = store.list_practice_sessions();
        int listed = 0;
        for (const Song& song : songs) {
            listed += static_cast<int>(store.list_song_sessions(song.id).size());
            if (!store.song(song.id)) {
                return u"song %1 not found by id"_s.arg(song.id);
            }
            for (const PracticeSession& session : store.list_song_sessions(song.id)) {
                if (!session.practiced_at.is_valid()) {
                    return u"session %1 reads back without a time"_s.arg(session.id);
                }
            }
        }
        if (listed != sessions.size()) {
            return u"sessions per piece add up to %1, all sessions are %2"_s.arg(listed).arg(
                sessions.size());
        }
        store.weekly_practice_minutes(12, QDate(2026, 7, 8));
        const PracticeTotals totals = store.practice_totals();
        if (totals.total_minutes < 0) {
            return u"total minutes %1"_s.arg(totals.total_minutes);
        }

        // Writing: a piece, a part, a session that becomes the newest, its change, attachments.
        const qint64 piece = store.add_song({.title = u"Neu"_s,
                                             .status = u"Lerne ich"_s,
                                             .current_bpm = 90,
                                             .target_bpm = 150,
                                             .notes = {},
                                             .category = u"Polka"_s});
        const qint64 part = store.add_song({.title = u"Neuer Teil"_s,
                                            .status = {},
                                            .current_bpm = 80,
                                            .target_bpm = 150,
                                            .notes = {},
                                            .parent_id = piece});
        // The latest time there is, so the new session is the newest whatever the file held.
        const LocalDateTime when{QDate(9999, 12, 31), QTime(23, 59)};
        const qint64 session = store.add_practice_session({.song_id = part,
                                                           .practiced_at = when,
                                                           .duration_minutes = 12,
                                                           .practiced_bpm = 97,
                                                           .notes = u"n"_s,
                                                           .error_free = true});
        const QList<PracticeSession> newest = store.list_practice_sessions();
        if (newest.isEmpty() || newest.first().id != session ||
            newest.first().practiced_at != when) {
            return u"a new session does not read back as the newest"_s;
        }
        const std::optional<Song> stored_part = store.song(part);
        if (!stored_part || stored_part->current_bpm != 97 || !stored_part->error_free ||
            stored_part->category != u"Polka"_s || stored_part->title != u"Neuer Teil"_s) {
            return u"a new part does not read back as written"_s;
        }
        store.update_practice_session(session, {.song_id = piece,
                                                .practiced_at = when,
                                                .duration_minutes = 13,
                                                .practiced_bpm = 99,
                                                .notes = {}});
        if (store.song(piece)->current_bpm != 99 || !store.list_song_sessions(part).isEmpty()) {
            return u"a moved session does not carry over"_s;
        }
        const qint64 attachment = store.add_attachment(
            {.song_id = piece, .filename = u"a.png"_s, .content = QByteArray(10, 'a')});
        if (store.attachment_content(attachment) != QByteArray(10, 'a')) {
            return u"an attachment does not read back"_s;
        }
        store.update_attachment_caption(attachment, u"Griff"_s);

        // Deleting every piece leaves nothing behind.
        for (const Song& song : store.list_songs()) {
            if (!song.is_part()) {
                store.delete_song(song.id);
            }
        }
        if (!store.list_songs().isEmpty() || !store.list_practice_sessions().isEmpty() ||
            store.practice_totals().session_count != 0) {
            return u"deleting every piece leaves rows behind"_s;
        }
        {
            sqlite::Connection connection = sqlite::Connection::open(path);
            sqlite::Statement left = connection.prepare(
                "SELECT (SELECT count(*) FROM songs) + (SELECT count(*) FROM practice_sessions) "
                "+ (SELECT count(*) FROM attachments) AS n");
            if (left.step() && left.integer("n") != 0) {
                return u"orphan rows after deleting every piece"_s;
            }
        }
        store.add_song(
            {.title = u"Danach"_s, .status = {}, .current_bpm = 1, .target_bpm = 2, .notes = {}});
    } catch (const std::exception& error) {
        return u"store operation failed: "_s + QString::fromUtf8(error.what());
    }
    if (const QString verdict = integrity_verdict(path); verdict != u"ok"_s) {
        return u"integrity_check after the workload: "_s + verdict;
    }
    return {};
}

struct Case {
    int version = 7;
    QStringList mutations;
};

// The mutations of file number `index`, drawn from the seed alone, so a run can be repeated.
Case draw_case(quint64 seed, int index) {
    QRandomGenerator random(static_cast<quint32>(seed * 1000003u + static_cast<quint64>(index)));
    Case drawn;
    drawn.version = 1 + static_cast<int>(random.bounded(SCHEMA_VERSION));
    const int count = 1 + static_cast<int>(random.bounded(3));
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        do {
            name = MUTATIONS[random.bounded(static_cast<int>(MUTATIONS.size()))].first;
        } while (qstrcmp(name, OVERSIZED_ATTACHMENT) == 0 && random.bounded(OVERSIZED_RARITY) != 0);
        drawn.mutations.append(QString::fromUtf8(name));
    }
    return drawn;
}

// Runs in the child: makes file number `index` and feeds it to inspection and restore.
Outcome run_case(const QString& templates, quint64 seed, int index, QString& detail) {
    QTemporaryDir folder;
    const Case drawn = draw_case(seed, index);
    const QString backup = folder.filePath(u"sicherung.db"_s);
    QFile::copy(u"%1/version%2.db"_s.arg(templates).arg(drawn.version), backup);
    QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner);
    QRandomGenerator random(static_cast<quint32>(seed ^ (static_cast<quint64>(index) << 20)));
    for (const QString& name : drawn.mutations) {
        for (const auto& [mutation_name, mutation] : MUTATIONS) {
            if (name == QString::fromUtf8(mutation_name)) {
                mutation(backup, random);
            }
        }
    }
    detail = u"version %1, %2"_s.arg(drawn.version).arg(drawn.mutations.join(u", "_s));

    try {
        repository::inspect_backup(backup);
    } catch (const BackupError&) {
        return REFUSED_BY_INSPECTION;
    } catch (const std::exception& error) {
        detail += u": inspection failed otherwise: "_s + QString::fromUtf8(error.what());
        return WRONG_SUCCESS;
    }

    SongRepository store(folder.filePath(u"daten/taktstube.db"_s));
    fill_working_store(store);
    const QByteArray before = read_file(store.database_path());
    try {
        store.restore_from(backup, folder.filePath(u"daten/rueckfall.db"_s));
    } catch (const std::exception& error) {
        if (read_file(store.database_path()) != before) {
            detail += u": the failed restore changed the database"_s;
            return FAILURE_CHANGED_THE_DATABASE;
        }
        if (dynamic_cast<const BackupError*>(&error)) {
            return REFUSED_BY_RESTORE;
        }
        detail += u": "_s + QString::fromUtf8(error.what());
        return ENGINE_ERROR_NOTHING_CHANGED;
    }
    const QString wrong = verify_restored(store, u"%1/fresh.db"_s.arg(templates));
    if (!wrong.isEmpty()) {
        detail += u": "_s + wrong;
        return WRONG_SUCCESS;
    }
    return RESTORED_AND_SOUND;
}

// Set by SIGTERM or SIGINT: no new files are started, and the figures so far are printed.
volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

struct Running {
    pid_t pid = 0;
    int index = 0;
    QElapsedTimer clock;
    QString log;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Hostile backup files against inspection and restore"_s);
    parser.addHelpOption();
    const QCommandLineOption files_option(u"files"_s, u"How many files (20000)."_s, u"n"_s,
                                          u"20000"_s);
    const QCommandLineOption seed_option(u"seed"_s, u"Random seed (1)."_s, u"s"_s, u"1"_s);
    const QCommandLineOption jobs_option(u"jobs"_s, u"Files at once (1)."_s, u"j"_s, u"1"_s);
    const QCommandLineOption timeout_option(
        u"timeout"_s, u"Seconds before a file counts as hung (60)."_s, u"s"_s, u"60"_s);
    const QCommandLineOption only_option(u"only"_s, u"Run file number n alone and tell about it."_s,
                                         u"n"_s);
    parser.addOptions({files_option, seed_option, jobs_option, timeout_option, only_option});
    parser.process(application);
    const int files = parser.value(files_option).toInt();
    const quint64 seed = parser.value(seed_option).toULongLong();
    const int jobs = std::max(1, parser.value(jobs_option).toInt());
    const qint64 timeout_ms = parser.value(timeout_option).toLongLong() * 1000;

    QTemporaryDir templates;
    for (int version = 1; version <= SCHEMA_VERSION; ++version) {
        write_sound_file(templates.filePath(u"version%1.db"_s.arg(version)), version);
    }
    SongRepository fresh(templates.filePath(u"fresh.db"_s));

    if (parser.isSet(only_option)) {
        QString detail;
        const int outcome =
            run_case(templates.path(), seed, parser.value(only_option).toInt(), detail);
        QTextStream(stdout) << "outcome " << outcome << ": " << detail << "\n";
        return 0;
    }

    std::map<int, int> counts;
    QStringList failures;
    std::vector<Running> running;
    int next = 0;
    int hangs = 0;
    int crashes = 0;
    QElapsedTimer wall;
    wall.start();
    QTextStream out(stdout);

    std::signal(SIGTERM, request_stop);
    std::signal(SIGINT, request_stop);
    int finished = 0;
    while ((next < files && !stop_requested) || !running.empty()) {
        while (next < files && !stop_requested && static_cast<int>(running.size()) < jobs) {
            Running child;
            child.index = next++;
            child.log =
                QDir::temp().filePath(u"hostile-%1-%2.log"_s.arg(getpid()).arg(child.index));
            const pid_t pid = fork();
            if (pid == 0) {
                std::signal(SIGTERM, SIG_DFL);
                std::signal(SIGINT, SIG_DFL);
                QString detail;
                Outcome outcome = HARNESS_ERROR;
                try {
                    outcome = run_case(templates.path(), seed, child.index, detail);
                } catch (const std::exception& error) {
                    detail += u": harness: "_s + QString::fromUtf8(error.what());
                }
                {
                    // Closed before _exit, which would drop what QFile still buffers.
                    QFile log(child.log);
                    if (log.open(QIODevice::WriteOnly)) {
                        log.write(detail.toUtf8());
                    }
                }
                std::fflush(nullptr);
                _exit(outcome);
            }
            child.pid = pid;
            child.clock.start();
            running.push_back(child);
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            const pid_t done = waitpid(it->pid, &status, WNOHANG);
            if (done == 0) {
                if (it->clock.elapsed() > timeout_ms) {
                    kill(it->pid, SIGKILL);
                    waitpid(it->pid, &status, 0);
                    ++hangs;
                    failures.append(u"file %1 hung: %2"_s.arg(it->index).arg(
                        draw_case(seed, it->index).mutations.join(u", "_s)));
                    QFile::remove(it->log);
                    it = running.erase(it);
                } else {
                    ++it;
                }
                continue;
            }
            const QString detail = QString::fromUtf8(read_file(it->log));
            QFile::remove(it->log);
            if (WIFSIGNALED(status)) {
                ++crashes;
                failures.append(u"file %1 crashed with signal %2 (%3)"_s.arg(it->index)
                                    .arg(WTERMSIG(status))
                                    .arg(detail));
            } else {
                const int outcome = WEXITSTATUS(status);
                ++counts[outcome];
                if (outcome >= WRONG_SUCCESS) {
                    failures.append(
                        u"file %1: outcome %2, %3"_s.arg(it->index).arg(outcome).arg(detail));
                }
            }
            it = running.erase(it);
            if (++finished % 1000 == 0) {
                out << finished << " files, " << crashes << " crashes, " << hangs << " hangs, "
                    << counts[WRONG_SUCCESS] << " wrong successes after "
                    << QString::number(wall.elapsed() / 1000.0, 'f', 0) << " s\n";
                out.flush();
            }
        }
        if (!running.empty()) {
            usleep(2000);
        }
    }

    const double seconds = wall.elapsed() / 1000.0;
    out << "hostile backup files: " << next << (next < files ? " (stopped early)" : "") << " (seed "
        << seed << ", " << jobs << " at once) in " << QString::number(seconds, 'f', 1) << " s\n"
        << "  refused by the inspection:          " << counts[REFUSED_BY_INSPECTION] << "\n"
        << "  refused by the restore:             " << counts[REFUSED_BY_RESTORE] << "\n"
        << "  engine error, nothing changed:      " << counts[ENGINE_ERROR_NOTHING_CHANGED] << "\n"
        << "  restored, collection sound:         " << counts[RESTORED_AND_SOUND] << "\n"
        << "  crashes:                            " << crashes << "\n"
        << "  hangs (over " << timeout_ms / 1000 << " s):                 " << hangs << "\n"
        << "  wrong successes:                    " << counts[WRONG_SUCCESS] << "\n"
        << "  failures that changed the database: " << counts[FAILURE_CHANGED_THE_DATABASE] << "\n"
        << "  harness errors:                     " << counts[HARNESS_ERROR] << "\n";
    for (const QString& failure : failures.mid(0, 30)) {
        out << "  ! " << failure << "\n";
    }
    out.flush();
    return failures.isEmpty() && counts[HARNESS_ERROR] == 0 ? 0 : 1;
}
