// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_error.h"
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"
#include "small_disk.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <filesystem>


using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using testing::SmallDisk;

namespace {

using testing::read_file;

// These tests exercise backing up the working database to a file, inspecting such a file, and
// restoring one over the working database, with a fallback copy written along the way. Before a
// test or data row runs, init() opens the shared fixture and fills it with a small collection
// whose row ids later SQL relies on. Test files are then made by backup_to(), by raw SQL or by
// patched bytes. Results are judged in two ways: dump() compares content as text, while
// read_file() compares bytes where a refused operation must leave a file untouched. strays()
// checks the database folder for leftover temporary files.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    // QVERIFY and QCOMPARE return from the function they stand in, so a failure here marks the
    // test as failed but ends only this helper. WriteOnly on its own also truncates, so a longer
    // earlier file leaves no tail behind.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Every row of every table and every schema object, as text: equal dumps mean equal files for
// all that the program can see.
QStringList dump(const QString& path) {
    // Read-only, because dump() is also pointed at the live working file and must not change what
    // it measures.
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    QStringList lines{u"version %1"_s.arg(connection.user_version())};
    QStringList tables;
    // Sorting by name makes the result independent of the order in which objects were created. The
    // listing includes SQLite's own sqlite_sequence table, so the AUTOINCREMENT counters are
    // compared along with the ordinary rows.
    sqlite::Statement schema =
        connection.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    while (schema.step()) {
        lines.append(schema.text("type") + u' ' + schema.text("name") + u' ' + schema.text("sql"));
        if (schema.text("type") == u"table"_s) {
            tables.append(schema.text("name"));
        }
    }
    for (const QString& table : tables) {
        QStringList columns;
        sqlite::Statement info = connection.prepare("SELECT name FROM pragma_table_info(?)");
        info.bind(1, table);
        while (info.step()) {
            // quote() turns a value into an SQL literal, which keeps the number 1, the text '1'
            // and a blob apart. It also turns NULL into the word NULL; a bare NULL would make the
            // whole || chain NULL and hide the other columns. A song row starts like
            // 1|'Bergfex'|'Lerne ich'.
            columns.append(u"quote(%1)"_s.arg(info.text("name")));
        }
        sqlite::Statement rows = connection.prepare(
            u"SELECT %1 AS line FROM %2"_s.arg(columns.join(u" || '|' || "_s), table)
                .toStdString());
        while (rows.step()) {
            lines.append(table + u": "_s + rows.text("line"));
        }
    }
    return lines;
}

// ReadWrite opens the file without truncating it, so exactly one byte changes and the size stays
// the same as long as the offset lies inside the file.
void patch_byte(const QString& path, qsizetype offset, char value) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(&value, 1), 1);
}

QString journal_mode(const QString& path) {
    sqlite::Connection connection = sqlite::Connection::open(path);
    sqlite::Statement statement = connection.prepare("PRAGMA journal_mode");
    statement.step();
    return statement.text("journal_mode");
}

// A backup as an older program wrote it: version 4, parts but no categories, links or stamps.
void write_version_4_backup(const QString& path) {
    // The path must not hold a collection yet, since CREATE TABLE would fail on existing tables.
    // In a new file the ids start at 1, which is why 'Trio' can name parent 1 and the session and
    // the attachment can name song 1, all meaning 'Alte Polka'. The attachments table has no
    // source_path column; the row "older file labelled newer" depends on that.
    sqlite::Connection connection = sqlite::Connection::open(path);
    connection.execute(R"sql(
        CREATE TABLE songs (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL,
            status TEXT NOT NULL, current_bpm INTEGER NOT NULL, target_bpm INTEGER NOT NULL,
            notes TEXT NOT NULL, melody INTEGER NOT NULL DEFAULT 0, bass INTEGER NOT NULL DEFAULT 0,
            melody_and_bass INTEGER NOT NULL DEFAULT 0, memorized INTEGER NOT NULL DEFAULT 0,
            error_free INTEGER NOT NULL DEFAULT 0, parent_id INTEGER REFERENCES songs(id));
        CREATE TABLE practice_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT,
            song_id INTEGER NOT NULL REFERENCES songs(id), practiced_at TEXT NOT NULL,
            duration_minutes INTEGER NOT NULL, practiced_bpm INTEGER NOT NULL, notes TEXT NOT NULL,
            melody INTEGER NOT NULL DEFAULT 0, bass INTEGER NOT NULL DEFAULT 0,
            melody_and_bass INTEGER NOT NULL DEFAULT 0, memorized INTEGER NOT NULL DEFAULT 0,
            error_free INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE attachments (id INTEGER PRIMARY KEY AUTOINCREMENT,
            song_id INTEGER NOT NULL REFERENCES songs(id), filename TEXT NOT NULL,
            caption TEXT NOT NULL DEFAULT '', added_at TEXT NOT NULL, content BLOB NOT NULL);
        CREATE INDEX songs_parent_id ON songs(parent_id);
        CREATE INDEX practice_sessions_song_id ON practice_sessions (song_id);
        CREATE INDEX attachments_song_id ON attachments(song_id);
        INSERT INTO songs (title, status, current_bpm, target_bpm, notes, error_free)
            VALUES ('Alte Polka', 'Kann ich', 120, 130, '', 1);
        INSERT INTO songs (title, status, current_bpm, target_bpm, notes, parent_id)
            VALUES ('Trio', 'Lerne ich', 80, 130, '', 1);
        INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, practiced_bpm,
            notes) VALUES (1, '2019-03-02T18:00', 30, 118, 'alt');
        INSERT INTO attachments (song_id, filename, added_at, content)
            VALUES (1, 'noten.png', '2019-03-02T18:05:00', x'89504e47');
        PRAGMA user_version = 4;
    )sql");
}


} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row and reads its values with QFETCH. The helpers
// above the slots are plain methods and are not run as tests.
class TestBackup : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;

    QString live() const { return m_fixture.folder().database_path(); }
    // The fallback copy sits in the same folder as the working file, so strays() has to leave it
    // out by name. The file does not exist until a restore writes it, and several tests use its
    // absence as proof that a restore stopped early.
    QString fallback() const { return m_fixture.folder().file(u"daten/rueckfall.db"_s); }

    // Two pieces, one part, sessions and both kinds of attachment.
    void fill_store() {
        // The order of the calls fixes the ids in an empty store: songs 1 Bergfex, 2 Teil A (a
        // part of 1) and 3 Ärger, sessions 1 and 2, attachment 1 embedded and attachment 2 linked.
        // SQL in later tests names these numbers directly, so new entries belong at the end, and
        // the expected counts have to follow.
        const qint64 polka = m_fixture.store().add_song({.title = u"Bergfex"_s,
                                                         .status = u"Lerne ich"_s,
                                                         .current_bpm = 90,
                                                         .target_bpm = 150,
                                                         .notes = u"Zeile 1\nZeile 2"_s,
                                                         .category = u"Polka"_s});
        const qint64 part = m_fixture.store().add_song({.title = u"Teil A"_s,
                                                        .status = u"Lerne ich"_s,
                                                        .current_bpm = 80,
                                                        .target_bpm = 150,
                                                        .notes = {},
                                                        .parent_id = polka});
        m_fixture.store().add_song({.title = u"Ärger"_s,
                                    .status = u"Kann ich"_s,
                                    .current_bpm = 100,
                                    .target_bpm = 110,
                                    .notes = {},
                                    .category = u"Walzer"_s});
        m_fixture.store().add_practice_session({.song_id = polka,
                                                .practiced_at = {QDate(2026, 7, 8), QTime(19, 30)},
                                                .duration_minutes = 20,
                                                .practiced_bpm = 95,
                                                .notes = {}});
        m_fixture.store().add_practice_session({.song_id = part,
                                                .practiced_at = {QDate(2026, 7, 9), QTime(7, 5)},
                                                .duration_minutes = 15,
                                                .practiced_bpm = 85,
                                                .notes = {},
                                                .error_free = true});
        m_fixture.store().add_attachment(
            {.song_id = polka, .filename = u"griff.png"_s, .content = QByteArray(5000, '\x7f')});
        // The linked video lies at the top of the temporary folder and not beside the database, so
        // it never shows up in strays().
        const QString linked = m_fixture.folder().file(u"video.mp4"_s);
        write_file(linked, "video");
        m_fixture.store().link_attachment({.song_id = part, .source_path = linked});
    }

    // Entries of the database folder other than the working file and the fallback copy.
    QStringList strays() const {
        // Hidden files have to be listed, because copies under construction have names starting
        // with a dot. Journals such as taktstube.db-journal count as strays too, so an empty
        // result also means that no journal was left behind.
        QStringList names = QDir(QFileInfo(live()).absolutePath())
                                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QFileInfo(live()).fileName());
        names.removeAll(QFileInfo(fallback()).fileName());
        return names;
    }

private Q_SLOTS:
    // Qt Test calls init() before each test function and again before each data row, so no row
    // sees the changes of the one before it. Tests that use fixed ids count on the store being
    // empty when fill_store() runs here.
    void init() {
        m_fixture.open();
        fill_store();
    }

    void inspection_refuses_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString not_ours = u"„%1“ ist keine Datenbank der Taktstube.\n\nEine Sicherung ist "
                                 u"die .db-Datei aus dem Menü „Datei“."_s;
        const QString other_program =
            u"In „%1“ steht keine Stückliste. Das ist die Datenbank eines anderen Programms."_s;
        // Only this message shows the full path; the others put the bare file name in the place of
        // %1. The test chooses the argument accordingly.
        QTest::addRow("missing") << u"missing"_s << u"Die Datei gibt es nicht:\n%1"_s;
        QTest::addRow("text file") << u"text"_s << not_ours;
        // SQLite opens a file of zero bytes as a valid, empty database, so a successful open is
        // not enough to tell that a file is a backup.
        QTest::addRow("empty file") << u"empty"_s << not_ours;
        QTest::addRow("other program") << u"other"_s << other_program;
        QTest::addRow("version 8")
            << u"version8"_s
            << u"„%1“ stammt aus einer neueren Fassung der Taktstube (Stand 8, dieses Programm "
               u"kennt 7).\n\nBitte zuerst das Programm aktualisieren – sonst ginge beim "
               u"Einlesen etwas verloren."_s;
        // The version number belongs to whichever program wrote the file. A foreign database
        // numbered 8 must be reported as foreign, because advice to update this program would lead
        // the user astray.
        QTest::addRow("version 8 of another program") << u"other8"_s << other_program;
        // Only the beginning is fixed here. The test checks that some reason follows it, without
        // tying itself to the wording.
        QTest::addRow("damaged") << u"damaged"_s << u"„%1“ lässt sich nicht lesen:\n"_s;
    }
    void inspection_refuses() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString path = m_fixture.folder().file(u"sicherung.db"_s);
        if (kind == u"text"_s) {
            write_file(path, "Das ist nur Text, keine Datenbank.\n");
        } else if (kind == u"empty"_s) {
            write_file(path, {});
        } else if (kind == u"other"_s || kind == u"other8"_s) {
            sqlite::Connection other = sqlite::Connection::open(path);
            other.execute("CREATE TABLE kunden (id INTEGER PRIMARY KEY, name TEXT)");
            other.set_user_version(kind == u"other8"_s ? 8 : 0);
        } else if (kind == u"version8"_s) {
            // A real backup with nothing but its version number raised, so the refusal can only
            // come from that number. The connection is a temporary and ends with its statement,
            // before the bytes are read for comparison.
            m_fixture.store().backup_to(path);
            sqlite::Connection::open(path).set_user_version(8);
        } else if (kind == u"damaged"_s) {
            // Enough rows for many pages; then one page in the middle is overwritten.
            for (int i = 0; i < 300; ++i) {
                m_fixture.store().add_song({.title = u"Stück %1"_s.arg(i),
                                            .status = {},
                                            .current_bpm = 90,
                                            .target_bpm = 150,
                                            .notes = QString(200, u'n')});
            }
            m_fixture.store().backup_to(path);
            QByteArray bytes = read_file(path);
            const qsizetype page = 4096;
            // Rounds the midpoint down to the start of a page. With 31 pages, 126976 / 2 = 63488,
            // which is page 15.5; the integer division gives 15 and the offset 61440. The header
            // on the first page stays intact, so the file still looks like a database and the
            // damage shows only when its content is read.
            const qsizetype middle = (bytes.size() / 2) / page * page;
            bytes.replace(middle, page, QByteArray(page, '\x55'));
            write_file(path, bytes);
        }
        // Taken before the inspection and compared at the end: looking at a file must not upgrade,
        // repair or otherwise rewrite it, even when it is refused.
        const QByteArray before = read_file(path);

        try {
            repository::inspect_backup(path);
            QFAIL("the file was taken for a backup");
        } catch (const BackupError& error) {
            const QString expected = message.arg(kind == u"missing"_s ? path : u"sicherung.db"_s);
            if (kind == u"damaged"_s) {
                // The message is passed along so that a mismatch shows the actual text in the test
                // log.
                QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
                QVERIFY(error.message().size() > expected.size());
            } else {
                QCOMPARE(error.message(), expected);
            }
        }
        QCOMPARE(read_file(path), before);
    }

    void inspection_counts_data() {
        QTest::addColumn<bool>("old");
        QTest::addRow("version 2") << true;
        QTest::addRow("current") << false;
    }
    void inspection_counts() {
        QFETCH(bool, old);
        const QString path = m_fixture.folder().file(u"sicherung.db"_s);
        // Version 2 has neither a parent_id column nor an attachments table. Inspection has to
        // report zero parts and attachments for such a file and not fail on the missing structure.
        if (old) {
            sqlite::Connection connection = sqlite::Connection::open(path);
            connection.execute(R"sql(
                CREATE TABLE songs (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL,
                    status TEXT NOT NULL, current_bpm INTEGER NOT NULL,
                    target_bpm INTEGER NOT NULL, notes TEXT NOT NULL,
                    melody INTEGER NOT NULL DEFAULT 0, bass INTEGER NOT NULL DEFAULT 0,
                    melody_and_bass INTEGER NOT NULL DEFAULT 0,
                    memorized INTEGER NOT NULL DEFAULT 0, error_free INTEGER NOT NULL DEFAULT 0);
                CREATE TABLE practice_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT,
                    song_id INTEGER NOT NULL REFERENCES songs(id), practiced_at TEXT NOT NULL,
                    duration_minutes INTEGER NOT NULL, practiced_bpm INTEGER NOT NULL,
                    notes TEXT NOT NULL, melody INTEGER NOT NULL DEFAULT 0,
                    bass INTEGER NOT NULL DEFAULT 0, melody_and_bass INTEGER NOT NULL DEFAULT 0,
                    memorized INTEGER NOT NULL DEFAULT 0, error_free INTEGER NOT NULL DEFAULT 0);
                INSERT INTO songs (title, status, current_bpm, target_bpm, notes) VALUES
                    ('a', '', 90, 150, ''), ('b', '', 90, 150, ''),
                    ('c', '', 90, 150, ''), ('d', '', 90, 150, '');
                INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes,
                    practiced_bpm, notes) VALUES (1, '2018-05-01T10:00', 5, 90, ''),
                    (2, '2018-05-03T09:15', 5, 90, '');
                PRAGMA user_version = 2;
            )sql");
        } else {
            QCOMPARE(m_fixture.store().backup_to(path), path);
        }

        const BackupInfo info = repository::inspect_backup(path);
        QCOMPARE(info.path, path);
        // This is the version found in the file, not the one a restore would bring it to:
        // inspection leaves the old file at version 2.
        QCOMPARE(info.schema_version, old ? 2 : 7);
        // Parts are counted apart from pieces. The filled store has three rows in songs, one of
        // them with a parent, which gives 2 pieces and 1 part.
        QCOMPARE(info.song_count, old ? 4 : 2);
        QCOMPARE(info.part_count, old ? 0 : 1);
        QCOMPARE(info.session_count, 2);
        // Linked attachments are included in this total: one embedded image and one linked video
        // make 2, of which linked_count names 1.
        QCOMPARE(info.attachment_count, old ? 0 : 2);
        QCOMPARE(info.linked_count, old ? 0 : 1);
        // In both data sets the later day has the earlier time of day: 9 July 07:05 against 8 July
        // 19:30, and 3 May 09:15 against 1 May 10:00. Comparing times without their dates would
        // pick the wrong entry.
        QCOMPARE(info.last_practiced_at, (old ? LocalDateTime{QDate(2018, 5, 3), QTime(9, 15)}
                                              : LocalDateTime{QDate(2026, 7, 9), QTime(7, 5)}));
    }

    void backup_replaces_an_existing_file_completely() {
        // Into a folder that does not exist yet.
        const QString path = m_fixture.folder().file(u"sicherungen/2026/sicherung.db"_s);
        m_fixture.store().backup_to(path);
        QCOMPARE(dump(path), dump(live()));

        // Over an earlier backup of another collection.
        m_fixture.store().add_song(
            {.title = u"Neu"_s, .status = {}, .current_bpm = 90, .target_bpm = 150, .notes = {}});
        // The foreign file carries a blob of 200,000 bytes. If a backup wrote into the old file
        // without replacing it, the table kunden or surplus pages could survive; the comparisons
        // of dump and size below would reveal that.
        const QString other = m_fixture.folder().file(u"anders.db"_s);
        {
            // The inner scope closes the connection before the file is copied, so the copy is made
            // from a finished database.
            sqlite::Connection connection = sqlite::Connection::open(other);
            connection.execute("CREATE TABLE kunden (name TEXT);"
                               "INSERT INTO kunden VALUES (zeroblob(200000))");
        }
        // QFile::copy() refuses to overwrite an existing file, so the first backup has to go
        // before the foreign file can take its name.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(other, path));
        m_fixture.store().backup_to(path);
        QCOMPARE(dump(path), dump(live()));
        QCOMPARE(QFileInfo(path).size(), QFileInfo(live()).size());
        // The listing includes hidden files, so a temporary copy or a journal beside the finished
        // backup would fail here.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"sicherung.db"_s});
        QCOMPARE(journal_mode(path), u"delete"_s);
    }

    void failed_backup_keeps_the_previous_one() {
        const QString path = m_fixture.folder().file(u"sicherungen/sicherung.db"_s);
        m_fixture.store().backup_to(path);
        const QByteArray previous = read_file(path);

        // A working file that no longer reads as a database makes the copy fail halfway.
        write_file(live(), QByteArray(8192, 'x'));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_fixture.store().backup_to(path));
        // The old backup must survive byte for byte, which rules out writing directly into the
        // target: the new copy may take the target's name only once it is complete.
        QCOMPARE(read_file(path), previous);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"sicherung.db"_s});

        // A target that is a folder cannot be replaced.
        const QString folder = m_fixture.folder().file(u"ordner.db"_s);
        QVERIFY(QDir().mkpath(folder));
        // The first working file is now garbage, so the store moves to a fresh one. The next
        // failure can then come only from the target and not from the source, which is also why a
        // FileError is expected there and not a DatabaseError.
        m_fixture.reopen(m_fixture.folder().file(u"zweite/taktstube.db"_s));
        QVERIFY_THROWS_EXCEPTION(FileError, m_fixture.store().backup_to(folder));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void backup_is_the_committed_state_data() {
        QTest::addColumn<bool>("write_ahead_log");
        QTest::addRow("rollback journal") << false;
        QTest::addRow("write-ahead log") << true;
    }

    // While another connection has changes under way, the backup holds exactly what was committed
    // before, also when the newest commits still wait in a write-ahead log beside the file.
    void backup_is_the_committed_state() {
        QFETCH(bool, write_ahead_log);
        // init() has already filled the store once, so this second call doubles the collection.
        // The test compares dumps and does not depend on ids or counts.
        fill_store();
        sqlite::Connection writer = sqlite::Connection::open(live());
        if (write_ahead_log) {
            // Switching off automatic checkpoints keeps the writer's commits in the -wal file.
            // Otherwise SQLite could move them into the main file and the test would no longer
            // cover a backup that has to read the log.
            writer.execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0");
            writer.execute("INSERT INTO songs (title, status, current_bpm, target_bpm, notes) "
                           "VALUES ('Nur im Protokoll', '', 90, 150, '')");
            // Confirms the starting point: without content in the log, the run would prove nothing
            // about reading it.
            QVERIFY(QFileInfo(live() + u"-wal"_s).size() > 0);
        }
        // dump() opens and closes a connection of its own. SQLite folds the log into the main file
        // when the last connection closes, but the writer is still open, so the log stays in
        // place. The dump has to come before the transaction below, as it defines what counts as
        // committed.
        const QStringList committed = dump(live());
        // BEGIN IMMEDIATE takes the write lock at once, while readers may still read the last
        // committed state. The song 'Halb' stays pending until the COMMIT below and must not
        // appear in the backup.
        writer.execute(
            "BEGIN IMMEDIATE; INSERT INTO songs (title, status, current_bpm, target_bpm, "
            "notes) VALUES ('Halb', '', 90, 150, '')");

        const QString path = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(path);
        // With a rollback journal a commit needs the file free of readers, so this step also
        // depends on backup_to() having let go of its read lock.
        writer.execute("COMMIT");

        QCOMPARE(dump(path), committed);
        // The backup is meant to be a single file that stands on its own, so it must not inherit
        // write-ahead logging from the source.
        QCOMPARE(journal_mode(path), u"delete"_s);
        // Checks the test itself: the song written to the log has to be part of the expected
        // content in exactly the run that uses the log.
        QCOMPARE(committed.join(u'\n').contains(u"Nur im Protokoll"_s), write_ahead_log);
    }

    void restore_of_an_older_backup_and_back() {
        // Taken before the restore, because live() names different content afterwards. Both the
        // fallback copy and the way back are measured against it.
        const QStringList original = dump(live());
        const QString source = m_fixture.folder().file(u"alt.db"_s);
        write_version_4_backup(source);

        // The returned info describes the source file as it was, hence version 4 here, while the
        // store itself reports 7 after the upgrade.
        const BackupInfo info = m_fixture.store().restore_from(source, fallback());
        QCOMPARE(info.schema_version, 4);
        QCOMPARE(info.song_count, 1);
        QCOMPARE(info.part_count, 1);
        QCOMPARE(info.attachment_count, 1);

        QCOMPARE(m_fixture.store().schema_version(), 7);
        const QList<Song> songs = m_fixture.store().list_songs();
        QCOMPARE(songs.size(), 2);
        QCOMPARE(songs[0].title, u"Alte Polka"_s);
        QCOMPARE(songs[1].title, u"Trio"_s);
        // Version 4 has no identifiers, so the upgrade has to create them for existing rows. They
        // must be filled and different, as one shared default value would clash.
        QVERIFY(!songs[0].uid.isEmpty() && !songs[1].uid.isEmpty());
        QVERIFY(songs[0].uid != songs[1].uid);
        QCOMPARE(songs[0].category, NO_CATEGORY);
        const QList<Attachment> attachments = m_fixture.store().list_attachments(songs[0].id);
        QCOMPARE(attachments.size(), 1);
        // The same four bytes that write_version_4_backup() stored as x'89504e47', read back after
        // the migration.
        QCOMPARE(m_fixture.store().attachment_content(attachments[0].id), QByteArray("\x89PNG"));
        QVERIFY(m_fixture.store().linked_attachments().isEmpty());
        QCOMPARE(m_fixture.store().list_practice_sessions().size(), 1);
        QCOMPARE(journal_mode(live()), u"delete"_s);
        QCOMPARE(dump(fallback()), original);
        QCOMPARE(strays(), QStringList());

        // The fallback copy brings back exactly what was there before.
        const QString second_fallback = m_fixture.folder().file(u"daten/rueckfall-2.db"_s);
        m_fixture.store().restore_from(fallback(), second_fallback);
        // The dump covers rows, schema, version and AUTOINCREMENT counters, so going back must
        // restore the identifiers and the next free numbers as well as the visible entries.
        QCOMPARE(dump(live()), original);
        QVERIFY(QFileInfo(source).isFile());
    }

    void restore_of_every_older_version_data() {
        QTest::addColumn<int>("version");
        // The range includes the current version, so a plain restore without migration is covered
        // as well. Raising SCHEMA_VERSION adds a row without a change here.
        for (int version = 1; version <= SCHEMA_VERSION; ++version) {
            QTest::addRow("version %d", version) << version;
        }
    }
    void restore_of_every_older_version() {
        QFETCH(int, version);
        const QString source = m_fixture.folder().file(u"sicherung.db"_s);
        {
            sqlite::Connection connection = sqlite::Connection::open(source);
            // Brings an empty file up to exactly the requested version, so each row starts from
            // the structure the migration code itself builds. The inserts below name only columns
            // that have to exist from version 1 on.
            repository::_migrate(connection, version);
            connection.execute(
                "INSERT INTO songs (title, status, current_bpm, target_bpm, notes) "
                "VALUES ('Alte Polka', '', 100, 120, '');"
                "INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, "
                "practiced_bpm, notes) VALUES (1, '2019-03-02T18:00', 30, 110, '')");
        }
        QCOMPARE(m_fixture.store().restore_from(source, fallback()).schema_version, version);
        QCOMPARE(m_fixture.store().schema_version(), SCHEMA_VERSION);
        const QList<Song> songs = m_fixture.store().list_songs();
        QCOMPARE(songs.size(), 1);
        // A restored database must also accept new entries. The new session is the most recent
        // one, so the tempo of the piece has to move from 100 to 112.
        m_fixture.store().add_practice_session({.song_id = songs[0].id,
                                                .practiced_at = {QDate(2026, 7, 9), QTime(8, 0)},
                                                .duration_minutes = 10,
                                                .practiced_bpm = 112,
                                                .notes = {}});
        QCOMPARE(m_fixture.store().song(songs[0].id)->current_bpm, 112);
        QCOMPARE(m_fixture.store().list_practice_sessions().size(), 2);
        QCOMPARE(strays(), QStringList());
    }

    void restore_refuses_what_is_no_sound_collection_data() {
        // Steps that change a sound backup of the filled store, each on a connection of its own:
        // SQL, "byte OFFSET VALUE" to patch the file, or "version 4" for an older program's file.
        QTest::addColumn<QStringList>("changes");
        // A fragment that has to occur somewhere in the error message. Long messages are quoted
        // only in part, for example from the object's name onwards.
        QTest::addColumn<QString>("reason");
        // Three steps leave an index that disagrees with its table. The first makes the stored
        // definition claim that the index covers practiced_bpm, so the update of song_id on the
        // next connection does not touch the index. The third puts the true definition back.
        // Session 1 then says song 3 while the index still says song 1. The schema text looks
        // right, so only a check of the index against the table finds this.
        QTest::addRow("wrong key in an index")
            << QStringList{u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE "
                           u"INDEX practice_sessions_song_id ON practice_sessions(practiced_bpm)' "
                           u"WHERE name = 'practice_sessions_song_id'"_s,
                           u"UPDATE practice_sessions SET song_id = 3 WHERE id = 1"_s,
                           u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE "
                           u"INDEX practice_sessions_song_id ON practice_sessions(song_id)' "
                           u"WHERE name = 'practice_sessions_song_id'"_s}
            << u"Die Datei ist beschädigt ("_s;
        QTest::addRow("broken table check")
            << QStringList{u"PRAGMA ignore_check_constraints = ON; UPDATE attachments SET content "
                           u"= NULL WHERE source_path = ''"_s}
            << u"Die Datei ist beschädigt ("_s;
        // SQLite keeps the write version of the file format at offset 18 and treats a file with an
        // unknown higher number as read-only. Restored unchanged, it would give a working database
        // that can be read but not written.
        QTest::addRow("read-only write version")
            << QStringList{u"byte 18 127"_s}
            << u"Ihr Dateikopf weicht von dem ab, was die Taktstube schreibt (Byte 18)."_s;
        QTest::addRow("foreign application id")
            << QStringList{u"PRAGMA application_id = 1234"_s}
            << u"Ihr Dateikopf weicht von dem ab, was die Taktstube schreibt (Byte 68)."_s;
        // The recursive query has no end condition, so the first UPDATE on songs would never
        // return. The file has to be refused for containing the trigger, without running anything
        // that could fire it.
        QTest::addRow("endless trigger")
            << QStringList{u"CREATE TRIGGER songs_loop AFTER UPDATE ON songs BEGIN SELECT count(*) "
                           u"FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                           u"SELECT x FROM c); END"_s}
            << u"Sie enthält etwas, das keine Datei der Taktstube in Stand 7 hat: Auslöser "
               u"„songs_loop“."_s;
        QTest::addRow("trigger refusing entries")
            << QStringList{u"CREATE TRIGGER practice_sessions_guard BEFORE INSERT ON "
                           u"practice_sessions BEGIN SELECT RAISE(ABORT, 'nein'); END"_s}
            << u"Auslöser „practice_sessions_guard“."_s;
        // The trigger keeps a name that belongs to version 7 but gets another body. Comparing
        // names alone would let it through, so the definition has to be compared too; the next row
        // does the same for an index.
        QTest::addRow("stamp trigger rewritten")
            << QStringList{u"DROP TRIGGER songs_stamp; CREATE TRIGGER songs_stamp AFTER INSERT ON "
                           u"songs BEGIN DELETE FROM practice_sessions; END"_s}
            << u"Der Auslöser „songs_stamp“ ist anders gebaut als in jeder Datei der Taktstube "
               u"in Stand 7."_s;
        QTest::addRow("index on something else")
            << QStringList{u"DROP INDEX songs_category; CREATE INDEX songs_category ON "
                           u"songs(title)"_s}
            << u"Der Index „songs_category“ ist anders gebaut"_s;
        QTest::addRow("view") << QStringList{u"CREATE VIEW liste AS SELECT title FROM songs"_s}
                              << u"Ansicht „liste“."_s;
        // The objects belonging to version 7 are dropped and the file is labelled 6, so the
        // foreign trigger is what stands out. In an older file the check matters before the
        // upgrade starts, because an UPDATE on songs during a migration would set the trigger off.
        QTest::addRow("endless trigger in an older file")
            << QStringList{u"DROP TRIGGER songs_stamp; DROP TRIGGER practice_sessions_stamp; "
                           u"DROP TRIGGER attachments_stamp; DROP INDEX songs_uid; DROP INDEX "
                           u"practice_sessions_uid; DROP INDEX attachments_uid; CREATE TRIGGER "
                           u"songs_loop AFTER UPDATE ON songs BEGIN SELECT count(*) FROM (WITH "
                           u"RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x "
                           u"FROM c); END; PRAGMA user_version = 6"_s}
            << u"Sie enthält etwas, das keine Datei der Taktstube in Stand 6 hat: Auslöser "
               u"„songs_loop“."_s;
        // The first step replaces the backup with a version 4 file, the second only changes its
        // label. If the label were believed, the migration steps up to version 6 would be skipped
        // and source_path would never be added.
        QTest::addRow("older file labelled newer")
            << QStringList{u"version 4"_s, u"PRAGMA user_version = 6"_s}
            << u"In der Tabelle „attachments“ fehlt die Spalte „source_path“, die zu Stand 6 "
               u"gehört."_s;
        QTest::addRow("column missing")
            << QStringList{u"ALTER TABLE songs DROP COLUMN notes"_s}
            << u"In der Tabelle „songs“ fehlt die Spalte „notes“, die zu Stand 7 gehört."_s;
        QTest::addRow("table missing") << QStringList{u"DROP TABLE attachments"_s}
                                       << u"Ihr fehlt die Tabelle „attachments“, die zu Stand 7 "
                                          u"gehört."_s;
        QTest::addRow("extra column")
            << QStringList{u"ALTER TABLE songs ADD COLUMN extra TEXT"_s}
            << u"Die Tabelle „songs“ ist anders gebaut als in jeder Datei der Taktstube in Stand "
               u"7."_s;
        QTest::addRow("no version") << QStringList{u"PRAGMA user_version = 0"_s}
                                    << u"Sie trägt den Stand 0, den es in der Taktstube nie gab."_s;
        // This is the largest 64-bit integer SQLite can use as a row id. AUTOINCREMENT hands out
        // only numbers above the counter, so not a single new song could be added after the
        // restore.
        QTest::addRow("exhausted counter")
            << QStringList{u"UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = "
                           u"'songs'"_s}
            << u"Ihre laufenden Nummern sind ungültig oder erschöpft"_s;
        // Only songs 1 to 3 exist. Foreign key enforcement is switched off for this connection, as
        // it could otherwise reject the update.
        QTest::addRow("entry of a missing piece")
            << QStringList{u"PRAGMA foreign_keys = OFF; UPDATE practice_sessions SET song_id = 99 "
                           u"WHERE id = 1"_s}
            << u"Einträge darin verweisen auf Stücke oder Teile, die es in der Datei nicht gibt."_s;
        // Song 2 is itself a part of song 1, so putting song 3 under it creates a second level,
        // which the collection does not allow.
        QTest::addRow("part under a part") << QStringList{u"UPDATE songs SET parent_id = 2 WHERE "
                                                          u"id = 3"_s}
                                           << u"Ein Teil darin hängt an einem anderen Teil"_s;
        // The text has the right shape but names a day that does not exist, so a check of the
        // pattern alone is not enough.
        QTest::addRow("impossible date")
            << QStringList{u"UPDATE practice_sessions SET practiced_at = '2026-02-30T10:00' "
                           u"WHERE id = 1"_s}
            << u"Sie enthält einen ungültigen Zeitpunkt („2026-02-30T10:00“)."_s;
        QTest::addRow("time without date")
            << QStringList{u"UPDATE practice_sessions SET practiced_at = 'T12:00' WHERE id = 1"_s}
            << u"Sie enthält einen ungültigen Zeitpunkt („T12:00“)."_s;
        // Attachment times carry seconds, as in '2019-03-02T18:05:00', while practice times stop
        // at the minute. The same text would be valid in practiced_at.
        QTest::addRow("attachment time to the minute")
            << QStringList{u"UPDATE attachments SET added_at = '2026-07-09T10:00' WHERE id = 1"_s}
            << u"Sie enthält einen ungültigen Zeitpunkt („2026-07-09T10:00“)."_s;
        // SQLite does not enforce declared column types: an INTEGER column stores a word that
        // cannot be converted as text. The type therefore has to be checked for each stored value.
        QTest::addRow("word for a tempo")
            << QStringList{u"UPDATE songs SET current_bpm = 'schnell' WHERE id = 1"_s}
            << u"In der Tabelle „songs“ steht in der Spalte „current_bpm“ etwas anderes als eine "
               u"ganze Zahl."_s;
        // Same letters, but a blob sorts after every text: the diary would lose its order.
        QTest::addRow("practice time as a blob")
            << QStringList{u"UPDATE practice_sessions SET practiced_at = CAST(practiced_at AS "
                           u"BLOB) WHERE id = 1"_s}
            << u"In der Tabelle „practice_sessions“ steht in der Spalte „practiced_at“ etwas "
               u"anderes als ein Text."_s;
        QTest::addRow("title as a blob")
            << QStringList{u"UPDATE songs SET title = CAST(title AS BLOB) WHERE id = 3"_s}
            << u"In der Tabelle „songs“ steht in der Spalte „title“ etwas anderes als ein Text."_s;
        const QString bad_name =
            u"Der Name eines Anhangs enthält Zeichen, die in keinem "
            u"Dateinamen stehen (einen Schrägstrich oder ein Steuerzeichen)."_s;
        // "evil.sh", NUL, ".png": cut at the NUL, the file would no longer be an image.
        QTest::addRow("NUL in a file name")
            << QStringList{u"UPDATE attachments SET filename = CAST(x'6576696c2e7368002e706e67' "
                           u"AS TEXT) WHERE id = 1"_s}
            << bad_name;
        QTest::addRow("folders in a file name")
            << QStringList{u"UPDATE attachments SET filename = '../../.profile' WHERE id = 1"_s}
            << bad_name;
        // The C++ escape yields a single backslash, and SQL text keeps it unchanged, so the stored
        // name is ..\start.png.
        QTest::addRow("backslash in a file name")
            << QStringList{u"UPDATE attachments SET filename = '..\\start.png' WHERE id = 1"_s}
            << bad_name;
        QTest::addRow("line break in a file name")
            << QStringList{u"UPDATE attachments SET filename = 'griff' || char(10) || '.png' "
                           u"WHERE id = 1"_s}
            << bad_name;
        // Character 127 is a control character outside the range 0 to 31, so a test for small
        // codes alone would miss it.
        QTest::addRow("delete character in a file name")
            << QStringList{u"UPDATE attachments SET filename = 'griff' || char(127) || '.png' "
                           u"WHERE id = 1"_s}
            << bad_name;
        // The name shown to the user promises a PDF while the link leads to a file of another
        // type. Attachment 2 is the linked one.
        QTest::addRow("link to another kind of file")
            << QStringList{u"UPDATE attachments SET filename = 'Noten.pdf', source_path = "
                           u"'/x/evil.desktop' WHERE id = 2"_s}
            << u"Der Anhang „Noten.pdf“ ist mit einer Datei anderer Art verknüpft."_s;
        QTest::addRow("link without a type")
            << QStringList{u"UPDATE attachments SET source_path = '/x/video' WHERE id = 2"_s}
            << u"Der Anhang „video.mp4“ ist mit einer Datei anderer Art verknüpft."_s;
        // 41943041 bytes, one more than twice the limit of 20 MB. Rounded to one decimal the
        // message still says 40,0 MB. restore_takes_an_embedding_at_twice_the_limit() covers the
        // other side of the boundary.
        QTest::addRow("image over twice its limit")
            << QStringList{u"UPDATE attachments SET content = zeroblob(40 * 1024 * 1024 + 1) "
                           u"WHERE id = 1"_s}
            << u"Der Anhang „griff.png“ ist mit 40,0 MB weit größer, als die Taktstube einbettet "
               u"(höchstens 20,0 MB)."_s;
    }
    void restore_refuses_what_is_no_sound_collection() {
        QFETCH(QStringList, changes);
        QFETCH(QString, reason);
        const QString source = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(source);
        for (const QString& change : changes) {
            if (change == u"version 4"_s) {
                // The old file has to go first, because write_version_4_backup() creates its
                // tables and would collide with those of the backup.
                QVERIFY(QFile::remove(source));
                write_version_4_backup(source);
            } else if (change.startsWith(u"byte "_s)) {
                // "byte 18 127" splits into three parts; the second is the offset and the third
                // the new value in decimal.
                const QStringList parts = change.split(u' ');
                patch_byte(source, parts[1].toInt(), static_cast<char>(parts[2].toInt()));
            } else {
                // A new connection for each step makes SQLite read the schema again, which the
                // index row needs, and ends settings such as ignore_check_constraints with the
                // step that made them.
                sqlite::Connection::open(source).execute(change.toStdString());
            }
        }
        const QByteArray working = read_file(live());

        try {
            m_fixture.store().restore_from(source, fallback());
            QFAIL("the file was restored");
        } catch (const BackupError& error) {
            const QString prefix = u"„sicherung.db“ lässt sich nicht lesen:\n"_s;
            QVERIFY2(error.message().startsWith(prefix) && error.message().contains(reason),
                     qPrintable(error.message()));
        }
        // A refusal must come before the working file is touched. The song count below also shows
        // that the store still answers after the failed attempt.
        QCOMPARE(read_file(live()), working);
        QCOMPARE(strays(), QStringList());
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
    }

    // Texts that only look like markup or paths are a collection's own business; so is a link
    // whose name differs from its file in case only.
    void restore_takes_harmless_oddities_data() {
        QTest::addColumn<QString>("change");
        QTest::addRow("markup in a title")
            << u"UPDATE songs SET title = '<img src=\"/dev/zero\">Landler' WHERE id = 1"_s;
        // printf('%.20c', 'x') repeats the letter 20 times, and replace() turns each one into an
        // opening table cell, giving 20 nested tables. Without a WHERE clause this reaches all
        // songs and both attachments.
        QTest::addRow("markup in notes and a caption")
            << u"UPDATE songs SET notes = replace(printf('%.20c', 'x'), 'x', '<table><tr><td>'); "
               u"UPDATE attachments SET caption = '<a href=\"file:///etc/passwd\">Griff</a>'"_s;
        QTest::addRow("markup in a file name")
            << u"UPDATE attachments SET filename = '<img src=x onerror=alert(1)>.png' "
               u"WHERE id = 1"_s;
        QTest::addRow("link differing in case only")
            << u"UPDATE attachments SET filename = 'Noten.PDF', source_path = '/x/noten.pdf' "
               u"WHERE id = 2"_s;
    }
    void restore_takes_harmless_oddities() {
        QFETCH(QString, change);
        const QString source = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(source);
        sqlite::Connection::open(source).execute(change.toStdString());
        // Dumped after the change, so the test demands that the odd text arrives exactly as it is,
        // neither escaped nor cleaned up.
        const QStringList expected = dump(source);

        m_fixture.store().restore_from(source, fallback());
        QCOMPARE(dump(live()), expected);
        QCOMPARE(strays(), QStringList());
    }

    // Older versions and hand-made files may embed more than the window does today.
    void restore_takes_an_embedding_at_twice_the_limit() {
        const QString source = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(source);
        // Exactly 41943040 bytes, the largest size still accepted; one byte more is refused by the
        // row "image over twice its limit".
        sqlite::Connection::open(source).execute(
            "UPDATE attachments SET content = zeroblob(40 * 1024 * 1024) WHERE id = 1");

        m_fixture.store().restore_from(source, fallback());
        QCOMPARE(m_fixture.store().attachment(1)->byte_size, 40 * 1024 * 1024);
    }

    void work_limit_stops_endless_statements() {
        sqlite::Connection connection = sqlite::Connection::open(u":memory:"_s);
        connection.limit_work(10'000'000);
        // Counts x from 1 to 1000 and stops. It shows that the limit leaves ordinary recursive
        // queries alone, before the same query without an end condition has to be cut off.
        const std::string finite = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                   "WHERE x < 1000) SELECT count(*) AS n FROM c";
        sqlite::Statement small = connection.prepare(finite);
        QVERIFY(small.step());
        QCOMPARE(small.integer("n"), 1000);
        QVERIFY(!connection.work_exhausted());
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 connection
                                     .prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT "
                                              "x + 1 FROM c) SELECT count(*) FROM c")
                                     .step());
        // The exception alone does not say why a statement failed. This flag separates a statement
        // stopped by the limit from other database errors.
        QVERIFY(connection.work_exhausted());
    }

    void leftovers_of_interrupted_copies_are_removed() {
        // What killed backups and restores leave: hidden copies and their journals.
        const QStringList leftovers = {
            u".taktstube.db.1x9k2.tmp"_s, u".taktstube.db.1x9k2.tmp-journal"_s,
            u".taktstube.db.zz0.tmp-wal"_s,
            u".taktstube-vor-dem-einlesen-2026-07-09-193005.db.5k3.tmp"_s};
        // Each name misses one part of the pattern: the first has no .tmp ending, the second no
        // leading dot, and the third belongs to a database of another name. Cleaning up must not
        // delete files that merely look similar.
        const QStringList strangers = {u".taktstube.db.notiz"_s, u"taktstube.db.1x9k2.tmp"_s,
                                       u".andere.db.1x9k2.tmp"_s};
        const QString folder = QFileInfo(live()).absolutePath();
        for (const QString& name : leftovers + strangers) {
            write_file(QDir(folder).filePath(name), "x");
        }
        // Opening the store is what triggers the cleanup in its folder. Both lists are sorted
        // before the comparison, since the order of a directory listing does not matter here.
        m_fixture.reopen(live());
        QStringList expected = strangers;
        expected.sort();
        QStringList left = strays();
        left.sort();
        QCOMPARE(left, expected);

        // Beside a backup target, before it is written.
        const QString target = m_fixture.folder().file(u"sicherungen/sicherung.db"_s);
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        const QString stale = QFileInfo(target).absolutePath() + u"/.sicherung.db.abc.tmp"_s;
        write_file(stale, "x");
        write_file(stale + u"-journal"_s, "x");
        // This leftover belongs to a backup of a different name, yet it has to disappear as well
        // when a backup is written to the same folder.
        write_file(QFileInfo(target).absolutePath() +
                       u"/.taktstube-sicherung-2026-07-08.db.a1.tmp"_s,
                   "x");
        m_fixture.store().backup_to(target);
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"sicherung.db"_s});
    }

    void restore_keeps_the_rollback_journal() {
        const QString source = m_fixture.folder().file(u"wal.db"_s);
        m_fixture.store().backup_to(source);
        QCOMPARE(sqlite::Connection::open(source).prepare("PRAGMA journal_mode = WAL").step(),
                 true);
        QCOMPARE(journal_mode(source), u"wal"_s);

        m_fixture.store().restore_from(source, fallback());
        // The header of the source asks for write-ahead logging. The working database must not
        // take this over from a restored file.
        QCOMPARE(journal_mode(live()), u"delete"_s);
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
        QCOMPARE(strays(), QStringList());
    }

    void restore_refuses_the_working_database_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("safety");
        QTest::addColumn<QString>("message");
        const QString source_is_live = u"Diese Datei ist die Datenbank, mit der gerade gearbeitet "
                                       u"wird – sie kann sich nicht selbst ersetzen."_s;
        const QString safety_is_live = u"Die Rückfallkopie darf nicht die Datenbank selbst sein."_s;
        // "live", "link" and "backup" stand for the working file, a symbolic link to it and an
        // ordinary backup; anything else is a path inside the temporary folder.
        QTest::addRow("source is the database") << u"live"_s << u"fallback"_s << source_is_live;
        QTest::addRow("source links to it") << u"link"_s << u"fallback"_s << source_is_live;
        // A different spelling of the same path. Comparing the strings as given would miss it, so
        // the paths have to be resolved first.
        QTest::addRow("source by a detour")
            << u"daten/../daten/taktstube.db"_s << u"fallback"_s << source_is_live;
        QTest::addRow("fallback is the database") << u"backup"_s << u"live"_s << safety_is_live;
        QTest::addRow("fallback links to it") << u"backup"_s << u"link"_s << safety_is_live;
        QTest::addRow("fallback is the backup")
            << u"backup"_s << u"backup"_s
            << u"Die Rückfallkopie darf nicht die Sicherung selbst sein – sie würde sie "
               u"überschreiben."_s;
    }
    void restore_refuses_the_working_database() {
        QFETCH(QString, source);
        QFETCH(QString, safety);
        QFETCH(QString, message);
        const QString backup = m_fixture.folder().file(u"sicherung.db"_s);
        // A valid older backup, so the refusal can only be due to the choice of paths and not to
        // the content of the file.
        write_version_4_backup(backup);
        const QString link = m_fixture.folder().file(u"verweis.db"_s);
        QVERIFY(QFile::link(live(), link));
        const auto resolve = [&](const QString& name) {
            if (name == u"live"_s) {
                return live();
            }
            if (name == u"link"_s) {
                return link;
            }
            if (name == u"backup"_s) {
                return backup;
            }
            if (name == u"fallback"_s) {
                return fallback();
            }
            return m_fixture.folder().file(name);
        };
        const QByteArray working = read_file(live());
        const QByteArray backup_bytes = read_file(backup);

        try {
            m_fixture.store().restore_from(resolve(source), resolve(safety));
            QFAIL("the restore went ahead");
        } catch (const BackupError& error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(read_file(live()), working);
        QCOMPARE(read_file(backup), backup_bytes);
        // No fallback copy may appear: the paths have to be checked before the restore writes its
        // first file.
        QVERIFY(!QFileInfo::exists(fallback()));
        QCOMPARE(strays(), QStringList());
    }

    void failed_restore_leaves_the_database_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("fallback_written");
        // The flag records how far a restore gets. Damage is found before the fallback copy is
        // written, whereas a failing migration comes after it. In both cases the working file must
        // remain unchanged.
        QTest::addRow("damaged backup") << u"damaged"_s << false;
        QTest::addRow("migration fails") << u"migration"_s << true;
    }
    void failed_restore_leaves_the_database() {
        QFETCH(QString, kind);
        QFETCH(bool, fallback_written);
        const QString source = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(source);
        if (kind == u"damaged"_s) {
            QByteArray bytes = read_file(source);
            // Overwrites the last 4096 bytes and leaves the header alone, so the file still opens
            // as a database and the damage has to be found by checking its content.
            bytes.replace(bytes.size() - 4096, 4096, QByteArray(4096, '\xee'));
            write_file(source, bytes);
        } else {
            // A file from elsewhere, left by an interrupted last step with its identifier
            // columns but without index or triggers, whose identifiers clash: the step cannot
            // build its unique index.
            sqlite::Connection connection = sqlite::Connection::open(source);
            for (const char* table : {"songs", "practice_sessions", "attachments"}) {
                connection.execute(std::string("DROP INDEX ") + table + "_uid; DROP TRIGGER " +
                                   table + "_stamp");
            }
            // All three songs get the same identifier. With the label 6 and without the objects of
            // version 7, the file passes the checks, and the conflict comes up only when the
            // migration builds the unique index on uid.
            connection.execute("UPDATE songs SET uid = 'doppelt'; PRAGMA user_version = 6");
        }
        const QByteArray working = read_file(live());
        const QStringList before = dump(live());

        // The two rows fail in different places, so any standard exception is accepted here. What
        // matters is the state left behind.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 m_fixture.store().restore_from(source, fallback()));
        QCOMPARE(read_file(live()), working);
        QCOMPARE(QFileInfo::exists(fallback()), fallback_written);
        if (fallback_written) {
            QCOMPARE(dump(fallback()), before);
        }
        QCOMPARE(strays(), QStringList());
    }

    void the_working_file_is_never_written_over_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QString backup_is_live = u"Die Sicherung darf nicht die Datenbank selbst sein – sie "
                                       u"würde sie überschreiben."_s;
        const QString safety_is_live = u"Die Rückfallkopie darf nicht die Datenbank selbst sein."_s;
        // Five targets for two operations give ten rows, and two special cases follow. The journal
        // belongs to the list because SQLite looks for a file of that name beside the database and
        // may take it for the record of an interrupted transaction.
        for (const char* target : {"database", "symbolic link", "hard link", "journal",
                                   "dangling link to the journal"}) {
            QTest::addRow("backup onto the %s", target)
                << u"backup"_s << QString::fromLatin1(target) << backup_is_live;
            QTest::addRow("fallback copy onto the %s", target)
                << u"fallback"_s << QString::fromLatin1(target) << safety_is_live;
        }
        QTest::addRow("restore from a hard link")
            << u"source"_s << u"hard link"_s
            << u"Diese Datei ist die Datenbank, mit der gerade gearbeitet wird – sie kann sich "
               u"nicht selbst ersetzen."_s;
        QTest::addRow("fallback copy onto a hard link to the backup")
            << u"fallback"_s << u"hard link to the backup"_s
            << u"Die Rückfallkopie darf nicht die Sicherung selbst sein – sie würde sie "
               u"überschreiben."_s;
    }
    void the_working_file_is_never_written_over() {
        QFETCH(QString, operation);
        QFETCH(QString, target);
        QFETCH(QString, message);
        const QString backup = m_fixture.folder().file(u"sicherung.db"_s);
        m_fixture.store().backup_to(backup);
        const QString journal = live() + u"-journal"_s;
        QString path;
        std::error_code error;
        if (target == u"database"_s) {
            path = live();
        } else if (target == u"symbolic link"_s) {
            path = m_fixture.folder().file(u"verweis.db"_s);
            QVERIFY(QFile::link(live(), path));
        } else if (target == u"hard link"_s || target == u"hard link to the backup"_s) {
            path = m_fixture.folder().file(u"zweiter-name.db"_s);
            // A hard link is a second name for the same file, with nothing in its path to resolve.
            // Only comparing the identity of the files reveals it. The variant with an error_code
            // reports a failure through that argument and does not throw.
            std::filesystem::create_hard_link(
                QFile::encodeName(target == u"hard link"_s ? live() : backup).toStdString(),
                QFile::encodeName(path).toStdString(), error);
            QVERIFY2(!error, error.message().c_str());
        } else if (target == u"journal"_s) {
            path = journal;
        } else {
            // The journal does not exist at this moment, so the link points nowhere and cannot be
            // resolved like a link to an existing file. Writing through it would still create the
            // journal.
            path = m_fixture.folder().file(u"journal-verweis"_s);
            QVERIFY(QFile::link(journal, path));
        }
        // Qt lists links with a missing target only when QDir::System is set; without it the
        // dangling link would not be seen. This covers the top of the temporary folder, while
        // strays() looks into the database folder.
        const auto entries = [this] {
            return QDir(m_fixture.folder().path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();
        const QByteArray working = read_file(live());
        const QByteArray backup_bytes = read_file(backup);

        try {
            if (operation == u"backup"_s) {
                m_fixture.store().backup_to(path);
            } else if (operation == u"source"_s) {
                m_fixture.store().restore_from(path, fallback());
            } else {
                m_fixture.store().restore_from(backup, path);
            }
            QFAIL("the copy went ahead");
        } catch (const InvalidArgument& refusal) {
            // Comparing the exact text shows that the refusal came from the intended check and not
            // from some later failure that happens to have the same type.
            QCOMPARE(refusal.message(), message);
        }
        QCOMPARE(read_file(live()), working);
        QCOMPARE(read_file(backup), backup_bytes);
        // Even an empty journal would be a change beside the working file, so the refusal has to
        // come before the target is opened.
        QVERIFY(!QFileInfo::exists(journal));
        QVERIFY(!QFileInfo::exists(fallback()));
        QCOMPARE(strays(), QStringList());
        QCOMPARE(entries(), before);
    }

    void backup_failures_name_the_chosen_file_and_why_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::addRow("target is a folder")
            << u"folder"_s << u"ordner.db"_s
            << u"„ordner.db“ ließ sich nicht schreiben: Das ist ein Ordner."_s;
        QTest::addRow("folder cannot be made")
            << u"blocked"_s << u"kein-ordner/unter/sicherung.db"_s
            << u"Der Ordner „{folder}/kein-ordner/unter“ ließ sich nicht anlegen: Ein Teil des "
               u"Pfades ist eine Datei, kein Ordner."_s;
        QTest::addRow("full disk")
            << u"full"_s << u"klein/sicherung.db"_s
            << u"„sicherung.db“ ließ sich nicht schreiben: Der Datenträger ist voll."_s;
        QTest::addRow("read-only disk")
            << u"read-only"_s << u"klein/sicherung.db"_s
            << u"„sicherung.db“ ließ sich nicht schreiben: Der Datenträger ist schreibgeschützt."_s;
    }
    void backup_failures_name_the_chosen_file_and_why() {
        QFETCH(QString, situation);
        QFETCH(QString, target);
        QFETCH(QString, message);
        const QString path = m_fixture.folder().file(target);
        const QString folder = QFileInfo(path).absolutePath();
        // Only the two disk rows need a file system of their own, so it is created on demand.
        // Being declared out here, it stays alive until the checks at the end of the test.
        std::optional<SmallDisk> disk;
        if (situation == u"folder"_s) {
            QVERIFY(QDir().mkpath(path));
        } else if (situation == u"blocked"_s) {
            write_file(m_fixture.folder().file(u"kein-ordner"_s), "x");
        } else {
            disk.emplace(folder, situation == u"full"_s ? SmallDisk::Kind::Full
                                                        : SmallDisk::Kind::ReadOnly);
            // Mounting may not be possible on every machine. The row is then skipped, because
            // without the special disk the backup would succeed and the expected message could
            // never appear.
            if (!disk->mounted()) {
                QSKIP("no small disk of its own can be mounted here");
            }
        }

        // Stays empty if backup_to() does not throw, so a backup that unexpectedly succeeds fails
        // the comparison below, just as a wrong message does.
        QString shown;
        try {
            m_fixture.store().backup_to(path);
        } catch (const FileError& error) {
            shown = error.message();
        }
        QCOMPARE(shown, QString(message).replace(u"{folder}"_s, m_fixture.folder().path()));
        if (situation == u"folder"_s) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QVERIFY(!QFileInfo::exists(path));
        }
        // Nothing is left behind, not even the hidden copy under construction.
        if (disk) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        }
    }
};

// The tests need an application object but no windows, so the variant without a GUI is enough. The
// .moc file included after it holds the code generated for the Q_OBJECT class, which is needed
// here because the class is defined in a source file.
QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
