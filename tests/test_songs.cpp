// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QFile>
#include <QtTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the song store against real database files: listing order, aggregates, categories,
// refusals, deletion, progress and change stamps. Each test creates its own store in a temporary
// folder, so tests share no rows. Songs go in through the store, while some helpers open a second
// connection to the same file to write rows the store would not write or to read columns without
// going through it. Tests of refused or failed calls read the store again afterwards to show that
// nothing was half done.
SongFields piece(const QString& title, const QString& category = NO_CATEGORY,
                 std::optional<qint64> parent_id = std::nullopt) {
    // Status and both tempos are fixed, so a test states just what it varies: title, category and
    // parent.
    return {.title = title,
            .status = u"Lerne ich"_s,
            .current_bpm = 90,
            .target_bpm = 150,
            .notes = QString(),
            .parent_id = parent_id,
            .category = category};
}

// Keeps the order given by the store, so comparing titles also checks sorting.
QStringList titles(const QList<Song>& songs) {
    QStringList result;
    for (const Song& song : songs) {
        result.append(song.title);
    }
    return result;
}

// Writes rows the store's own attachment operations would write, without depending on them.
void insert_attachment(const QString& database, qint64 song_id, const QString& source_path = {}) {
    sqlite::Connection connection =
        sqlite::Connection::open(database, sqlite::Connection::Mode::ReadWrite);
    sqlite::Statement insert = connection.prepare(
        "INSERT INTO attachments (song_id, filename, added_at, content, source_path) "
        "VALUES (?1, 'datei', '2026-07-01T10:00:00', ?2, ?3)");
    // Without a path the row carries its own three bytes of content; with a path it carries the
    // path and no content. These are the two forms of attachment that the deletion test needs.
    if (source_path.isEmpty()) {
        insert.bind_all(song_id, QByteArray("abc"), source_path).run();
    } else {
        insert.bind_all(song_id, std::nullopt, source_path).run();
    }
}

// The statement must name its result column "n", since the value is read by that name, and it has
// to be stepped once before a value can be read.
qint64 count_rows(const QString& database, const char* sql) {
    sqlite::Connection connection =
        sqlite::Connection::open(database, sqlite::Connection::Mode::ReadWrite);
    sqlite::Statement statement = connection.prepare(sql);
    statement.step();
    return statement.integer("n");
}

// Puts the stamp of all songs far in the past, so that a later update shows as a difference
// without waiting for the clock to move on.
void set_old_stamps(const QString& database) {
    sqlite::Connection connection =
        sqlite::Connection::open(database, sqlite::Connection::Mode::ReadWrite);
    connection.execute("UPDATE songs SET updated_at = '2000-01-01T00:00:00Z'");
}

// Gives "title stamp" for each song in order of id, so index 0 is the song added first, wherever
// its title would sort.
QStringList stamps(const QString& database) {
    sqlite::Connection connection =
        sqlite::Connection::open(database, sqlite::Connection::Mode::ReadWrite);
    sqlite::Statement statement =
        connection.prepare("SELECT title, updated_at FROM songs ORDER BY id");
    QStringList result;
    while (statement.step()) {
        result.append(statement.text("title") + u' ' + statement.text("updated_at"));
    }
    return result;
}

} // namespace

class TestSongs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    // Songs are added in a deliberately mixed order, so the expected list can come from sorting
    // alone and not from the order of insertion.
    void list_songs_in_library_order() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 polka_one = store.add_song(piece(u"Polka"_s));
        store.add_song(piece(u"alpenrose"_s));
        const qint64 zither = store.add_song(piece(u"Zither"_s));
        const qint64 bergfex = store.add_song(piece(u"Bergfex"_s));
        // The lower-case title is added first but is expected last. Case is ignored for plain
        // letters, as "alpenrose" before "Bergfex" shows, while titles starting with an umlaut
        // come after "Zither", the capital one first.
        store.add_song(piece(u"ärger"_s));
        store.add_song(piece(u"Ärger"_s));
        const qint64 polka_two = store.add_song(piece(u"Polka"_s));
        store.add_song(piece(u"Zweiter"_s, NO_CATEGORY, polka_two));
        store.add_song(piece(u"Teil B"_s, NO_CATEGORY, bergfex));
        store.add_song(piece(u"Teil A"_s, NO_CATEGORY, bergfex));
        // "Aaa" would be first among all titles, but a part is sorted within its piece and so
        // stays below "Zither".
        store.add_song(piece(u"Aaa"_s, NO_CATEGORY, zither));
        // Two pieces share the title "Polka". Each part has to stand below its own piece, which
        // fails if parts are grouped by the title of the piece instead of its id.
        store.add_song(piece(u"Erster"_s, NO_CATEGORY, polka_one));

        const QList<Song> songs = store.list_songs();
        QCOMPARE(titles(songs), (QStringList{u"alpenrose"_s, u"Bergfex"_s, u"Teil A"_s, u"Teil B"_s,
                                             u"Polka"_s, u"Erster"_s, u"Polka"_s, u"Zweiter"_s,
                                             u"Zither"_s, u"Aaa"_s, u"Ärger"_s, u"ärger"_s}));
        // Equal titles are ordered by id, so the "Polka" added first comes first.
        QCOMPARE(songs[4].id, polka_one);
        QCOMPARE(songs[6].id, polka_two);
        QCOMPARE(songs[5].parent_id, polka_one);
        QVERIFY(songs[5].is_part());
        QVERIFY(!songs[4].uid.isEmpty());

        QCOMPARE(titles(store.list_parts(bergfex)), (QStringList{u"Teil A"_s, u"Teil B"_s}));
        QCOMPARE(store.song(zither)->title, u"Zither"_s);
        // An unknown id gives an empty optional and does not throw.
        QCOMPARE(store.song(9999), std::nullopt);
    }

    void aggregates_count_only_the_row_itself() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        const qint64 piece_id = store.add_song(piece(u"Zither"_s));
        const qint64 part_id = store.add_song(piece(u"Teil A"_s, NO_CATEGORY, piece_id));
        store.add_practice_session({.song_id = piece_id,
                                    .practiced_at = {QDate(2026, 7, 1), QTime(9, 0)},
                                    .duration_minutes = 10});
        // The later of the two sessions is added first. The expected last practice is 5 July, so
        // it must be the greatest date and not the row written last.
        store.add_practice_session({.song_id = part_id,
                                    .practiced_at = {QDate(2026, 7, 5), QTime(9, 0)},
                                    .duration_minutes = 10});
        store.add_practice_session({.song_id = part_id,
                                    .practiced_at = {QDate(2026, 7, 3), QTime(9, 0)},
                                    .duration_minutes = 10});
        insert_attachment(path, piece_id);
        insert_attachment(path, piece_id);
        insert_attachment(path, part_id);

        const Song whole = *store.song(piece_id);
        // The piece has one session and two attachments. Joining both tables in one query without
        // care would yield 1 x 2 = 2 rows and count two sessions; the expected 1 rules that out,
        // and also rules out adding the two sessions of the part.
        QCOMPARE(whole.practice_count, 1);
        QCOMPARE(whole.attachment_count, 2);
        QCOMPARE(whole.last_practiced_at, (LocalDateTime{QDate(2026, 7, 1), QTime(9, 0)}));
        const Song part = store.list_parts(piece_id).value(0);
        QCOMPARE(part.practice_count, 2);
        QCOMPARE(part.attachment_count, 1);
        QCOMPARE(part.last_practiced_at, (LocalDateTime{QDate(2026, 7, 5), QTime(9, 0)}));
        // The same figures have to come from the list query, not just from the lookup of a single
        // song. The piece is at index 0 because it precedes its part.
        const Song fresh = store.list_songs().value(0);
        QCOMPARE(fresh.id, piece_id);
        QCOMPARE(fresh.practice_count, 1);
    }

    void parts_follow_their_piece_category() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 piece_id = store.add_song(piece(u"Zither"_s, u"Walzer"_s));
        // The category passed for a part is ignored: "Marsch" goes in and the "Walzer" of the
        // piece is stored.
        const qint64 part_id = store.add_song(piece(u"Teil A"_s, u"Marsch"_s, piece_id));
        QCOMPARE(store.song(part_id)->category, u"Walzer"_s);

        // The new category is stored without its outer blanks, and the change reaches the part in
        // the same call.
        store.update_song(piece_id, piece(u"Zither"_s, u" Polka "_s));
        QCOMPARE(store.song(piece_id)->category, u"Polka"_s);
        QCOMPARE(store.song(part_id)->category, u"Polka"_s);
        QCOMPARE(titles(store.songs_by_category(u"Polka"_s)),
                 (QStringList{u"Zither"_s, u"Teil A"_s}));
        QCOMPARE(store.songs_by_category(u"Walzer"_s).size(), 0);

        // A part turned back into a piece keeps the category passed.
        store.update_song(part_id, piece(u"Teil A"_s, u"Marsch"_s));
        QCOMPARE(store.song(part_id)->parent_id, std::nullopt);
        QCOMPARE(store.song(part_id)->category, u"Marsch"_s);
        // And made a part again, it takes its piece's category whatever was passed.
        store.update_song(part_id, piece(u"Teil A"_s, u"Marsch"_s, piece_id));
        QCOMPARE(store.song(part_id)->category, u"Polka"_s);
    }

    void update_song_refusals_data() {
        QTest::addColumn<bool>("own_part");
        QTest::addColumn<QString>("message");
        QTest::addRow("own part") << true << u"Ein Stück kann nicht sein eigener Teil sein."_s;
        QTest::addRow("piece with parts")
            << false << u"Ein Stück mit eigenen Teilen kann nicht selbst Teil werden."_s;
    }

    void update_song_refusals() {
        QFETCH(bool, own_part);
        QFETCH(QString, message);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 other = store.add_song(piece(u"Andere"_s));
        const qint64 piece_id = store.add_song(piece(u"Zither"_s, u"Walzer"_s));
        // The piece has a part in both rows, so in the "own part" row both refusals would apply.
        // The expected message shows that being its own parent is checked first.
        store.add_song(piece(u"Teil A"_s, NO_CATEGORY, piece_id));
        const QList<Song> before = store.list_songs();
        try {
            store.update_song(piece_id,
                              piece(u"Geändert"_s, u"Polka"_s, own_part ? piece_id : other));
            // Reached when the update was accepted. Without this line a missing refusal would pass
            // unnoticed.
            QFAIL("refusal expected");
        } catch (const InvalidArgument& error) {
            QCOMPARE(error.message(), message);
        }
        // The refused call also carried a new title and a new category. Neither may have been
        // stored.
        const QList<Song> after = store.list_songs();
        QCOMPARE(titles(after), titles(before));
        QCOMPARE(store.song(piece_id)->category, u"Walzer"_s);
    }

    void unknown_parent_is_refused_by_the_engine() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 piece_id = store.add_song(piece(u"Zither"_s));
        // No song has the id 4711. Unlike the refusals above, this surfaces as a DatabaseError and
        // not as an InvalidArgument with a message of its own.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 store.add_song(piece(u"Waise"_s, NO_CATEGORY, 4711)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 store.update_song(piece_id, piece(u"X"_s, NO_CATEGORY, 4711)));
        // Shows that the refused song was not added and that the refused update did not rename
        // "Zither" to "X".
        QCOMPARE(titles(store.list_songs()), QStringList{u"Zither"_s});
    }

    void delete_song_takes_everything_along() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        const qint64 keep = store.add_song(piece(u"Bleibt"_s));
        const qint64 piece_id = store.add_song(piece(u"Zither"_s));
        const qint64 part_a = store.add_song(piece(u"Teil A"_s, NO_CATEGORY, piece_id));
        const qint64 part_b = store.add_song(piece(u"Teil B"_s, NO_CATEGORY, piece_id));
        const QString linked = folder.file(u"video.mp4"_s);
        {
            QFile file(linked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("video");
        }
        // Each of the four songs gets one session and one attachment, and part B one linked
        // attachment more: four sessions and five attachments. Deleting the piece with its two
        // parts must leave one of each, those of "Bleibt".
        for (const qint64 id : {keep, piece_id, part_a, part_b}) {
            store.add_practice_session({.song_id = id,
                                        .practiced_at = {QDate(2026, 7, 1), QTime(9, 0)},
                                        .duration_minutes = 10});
            insert_attachment(path, id);
        }
        insert_attachment(path, part_b, linked);

        store.delete_song(piece_id);
        QCOMPARE(titles(store.list_songs()), QStringList{u"Bleibt"_s});
        QCOMPARE(count_rows(path, "SELECT count(*) AS n FROM practice_sessions"), 1);
        QCOMPARE(count_rows(path, "SELECT count(*) AS n FROM attachments"), 1);
        // The database row of a linked attachment goes, but the file it points to belongs to the
        // user and stays on disk.
        QVERIFY(QFile::exists(linked));

        // A part alone goes without its piece.
        const qint64 piece_two = store.add_song(piece(u"Zwei"_s));
        const qint64 part_two = store.add_song(piece(u"Teil"_s, NO_CATEGORY, piece_two));
        store.delete_song(part_two);
        QCOMPARE(titles(store.list_songs()), (QStringList{u"Bleibt"_s, u"Zwei"_s}));
        // Deleting an id that does not exist is no error; an exception here would fail the test.
        store.delete_song(4711);
    }

    void failed_delete_rolls_everything_back() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        const qint64 piece_id = store.add_song(piece(u"Zither"_s));
        const qint64 part = store.add_song(piece(u"Teil A"_s, NO_CATEGORY, piece_id));
        store.add_practice_session({.song_id = part,
                                    .practiced_at = {QDate(2026, 7, 1), QTime(9, 0)},
                                    .duration_minutes = 10});
        {
            // Refuses only the last step, after the part and its session are already gone.
            sqlite::Connection connection =
                sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
            // A trigger is stored in the database file, so it also applies to the connection of
            // the store, although it is created through another one. The text given to RAISE
            // arrives as the message of the error.
            connection.execute("CREATE TRIGGER refuse BEFORE DELETE ON songs "
                               "WHEN old.title = 'Zither' BEGIN SELECT RAISE(ABORT, 'nein'); END");
        }
        try {
            store.delete_song(piece_id);
            QFAIL("engine error expected");
        } catch (const DatabaseError& error) {
            QCOMPARE(error.message(), u"nein"_s);
        }
        QCOMPARE(titles(store.list_songs()), (QStringList{u"Zither"_s, u"Teil A"_s}));
        // The session count shows that the rollback brought back the practice session too, not
        // just the songs.
        QCOMPARE(store.song(part)->practice_count, 1);
    }

    void category_counts() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        QList<std::pair<QString, int>> expected;
        for (const QString& category : SONG_CATEGORIES) {
            expected.append({category, 0});
        }
        expected.append({NO_CATEGORY, 0});
        // Categories without songs are listed with 0, in the order of SONG_CATEGORIES, with the
        // songs that have no category at the end.
        QCOMPARE(store.category_counts(), expected);

        const qint64 piece_id = store.add_song(piece(u"Zither"_s, u"Marsch"_s));
        store.add_song(piece(u"Teil"_s, NO_CATEGORY, piece_id));
        store.add_song(piece(u"Ohne"_s));
        const qint64 foreign_b = store.add_song(piece(u"B"_s));
        const qint64 foreign_a = store.add_song(piece(u"A"_s));
        {
            // Categories outside the list come only from files written elsewhere.
            sqlite::Connection connection =
                sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
            // Written past the store, with the song chosen by its id. Both songs had no category
            // until now, so they also leave that count.
            connection.prepare("UPDATE songs SET category = 'Jodler' WHERE id = ?1")
                .bind(1, foreign_b)
                .run();
            connection.prepare("UPDATE songs SET category = 'Tango' WHERE id = ?1")
                .bind(1, foreign_a)
                .run();
        }
        // Entry 4 is "Marsch". It counts the piece and its part, which took over the category, so
        // 2. Entry 7 is the group without a category, where "Ohne" alone is left.
        expected[4].second = 2;
        expected[7].second = 1;
        // Unlisted categories come after the fixed ones in the library order of their songs:
        // "Tango" belongs to title A and "Jodler" to title B, although B was added first and
        // "Jodler" is earlier in the alphabet.
        expected.append({u"Tango"_s, 1});
        expected.append({u"Jodler"_s, 1});
        QCOMPARE(store.category_counts(), expected);
    }

    void progress_and_tempo_updates() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = store.add_song(piece(u"Zither"_s));
        store.add_practice_session({.song_id = id,
                                    .practiced_at = {QDate(2026, 7, 1), QTime(9, 0)},
                                    .practiced_bpm = 90,
                                    .melody = true,
                                    .error_free = true});
        // Adding a session also sets the progress of the song. Melody is the first entry of the
        // array and error-free the last.
        QCOMPARE(store.song(id)->progress(),
                 (std::array<bool, 5>{true, false, false, false, true}));
        // Progress is replaced as a whole, not merged: melody and error-free, set by the session,
        // are off again because they are not named here.
        store.update_song_progress(id, {.bass = true, .memorized = true});
        QCOMPARE(store.song(id)->progress(),
                 (std::array<bool, 5>{false, true, false, true, false}));
        store.update_song_tempo(id, 112);
        QCOMPARE(store.song(id)->current_bpm, 112);
        // Both updates accept an unknown id without throwing.
        store.update_song_tempo(4711, 100);
        store.update_song_progress(4711, {});
    }

    void updates_set_the_change_stamp() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        const qint64 id = store.add_song(piece(u"Zither"_s));
        const qint64 part = store.add_song(piece(u"Teil"_s, NO_CATEGORY, id));
        // Has to match the text built by stamps(), a title, a blank and the stamp, because whole
        // strings are compared below.
        const QStringList old = {u"Zither 2000-01-01T00:00:00Z"_s, u"Teil 2000-01-01T00:00:00Z"_s};

        set_old_stamps(path);
        QCOMPARE(stamps(path), old);
        store.update_song(id, piece(u"Zither"_s));
        // Updating the piece must renew the stamp of its part as well, since all rows are checked
        // and not just the first.
        for (const QString& stamp : stamps(path)) {
            QVERIFY2(!stamp.endsWith(u"2000-01-01T00:00:00Z"_s), qPrintable(stamp));
        }
        // Backdated again before each operation, so that a new stamp can come from that operation
        // alone.
        set_old_stamps(path);
        store.update_song_progress(part, {});
        // Progress and tempo touch a single row: the first call renews the part and leaves the
        // piece, the second does the reverse.
        QCOMPARE(stamps(path)[0], old[0]);
        QVERIFY(stamps(path)[1] != old[1]);
        set_old_stamps(path);
        store.update_song_tempo(id, 100);
        QVERIFY(stamps(path)[0] != old[0]);
        QCOMPARE(stamps(path)[1], old[1]);
    }
};

// The store needs no window system, so the tests run with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestSongs)
#include "test_songs.moc"
