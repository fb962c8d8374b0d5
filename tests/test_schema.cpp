// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// The form of a random UUID in lower case: the third group starts with the version digit 4, the
// fourth with one of the variant digits 8, 9, a or b. Counted from 1, that variant digit is
// character 20, which insert_trigger_fills_identifiers() picks out.
const QRegularExpression
    UUID_FORM(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
// UTC in whole seconds, marked by the Z. The practice and attachment times in the fixtures have no
// zone and wouldn't match.
const QRegularExpression STAMP_FORM(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s);

// What each older program version left behind: its schema and a few rows, step by step.
const char* const FIXTURE_STEPS[] = {
    // 1
    R"sql(
    CREATE TABLE songs (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL,
        status TEXT NOT NULL, current_bpm INTEGER NOT NULL, target_bpm INTEGER NOT NULL,
        notes TEXT NOT NULL);
    CREATE TABLE practice_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT,
        song_id INTEGER NOT NULL REFERENCES songs(id), practiced_at TEXT NOT NULL,
        duration_minutes INTEGER NOT NULL, practiced_bpm INTEGER NOT NULL, notes TEXT NOT NULL);
    INSERT INTO songs (id, title, status, current_bpm, target_bpm, notes) VALUES
        (1, 'Zither', 'Lerne ich', 80, 120, 'erste Zeile
zweite Zeile'),
        (2, 'Ärger', 'Kann ich', 100, 110, '');
    INSERT INTO practice_sessions (id, song_id, practiced_at, duration_minutes, practiced_bpm,
        notes) VALUES (1, 1, '2026-07-08T19:30', 20, 80, 'gut'),
                      (2, 2, '2026-07-09T08:00', 15, 100, '');
    )sql",
    // 2
    R"sql(
    ALTER TABLE songs ADD COLUMN melody INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE songs ADD COLUMN bass INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE songs ADD COLUMN melody_and_bass INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE songs ADD COLUMN memorized INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE songs ADD COLUMN error_free INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE practice_sessions ADD COLUMN melody INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE practice_sessions ADD COLUMN bass INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE practice_sessions ADD COLUMN melody_and_bass INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE practice_sessions ADD COLUMN memorized INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE practice_sessions ADD COLUMN error_free INTEGER NOT NULL DEFAULT 0;
    UPDATE songs SET melody = 1 WHERE id = 1;
    UPDATE practice_sessions SET error_free = 1 WHERE id = 2;
    )sql",
    // 3
    R"sql(
    ALTER TABLE songs ADD COLUMN parent_id INTEGER REFERENCES songs(id);
    CREATE INDEX songs_parent_id ON songs(parent_id);
    CREATE INDEX practice_sessions_song_id ON practice_sessions(song_id);
    INSERT INTO songs (id, title, status, current_bpm, target_bpm, notes, parent_id)
        VALUES (3, 'Teil A', '', 70, 90, '', 1);
    )sql",
    // 4: the attachment with id 2 was deleted, so its id must never come back.
    R"sql(
    CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT,
        song_id INTEGER NOT NULL REFERENCES songs(id), filename TEXT NOT NULL,
        caption TEXT NOT NULL DEFAULT '', added_at TEXT NOT NULL, content BLOB NOT NULL);
    CREATE INDEX attachments_song_id ON attachments(song_id);
    INSERT INTO attachments (id, song_id, filename, caption, added_at, content) VALUES
        (1, 1, 'griff.png', 'Seite 1', '2026-07-01T10:00:00', X'010203'),
        (2, 1, 'weg.png', '', '2026-07-01T10:00:05', X'04');
    DELETE FROM attachments WHERE id = 2;
    )sql",
    // 5
    R"sql(
    ALTER TABLE songs ADD COLUMN category TEXT NOT NULL DEFAULT '';
    CREATE INDEX songs_category ON songs(category);
    UPDATE songs SET category = 'Polka' WHERE id IN (1, 3);
    )sql",
    // 6
    R"sql(
    CREATE TABLE attachments_v6 (id INTEGER PRIMARY KEY AUTOINCREMENT,
        song_id INTEGER NOT NULL REFERENCES songs(id), filename TEXT NOT NULL,
        caption TEXT NOT NULL DEFAULT '', added_at TEXT NOT NULL, content BLOB,
        source_path TEXT NOT NULL DEFAULT '',
        CHECK (content IS NOT NULL OR source_path <> ''));
    INSERT INTO attachments_v6 (id, song_id, filename, caption, added_at, content, source_path)
        SELECT id, song_id, filename, caption, added_at, content, '' FROM attachments;
    DROP TABLE attachments;
    ALTER TABLE attachments_v6 RENAME TO attachments;
    CREATE INDEX attachments_song_id ON attachments(song_id);
    INSERT INTO attachments (id, song_id, filename, caption, added_at, content, source_path)
        VALUES (3, 2, 'video.mp4', 'Lehrvideo', '2026-07-02T11:00:00', NULL,
                '/nirgends/video.mp4');
    )sql",
};

// Builds a file as it looked at the given version by running the first steps in order: version 3
// runs entries 0 to 2. Version 0 runs none and leaves a database without tables. The version must
// not exceed the number of steps, since the array is read without a check.
void build_fixture(const QString& path, int version) {
    sqlite::Connection connection = sqlite::Connection::open(path);
    for (int step = 0; step < version; ++step) {
        connection.execute(FIXTURE_STEPS[step]);
    }
    // The number is set by hand, because the steps only change tables and rows. SongRepository
    // goes by this number when it decides what is still to be done.
    connection.set_user_version(version);
}

// Looks at a file directly, past SongRepository, so that the tests see what is really stored. It
// is used on files that exist already; new ones are made with the default mode.
sqlite::Connection open_raw(const QString& path) {
    return sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
}

// Reads one column by its name, so each query has to call its result "value". Several columns are
// joined with || in the query itself. There a single NULL turns the whole line into NULL, which is
// why columns that may be NULL are wrapped in coalesce() or iif().
QStringList column_texts(sqlite::Connection& connection, std::string_view sql) {
    sqlite::Statement statement = connection.prepare(sql);
    QStringList values;
    while (statement.step()) {
        values.append(statement.text("value"));
    }
    return values;
}

// Leaves out SQLite's own objects, such as the sqlite_sequence table that AUTOINCREMENT brings
// along. The names come back sorted, so expected lists have to be in alphabetical order.
QStringList schema_objects(sqlite::Connection& connection, const char* type) {
    sqlite::Statement statement = connection.prepare(
        "SELECT name AS value FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name");
    statement.bind(1, QString::fromUtf8(type));
    QStringList names;
    while (statement.step()) {
        names.append(statement.text("value"));
    }
    return names;
}

// Everything a file holds, as text, so that two states can be compared.
QStringList dump(const QString& path) {
    sqlite::Connection connection = open_raw(path);
    // SQLite keeps no SQL text for indexes it makes by itself; for those the name stands in.
    QStringList lines = column_texts(connection, "SELECT coalesce(sql, name) AS value "
                                                 "FROM sqlite_master ORDER BY name");
    // The uid is part of each line, so identifiers handed out anew would show up as a difference
    // even if titles and counts stayed the same.
    lines += column_texts(connection, "SELECT quote(id) || title || uid || updated_at || category "
                                      "AS value FROM songs ORDER BY id");
    lines += column_texts(connection, "SELECT id || practiced_at || uid || updated_at AS value "
                                      "FROM practice_sessions ORDER BY id");
    lines += column_texts(connection, "SELECT id || hex(content) || uid || updated_at AS value "
                                      "FROM attachments ORDER BY id");
    lines.append(QString::number(connection.user_version()));
    return lines;
}

// Used for new files and for upgraded ones, which therefore have to end up the same. A failed
// QCOMPARE leaves only this function: the test is marked as failed, but the caller carries on with
// its next line.
void verify_current_schema(sqlite::Connection& connection) {
    QCOMPARE(schema_objects(connection, "table"),
             (QStringList{u"attachments"_s, u"practice_sessions"_s, u"songs"_s}));
    QCOMPARE(schema_objects(connection, "index"),
             (QStringList{u"attachments_song_id"_s, u"attachments_uid"_s,
                          u"practice_sessions_song_id"_s, u"practice_sessions_uid"_s,
                          u"songs_category"_s, u"songs_parent_id"_s, u"songs_uid"_s}));
    QCOMPARE(schema_objects(connection, "trigger"),
             (QStringList{u"attachments_stamp"_s, u"practice_sessions_stamp"_s, u"songs_stamp"_s}));
    // The columns come in table order and are compared in that order. Columns added later stand at
    // the end, so a new store must list them in the same order as an upgraded one.
    QCOMPARE(
        column_texts(connection, "SELECT name AS value FROM pragma_table_info('songs')"),
        (QStringList{u"id"_s, u"title"_s, u"status"_s, u"current_bpm"_s, u"target_bpm"_s,
                     u"notes"_s, u"melody"_s, u"bass"_s, u"melody_and_bass"_s, u"memorized"_s,
                     u"error_free"_s, u"parent_id"_s, u"category"_s, u"uid"_s, u"updated_at"_s}));
    QCOMPARE(
        column_texts(connection,
                     "SELECT name AS value FROM pragma_table_info('practice_sessions')"),
        (QStringList{u"id"_s, u"song_id"_s, u"practiced_at"_s, u"duration_minutes"_s,
                     u"practiced_bpm"_s, u"notes"_s, u"melody"_s, u"bass"_s, u"melody_and_bass"_s,
                     u"memorized"_s, u"error_free"_s, u"uid"_s, u"updated_at"_s}));
    // Here the NOT NULL flags are checked as well. The content may be NULL, since an attachment
    // can name a source path instead. The identifiers may be NULL as far as the columns go;
    // filling them is left to the triggers. The quotes are needed because NOTNULL is a keyword in
    // SQLite.
    QCOMPARE(
        column_texts(connection, "SELECT name || ':' || \"notnull\" AS value "
                                 "FROM pragma_table_info('attachments')"),
        (QStringList{u"id:0"_s, u"song_id:1"_s, u"filename:1"_s, u"caption:1"_s, u"added_at:1"_s,
                     u"content:0"_s, u"source_path:1"_s, u"uid:0"_s, u"updated_at:0"_s}));
}

// Takes every row of the three tables, so a test that stores an identifier of its own form has to
// remove that row first. Empty tables pass.
void verify_identifiers(sqlite::Connection& connection) {
    // A missing uid becomes empty text, which the pattern then rejects. UNION ALL keeps equal
    // values; a plain UNION would drop them and hide the very duplicates the size comparison looks
    // for.
    const QStringList uids = column_texts(connection, R"sql(
        SELECT coalesce(uid, '') AS value FROM songs
        UNION ALL SELECT coalesce(uid, '') FROM practice_sessions
        UNION ALL SELECT coalesce(uid, '') FROM attachments)sql");
    for (const QString& uid : uids) {
        QVERIFY2(UUID_FORM.match(uid).hasMatch(), qPrintable(uid));
    }
    // A set keeps each value once, so equal sizes mean no uid occurs twice, not even in two
    // different tables.
    QCOMPARE(QSet<QString>(uids.begin(), uids.end()).size(), uids.size());
    const QStringList stamps = column_texts(connection, R"sql(
        SELECT coalesce(updated_at, '') AS value FROM songs
        UNION ALL SELECT coalesce(updated_at, '') FROM practice_sessions
        UNION ALL SELECT coalesce(updated_at, '') FROM attachments)sql");
    // Stamps are checked for their form only; rows written within the same second may well share
    // one.
    for (const QString& stamp : stamps) {
        QVERIFY2(STAMP_FORM.match(stamp).hasMatch(), qPrintable(stamp));
    }
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void new_store_creates_folder_and_current_schema() {
        testing::TemporaryFolder folder;
        // Neither of the two folders exists yet, so the repository has to create both before it
        // can open the file.
        const QString path = folder.file(u"tief/unten/taktstube.db"_s);
        SongRepository repository(path);
        QCOMPARE(repository.database_path(), path);
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(repository.schema_version(), SCHEMA_VERSION);
        // A second connection while the repository still holds its own: the schema must already be
        // in the file, not just in an open transaction.
        sqlite::Connection connection = open_raw(path);
        verify_current_schema(connection);
    }

    void migrates_older_files_data() {
        QTest::addColumn<int>("version");
        // Has to end at the number of fixture steps. A new step needs this bound raised, or it is
        // never tested as a starting point.
        for (int version = 0; version <= 6; ++version) {
            QTest::addRow("version %d", version) << version;
        }
    }

    void migrates_older_files() {
        QFETCH(int, version);
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"alt.db"_s);
        // The file is closed again when this returns, so the repository opens it as one left
        // behind by an earlier run.
        build_fixture(path, version);

        SongRepository repository(path);
        QCOMPARE(repository.schema_version(), SCHEMA_VERSION);
        sqlite::Connection connection = open_raw(path);
        verify_current_schema(connection);
        // The fixtures have no uid or stamp at all, so the rows that were there before the upgrade
        // must have been given theirs by it.
        verify_identifiers(connection);
        // A file of version 0 holds no rows, so only the schema can be checked.
        if (version == 0) {
            return;
        }

        // Each song becomes one line with bars between the fields. The two flags melody and
        // error_free stand side by side without a bar, so "10" means melody learnt and not free of
        // errors. A song without a parent shows a dash.
        const QStringList songs = column_texts(connection, R"sql(
            SELECT id || '|' || title || '|' || status || '|' || current_bpm || '|' ||
                   target_bpm || '|' || notes || '|' || melody || error_free || '|' ||
                   coalesce(parent_id, '-') || '|' || category AS value
            FROM songs ORDER BY id)sql");
        QStringList expected_songs = {
            u"1|Zither|Lerne ich|80|120|erste Zeile\nzweite Zeile|%1|-|%2"_s,
            u"2|Ärger|Kann ich|100|110||00|-|"_s,
        };
        // What is expected depends on which steps had run: the melody flag is set in step 2, the
        // category in step 5. Starting from version 3 the line ends in "|10|-|", with the category
        // empty; from version 1 it ends in "|00|-|", since columns added by the upgrade start at
        // 0.
        expected_songs[0] = expected_songs[0]
                                .arg(version >= 2 ? u"10"_s : u"00"_s)
                                .arg(version >= 5 ? u"Polka"_s : QString());
        // The third song arrives with step 3 as a child of song 1 and gets its category along with
        // it in step 5.
        if (version >= 3) {
            expected_songs.append(version >= 5 ? u"3|Teil A||70|90||00|1|Polka"_s
                                               : u"3|Teil A||70|90||00|1|"_s);
        }
        QCOMPARE(songs, expected_songs);

        const QStringList sessions = column_texts(connection, R"sql(
            SELECT id || '|' || song_id || '|' || practiced_at || '|' || duration_minutes || '|' ||
                   practiced_bpm || '|' || notes || '|' || error_free AS value
            FROM practice_sessions ORDER BY id)sql");
        // The last field is error_free, which step 2 sets for the second session only.
        QCOMPARE(sessions, (QStringList{u"1|1|2026-07-08T19:30|20|80|gut|0"_s,
                                        version >= 2 ? u"2|2|2026-07-09T08:00|15|100||1"_s
                                                     : u"2|2|2026-07-09T08:00|15|100||0"_s}));

        // Files older than version 4 have no attachments, so the upgraded table must be empty.
        // From version 4 on only id 1 is left, as id 2 was deleted; its line ends in a bar because
        // the source path is empty.
        QStringList expected_attachments;
        if (version >= 4) {
            expected_attachments.append(u"1|1|griff.png|Seite 1|2026-07-01T10:00:00|010203|"_s);
        }
        if (version >= 6) {
            // This one has a path and no content. NULL content is shown as a dash, which sets it
            // apart from content of zero length.
            expected_attachments.append(
                u"3|2|video.mp4|Lehrvideo|2026-07-02T11:00:00|-|/nirgends/video.mp4"_s);
        }
        QCOMPARE(column_texts(connection, R"sql(
            SELECT id || '|' || song_id || '|' || filename || '|' || caption || '|' || added_at ||
                   '|' || iif(content IS NULL, '-', hex(content)) || '|' || source_path AS value
            FROM attachments ORDER BY id)sql"),
                 expected_attachments);

        // Freed ids stay freed, also across the rebuild of the attachments table.
        if (version >= 4) {
            connection.execute("INSERT INTO attachments (song_id, filename, added_at, content) "
                               "VALUES (1, 'neu.png', '2026-07-10T09:00:00', X'05')");
            // From versions 4 and 5 the next id is 3, because 2 was used and deleted. Copying only
            // the remaining row into a new table would set its counter to 1 and hand out 2 again,
            // so the rebuild has to carry the old counter over. In version 6 id 3 is taken, which
            // makes the next one 4.
            QCOMPARE(connection.last_insert_id(), version >= 6 ? 4 : 3);
        }
    }

    void current_file_stays_unchanged() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        {
            // The block closes the first repository, so that the dump shows the finished file and
            // the second opening is a real one.
            SongRepository repository(path);
            repository.add_song({.title = u"Zither"_s, .category = u"Polka"_s});
        }
        const QStringList before = dump(path);
        SongRepository again(path);
        // Taken while the second repository is open, so any write made on opening would already
        // show.
        QCOMPARE(dump(path), before);
    }

    void newer_file_is_left_alone() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"neuer.db"_s);
        {
            sqlite::Connection connection = sqlite::Connection::open(path);
            // A table that fits no known version: columns are missing and one is foreign. Any
            // attempt to upgrade it or to add indexes or triggers would change the schema or fail.
            connection.execute(
                "CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT, extra TEXT)");
            // Must stay above SCHEMA_VERSION. Once the program itself reaches 8, this number and
            // the comparison below have to go up.
            connection.set_user_version(8);
        }
        // Opens and closes a connection of its own on each call, so both states are read afresh
        // from the file.
        const auto master = [&] {
            sqlite::Connection connection = open_raw(path);
            return column_texts(connection, "SELECT type || name || coalesce(sql, '') AS value "
                                            "FROM sqlite_master ORDER BY name");
        };
        const QStringList before = master();
        SongRepository repository(path);
        // Opening such a file raises no error, and the repository reports the version found in the
        // file, not the one it knows.
        QCOMPARE(repository.schema_version(), 8);
        QCOMPARE(master(), before);
    }

    void failed_step_keeps_last_completed_version() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"halb.db"_s);
        // Starting at version 1 leaves steps 2 and 3 to succeed before the fourth fails, so the
        // test can tell "stopped at 3" from "went back to the start".
        build_fixture(path, 1);
        {
            // A view in the way of the attachments table makes step 4 fail.
            sqlite::Connection connection = open_raw(path);
            connection.execute("CREATE VIEW attachments AS SELECT 1 AS song_id");
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, SongRepository{path});
        {
            sqlite::Connection connection = open_raw(path);
            // Each finished step has to be kept together with its number. Were all steps one
            // transaction, this would be 1 again.
            QCOMPARE(connection.user_version(), 3);
            // Both indexes of step 3 are there, and nothing of step 4 is left.
            QCOMPARE(schema_objects(connection, "index"),
                     (QStringList{u"practice_sessions_song_id"_s, u"songs_parent_id"_s}));
            connection.execute("DROP VIEW attachments");
        }
        // With the view gone, a second opening picks up at step 4. Were step 2 run again, its
        // ALTER TABLE would fail on columns that exist already.
        SongRepository repository(path);
        QCOMPARE(repository.schema_version(), SCHEMA_VERSION);
        // The fixture's two songs, neither lost nor doubled by the broken first attempt.
        QCOMPARE(repository.list_songs().size(), 2);
        sqlite::Connection connection = open_raw(path);
        verify_current_schema(connection);
    }

    void leftover_scratch_table_does_not_block_the_rebuild() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"rest.db"_s);
        // Version 5 is the last one before the attachments table is rebuilt, so the rebuild is the
        // next step and runs straight into the leftover.
        build_fixture(path, 5);
        {
            // What an interrupted copy by another tool may leave behind, with a row of its own.
            sqlite::Connection connection = open_raw(path);
            // Same name as the scratch table in fixture step 6, but with fewer columns. The row
            // belongs to song 1, so that it would turn up in the list below if the rebuild took it
            // over.
            connection.execute("CREATE TABLE attachments_v6 (id INTEGER PRIMARY KEY, "
                               "song_id INTEGER, filename TEXT, content BLOB);"
                               "INSERT INTO attachments_v6 VALUES (99, 1, 'fremd.png', X'09')");
        }
        SongRepository repository(path);
        QCOMPARE(repository.schema_version(), SCHEMA_VERSION);
        QList<qint64> ids;
        for (const Attachment& attachment : repository.list_attachments(1)) {
            ids.append(attachment.id);
        }
        // Only the attachment from the fixture remains; 99 must be gone along with the leftover
        // table.
        QCOMPARE(ids, QList<qint64>{1});
        sqlite::Connection connection = open_raw(path);
        verify_current_schema(connection);
    }

    void insert_trigger_fills_identifiers() {
        testing::TemporaryFolder folder;
        // Creates the file with its triggers. These are stored in the database, so they also fire
        // for the raw connection used for the inserts.
        SongRepository repository(folder.database_path());
        sqlite::Connection connection = open_raw(folder.database_path());
        // Three cases: a row with its own uid and stamp, one with an empty uid, and 300 that give
        // neither. The recursive query counts from 1 to 300 to make the last lot.
        connection.execute(R"sql(
            INSERT INTO songs (title, status, current_bpm, target_bpm, notes, uid, updated_at)
                VALUES ('Eigen', '', 90, 150, '', 'eigene-kennung', '2020-01-01T00:00:00Z');
            INSERT INTO songs (title, status, current_bpm, target_bpm, notes, uid)
                VALUES ('Leer', '', 90, 150, '', '');
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
            INSERT INTO songs (title, status, current_bpm, target_bpm, notes)
                SELECT 'Stück ' || i, '', 90, 150, '' FROM n;
        )sql");
        // Values that were given have to survive; the trigger fills only what is absent.
        QCOMPARE(column_texts(connection, "SELECT uid || ' ' || updated_at AS value "
                                          "FROM songs WHERE title = 'Eigen'"),
                 QStringList{u"eigene-kennung 2020-01-01T00:00:00Z"_s});
        // Its uid is no UUID, so verify_identifiers() would reject it. That leaves 301 rows.
        connection.execute("DELETE FROM songs WHERE title = 'Eigen'");
        verify_identifiers(connection);
        // All four variant digits turn up among 301 independent draws.
        const QStringList variants =
            column_texts(connection, "SELECT DISTINCT substr(uid, 20, 1) AS value FROM songs "
                                     "ORDER BY 1");
        QCOMPARE(variants, (QStringList{u"8"_s, u"9"_s, u"a"_s, u"b"_s}));
    }

    void ids_are_never_reused() {
        testing::TemporaryFolder folder;
        SongRepository repository(folder.database_path());
        repository.add_song({.title = u"Eins"_s});
        repository.add_song({.title = u"Zwei"_s});
        const qint64 third = repository.add_song({.title = u"Drei"_s});
        // The song with the highest id is deleted on purpose. A plain SQLite key takes the highest
        // id left plus one and would hand out 3 again; with AUTOINCREMENT the next one is 4.
        repository.delete_song(third);
        QCOMPARE(repository.add_song({.title = u"Vier"_s}), third + 1);
    }
};

// Nothing here draws, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
