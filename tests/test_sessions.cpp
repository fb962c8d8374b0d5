// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QtTest>
#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// The default of 19:30:00 lets a test that cares only about the day leave the time out. The value
// is a bare date and time without a zone.
LocalDateTime at(int year, int month, int day, int hour = 19, int minute = 30, int second = 0) {
    return {QDate(year, month, day), QTime(hour, minute, second)};
}

// Adds a piece through the store and returns its id. The starting tempo of 100 differs from the
// tempos most sessions use, so a tempo taken from a session shows up at once.
qint64 new_piece(SongRepository& store, const QString& title, int bpm = 100) {
    return store.add_song(
        {.title = title, .status = u"Lerne ich"_s, .current_bpm = bpm, .target_bpm = 150});
}

// Builds the fields of a session but sets no stage such as error_free or melody. A test that needs
// one sets it on the returned value before handing it to the store.
SessionFields session(qint64 song_id, const LocalDateTime& when, int bpm, int minutes = 15) {
    return {.song_id = song_id,
            .practiced_at = when,
            .duration_minutes = minutes,
            .practiced_bpm = bpm,
            .notes = u"Notiz"_s};
}

// Reads the times as the raw text in the file, over a connection of its own, so that a check
// doesn't depend on how the store parses them. The rows come in id order, not in time order.
QStringList stored_times(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite);
    sqlite::Statement statement =
        connection.prepare("SELECT practiced_at FROM practice_sessions ORDER BY id");
    QStringList result;
    while (statement.step()) {
        result.append(statement.text("practiced_at"));
    }
    return result;
}

} // namespace

// Each test makes its own temporary folder and a store on the database in it, so no test sees
// another's rows. The folder is declared before the store, so the store is destroyed first and the
// folder goes after it. A slot ending in _data fills the table for the test of the same name,
// which then runs once per row.
class TestSessions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the settings and the time zone are in
    // place before any store is opened.
    void initTestCase() {
        testing::use_private_settings();
        // A zone with a daylight-saving gap, to show that no time passes through it.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take over the TZ value just set; changing the environment alone need
        // not reach its local time functions.
        tzset();
    }

    // The tempo of a piece comes from the session with the latest time, not from the one entered
    // last. Adding, changing and deleting a session each lead to a new look at which one that is.
    void tempo_follows_the_newest_session() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s, 100);
        store.add_practice_session(session(id, at(2026, 7, 8), 96));
        QCOMPARE(store.song(id)->current_bpm, 96);
        // Entered later but dated a week earlier than the 96, so the tempo has to stay.
        store.add_practice_session(session(id, at(2026, 7, 1), 80));
        QCOMPARE(store.song(id)->current_bpm, 96);
        const qint64 newest = store.add_practice_session(session(id, at(2026, 7, 9), 104));
        QCOMPARE(store.song(id)->current_bpm, 104);
        // With the 104 of 9 July gone, 8 July is the newest again and the tempo falls back to 96.
        store.delete_practice_session(newest);
        QCOMPARE(store.song(id)->current_bpm, 96);

        // A tempo set by hand holds only until the next change of a session.
        store.update_song_tempo(id, 120);
        QCOMPARE(store.song(id)->current_bpm, 120);
        // The list runs newest first, so its last entry is the one of 1 July with 80.
        const qint64 older = store.list_song_sessions(id).last().id;
        // The changed entry is still not the newest, yet the change replaces the 120 set by hand
        // with the 96 of 8 July, not with the 82 written here.
        store.update_practice_session(older, session(id, at(2026, 7, 2), 82));
        QCOMPARE(store.song(id)->current_bpm, 96);

        // Equal times: the higher id wins.
        store.add_practice_session(session(id, at(2026, 7, 10), 70));
        store.add_practice_session(session(id, at(2026, 7, 10), 72));
        QCOMPARE(store.song(id)->current_bpm, 72);
    }

    // With no session left there is nothing to take a tempo from, so the piece keeps the one it
    // has. The count and the last time do go back to zero and to no value.
    void deleting_the_last_session_keeps_the_tempo() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s, 100);
        const qint64 only = store.add_practice_session(session(id, at(2026, 7, 8), 96));
        // Set apart from both the starting 100 and the session's 96, so the check below can tell
        // which of the three survived.
        store.update_song_tempo(id, 110);
        store.delete_practice_session(only);
        const Song song = *store.song(id);
        QCOMPARE(song.current_bpm, 110);
        QCOMPARE(song.last_practiced_at, std::nullopt);
        QCOMPARE(song.practice_count, 0);
        // The id is already gone; deleting it again must pass without an exception.
        store.delete_practice_session(only);
    }

    // A session can switch a stage of its piece on but never off. Neither clearing the mark in the
    // entry nor deleting the entry takes a stage back.
    void stages_only_rise_through_sessions() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s);
        SessionFields fields = session(id, at(2026, 7, 8), 96);
        fields.error_free = true;
        fields.melody = true;
        const qint64 entry = store.add_practice_session(fields);
        // The same entry now carries only bass. The piece must show three stages afterwards:
        // error_free and melody from the first version and bass from the second.
        fields.error_free = false;
        fields.melody = false;
        fields.bass = true;
        store.update_practice_session(entry, fields);
        QCOMPARE(store.song(id)->progress(), (std::array<bool, 5>{true, true, false, false, true}));
        // The entry that raised the stages disappears, and the progress must read the same as
        // before.
        store.delete_practice_session(entry);
        QCOMPARE(store.song(id)->progress(), (std::array<bool, 5>{true, true, false, false, true}));
        QCOMPARE(store.list_song_sessions(id).size(), 0);
    }

    // Changing song_id in an update moves the entry. The old piece has to fall back to its
    // remaining session and the new one has to take the entry in, so both need their tempo worked
    // out again.
    void moving_a_session_updates_both_pieces() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 a = new_piece(store, u"A"_s, 100);
        const qint64 b = new_piece(store, u"B"_s, 100);
        store.add_practice_session(session(a, at(2026, 7, 1), 80));
        store.add_practice_session(session(b, at(2026, 7, 2), 85));
        SessionFields moved = session(a, at(2026, 7, 5), 90);
        const qint64 entry = store.add_practice_session(moved);
        QCOMPARE(store.song(a)->current_bpm, 90);

        // The entry of 5 July leaves a, whose newest is then 1 July with 80, and becomes the
        // newest of b, ahead of 2 July with 85.
        moved.song_id = b;
        // Set only in the moved version, so the stage must reach b and leave a untouched.
        moved.memorized = true;
        store.update_practice_session(entry, moved);
        const Song song_a = *store.song(a);
        const Song song_b = *store.song(b);
        QCOMPARE(song_a.current_bpm, 80);
        QVERIFY(!song_a.memorized);
        QCOMPARE(song_b.current_bpm, 90);
        QVERIFY(song_b.memorized);
        QCOMPARE(song_b.practice_count, 2);
    }

    // A part is a song with a parent_id. Its sessions count for the part alone: they change
    // neither the tempo nor the stages of the piece above it, and the piece's list leaves them
    // out.
    void parts_keep_their_own_sessions() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 piece_id = new_piece(store, u"Zither"_s, 100);
        const qint64 part = store.add_song(
            {.title = u"Teil A"_s, .current_bpm = 60, .target_bpm = 90, .parent_id = piece_id});
        // This is the later of the two sessions. Were parts counted with their piece, the piece
        // would show 70 instead of its own 95.
        SessionFields fields = session(part, at(2026, 7, 8), 70);
        fields.error_free = true;
        store.add_practice_session(fields);
        store.add_practice_session(session(piece_id, at(2026, 7, 1), 95));
        QCOMPARE(store.song(piece_id)->current_bpm, 95);
        QVERIFY(!store.song(piece_id)->error_free);
        QCOMPARE(store.song(part)->current_bpm, 70);
        QCOMPARE(store.list_song_sessions(piece_id).size(), 1);
        QCOMPARE(store.list_song_sessions(part).size(), 1);

        // Every way of reading an entry names a part with its piece, a piece alone.
        const QList<PracticeSession> read[] = {
            store.list_practice_sessions(),
            store.list_practice_sessions_between(QDate(2026, 7, 1), QDate(2026, 7, 9)),
            {*store.newest_practice_session(), store.list_song_sessions(piece_id).first()},
            {store.practice_overview().recent_sessions.value(part).first(),
             *store.practice_session(store.list_song_sessions(piece_id).first().id)},
        };
        // Each list holds one entry of the part and one of the piece, read by a different route.
        // The third begins with the newest entry, which is the part's of 8 July.
        for (const QList<PracticeSession>& sessions : read) {
            QCOMPARE(sessions.size(), 2);
            for (const PracticeSession& entry : sessions) {
                QCOMPARE(entry.full_title(),
                         entry.song_id == part ? u"Zither – Teil A"_s : u"Zither"_s);
            }
        }
    }

    // Sessions come newest first, and with equal times the higher id comes first. The title in an
    // entry is the song's present one, not the one it had when the session was entered.
    void listing_order_and_titles() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 a = new_piece(store, u"Zither"_s);
        const qint64 b = new_piece(store, u"Bergfex"_s);
        const qint64 first = store.add_practice_session(session(a, at(2026, 7, 1), 80));
        const qint64 second = store.add_practice_session(session(b, at(2026, 7, 3), 80));
        // Same time as the second entry but for another piece, so only the id decides that this
        // one leads.
        const qint64 third = store.add_practice_session(session(a, at(2026, 7, 3), 80));
        // Renamed after its session was stored; the listing below must already show the new title.
        store.update_song(b, {.title = u"Bergfex neu"_s, .current_bpm = 80, .target_bpm = 90});

        const QList<PracticeSession> sessions = store.list_practice_sessions();
        QCOMPARE(sessions.size(), 3);
        QCOMPARE(sessions[0].id, third);
        QCOMPARE(sessions[1].id, second);
        QCOMPARE(sessions[2].id, first);
        QCOMPARE(sessions[1].song_title, u"Bergfex neu"_s);
        QCOMPARE(sessions[0].song_title, u"Zither"_s);
        QCOMPARE(sessions[0].notes, u"Notiz"_s);
        QCOMPARE(sessions[0].duration_minutes, 15);
        // The helper session() sets no uid, so a filled one has to come from the store.
        QVERIFY(!sessions[0].uid.isEmpty());
        QCOMPARE(store.list_song_sessions(a).size(), 2);
        QCOMPARE(store.list_song_sessions(a)[0].id, third);
    }

    // The values are SQL literals with their quotes, because the test puts them into the statement
    // as they stand. That allows an expression such as the CAST in the last row.
    void the_whole_diary_comes_in_the_engines_order_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addRow("as the program writes")
            << QStringList{u"'2026-07-01T19:30'"_s, u"'2026-07-03T08:00'"_s,
                           u"'2026-07-01T19:30'"_s, u"'2025-12-31T23:59'"_s};
        // As text, a space sorts before a T. So '2026-07-01 19:30' counts as older than
        // '2026-07-01T08:00', although its clock time is later; sorting by parsed times would give
        // a different order.
        QTest::addRow("older text forms")
            << QStringList{u"'2026-07-01 19:30'"_s, u"'2026-07-01T08:00:30'"_s,
                           u"'2026-07-01T08:00'"_s, u"'2026-07-01 08:00:00.5'"_s};
        // SQLite ranks a blob above any text. Newest first, the blob of 2 July therefore comes
        // ahead of the text of 3 July.
        QTest::addRow("a blob among the times")
            << QStringList{u"'2026-07-01T19:30'"_s, u"CAST('2026-07-02T10:00' AS BLOB)"_s,
                           u"'2026-07-03T08:00'"_s};
    }

    // The whole diary is sorted by the program; it must come in the order the engine gives for
    // newest first, whatever the file holds.
    void the_whole_diary_comes_in_the_engines_order() {
        QFETCH(QStringList, stored);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 piece = new_piece(store, u"Zither"_s);
        // The rows go in over a second connection, since the store takes a LocalDateTime and cuts
        // it to the minute, and so could not write these forms.
        sqlite::Connection connection =
            sqlite::Connection::open(folder.database_path(), sqlite::Connection::Mode::ReadWrite);
        // The time is pasted into the SQL through %1, while the song id is bound to ?1. Bound as a
        // value, the literal would be stored with its quotes and the CAST would never be carried
        // out.
        for (const QString& value : stored) {
            connection
                .prepare(u"INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, "
                         u"practiced_bpm, notes) VALUES (?1, %1, 10, 80, '')"_s.arg(value)
                             .toStdString())
                .bind(1, piece)
                .run();
        }
        // The expected order is asked of the engine itself instead of being written down, so the
        // test holds for whatever forms a row brings.
        QList<qint64> expected;
        sqlite::Statement sorted = connection.prepare(
            "SELECT id FROM practice_sessions ORDER BY practiced_at DESC, id DESC");
        while (sorted.step()) {
            expected.append(sorted.integer(0));
        }
        QList<qint64> listed;
        for (const PracticeSession& entry : store.list_practice_sessions()) {
            listed.append(entry.id);
        }
        QCOMPARE(listed, expected);
    }

    // What the diary reads of a period, and the single entries the dialogs read.
    void periods_days_and_single_sessions() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 a = new_piece(store, u"Zither"_s);
        const qint64 b = new_piece(store, u"Bergfex"_s);
        // An empty diary gives an empty list and no value, not an error.
        QCOMPARE(store.practice_days(), QList<QDate>());
        QCOMPARE(store.newest_practice_session(), std::nullopt);

        // One minute before the next entry but in another day and month, which tests the lower
        // edge of a period.
        const qint64 june = store.add_practice_session(session(a, at(2026, 6, 30, 23, 59), 80));
        const qint64 early = store.add_practice_session(session(b, at(2026, 7, 1, 0, 0), 80));
        const qint64 late = store.add_practice_session(session(a, at(2026, 7, 1, 18, 0), 80));
        const qint64 later = store.add_practice_session(session(b, at(2026, 7, 2, 7, 0), 80));
        // The same moment twice: the higher id is the newer.
        const qint64 same = store.add_practice_session(session(a, at(2026, 7, 2, 7, 0), 80));

        // Five sessions fall on three days. Each day is named once, newest first.
        QCOMPARE(store.practice_days(),
                 (QList<QDate>{QDate(2026, 7, 2), QDate(2026, 7, 1), QDate(2026, 6, 30)}));
        // Reduces a list to its ids, so that the comparisons below show order and membership at a
        // glance.
        const auto ids = [](const QList<PracticeSession>& sessions) {
            QList<qint64> result;
            for (const PracticeSession& session : sessions) {
                result.append(session.id);
            }
            return result;
        };
        // Both ends of a period belong to it. From 1 July to 1 July takes in 00:00 and 18:00 of
        // that day and leaves out 23:59 of the evening before.
        QCOMPARE(ids(store.list_practice_sessions_between(QDate(2026, 7, 1), QDate(2026, 7, 1))),
                 (QList<qint64>{late, early}));
        QCOMPARE(ids(store.list_practice_sessions_between(QDate(2026, 6, 1), QDate(2026, 7, 1))),
                 (QList<qint64>{late, early, june}));
        // The whole diary runs same, later, late, early, june. The first four are the two days
        // asked for, and the period must give them in the same order and with the same content.
        QCOMPARE(store.list_practice_sessions_between(QDate(2026, 7, 1), QDate(2026, 7, 2)),
                 store.list_practice_sessions().mid(0, 4));

        QCOMPARE(store.newest_practice_session()->id, same);
        QCOMPARE(store.practice_session(later), store.list_practice_sessions().at(1));
        // The last id given out plus one belongs to no session, so the answer is no value.
        QCOMPARE(store.practice_session(same + 1), std::nullopt);
    }

    // The flags run from oldest to newest; expected is how many entries come back. For true,
    // false, true, true the walk starts at the newest, passes two error-free entries and ends with
    // the one that has errors, which makes three. Without any errors, all entries come.
    void recent_sessions_by_song_data() {
        QTest::addColumn<QList<bool>>("error_free_oldest_first");
        QTest::addColumn<int>("expected");
        QTest::addRow("newest has errors") << QList<bool>{true, true, false} << 1;
        QTest::addRow("run of two") << QList<bool>{true, false, true, true} << 3;
        QTest::addRow("all error-free") << QList<bool>{true, true, true} << 3;
        QTest::addRow("one") << QList<bool>{false} << 1;
    }

    // The newest entries down to the newest with errors: the same advice as the whole diary.
    void recent_sessions_by_song() {
        QFETCH(QList<bool>, error_free_oldest_first);
        QFETCH(int, expected);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 piece = new_piece(store, u"Zither"_s);
        const qint64 other = new_piece(store, u"Bergfex"_s);
        // Never practised, so it must not appear in the result at all; the size of 2 below counts
        // only the other two pieces.
        new_piece(store, u"Nie geübt"_s);
        // Entered out of order, so that storage order is not time order.
        for (qsizetype i = error_free_oldest_first.size() - 1; i >= 0; --i) {
            // The position in the list becomes the day, so the first flag belongs to 1 July. As
            // the loop runs backwards, the newest session is stored first and gets the lowest id.
            SessionFields fields = session(piece, at(2026, 7, 1 + int(i)), 80);
            fields.error_free = error_free_oldest_first.at(i);
            store.add_practice_session(fields);
            // The other piece gets sessions without the error-free mark, mixed in between. Its run
            // ends at the newest entry, whatever the row under test holds.
            store.add_practice_session(session(other, at(2026, 6, 1 + int(i)), 80));
        }

        const QHash<qint64, QList<PracticeSession>> recent = store.recent_sessions_by_song();
        QCOMPARE(recent.size(), 2);
        // Compares whole entries, not only their number: the run must equal the first rows of the
        // piece's own list, newest first.
        QCOMPARE(recent.value(piece), store.list_song_sessions(piece).mid(0, expected));
        QCOMPARE(recent.value(other), store.list_song_sessions(other).mid(0, 1));

        // The practice page's single pass gives the same rows and the same runs.
        const PracticeOverview overview = store.practice_overview();
        QCOMPARE(overview.songs, store.list_songs());
        QCOMPARE(overview.recent_sessions, recent);
    }

    // The numbers are positions in the list of twenty ids the test builds, from 0 to 19. Few, many
    // or none are picked, and the figures must not depend on how many.
    void a_part_of_the_library_reads_the_same_figures_data() {
        QTest::addColumn<QList<int>>("picked");
        QTest::addRow("one of twenty, through the index") << QList<int>{3};
        QTest::addRow("two of twenty, in one pass") << QList<int>{0, 7};
        QTest::addRow("most, in one pass") << QList<int>{0, 1, 2, 4, 5, 6, 17};
        QTest::addRow("none") << QList<int>{};
    }

    // A search or a category reads the practice figures of its rows only; they must be the
    // figures the whole library shows.
    void a_part_of_the_library_reads_the_same_figures() {
        QFETCH(QList<int>, picked);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        QList<qint64> ids;
        for (int i = 0; i < 20; ++i) {
            // The titles count down from 20 to 1 as the songs are entered, so the order of entry
            // and the numbers in the titles run against each other.
            ids.append(new_piece(store, u"Stück %1"_s.arg(20 - i)));
            // Row i gets i % 3 sessions: none for row 0, one for row 7, two for row 17. The second
            // of row 17 falls on 1 + 1 * 17, the 18th, so each day stays within July.
            for (int day = 0; day < i % 3; ++day) {
                store.add_practice_session(session(ids.last(), at(2026, 7, 1 + day * i), 80));
            }
        }
        QSet<qint64> wanted;
        for (int index : picked) {
            wanted.insert(ids.at(index));
        }
        // Keeps the picked songs in the order they came in. The list is taken by value, so the
        // caller's own stays whole and can be used again.
        const auto part = [&wanted](QList<Song> songs) {
            songs.removeIf([&](const Song& song) { return !wanted.contains(song.id); });
            return songs;
        };
        const QList<Song> rows = store.list_song_rows();
        // Filling in the figures for some rows must give what filtering the complete list gives,
        // order included. With nothing picked, both sides are empty.
        QCOMPARE(store.with_aggregates(part(rows)), part(store.list_songs()));

        // The plain rows differ from the full list in these two figures only. Blanking them must
        // therefore give exactly the rows, in the same order.
        QList<Song> bare = store.list_songs();
        for (Song& song : bare) {
            song.practice_count = 0;
            song.last_practiced_at.reset();
        }
        QCOMPARE(rows, bare);
    }

    // Ids in sequence, ids with wide gaps including one beyond 32 bits, and a negative one. A
    // lookup that used the id as a position or cut it to an int would fail here.
    void figures_follow_their_rows_whatever_the_ids_data() {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addRow("counted from one") << QList<qint64>{1, 2, 3};
        QTest::addRow("far apart") << QList<qint64>{7, 5'000'000'000, 123'456};
        QTest::addRow("below zero") << QList<qint64>{-4, 2, 9};
    }

    // The passes over the diary find each session's row by id; the ids a file holds are the
    // engine's to choose.
    void figures_follow_their_rows_whatever_the_ids() {
        QFETCH(QList<qint64>, ids);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const qint64 added = new_piece(store, u"Stück %1"_s.arg(i));
            // The store picks the id itself, so it is changed in the file afterwards. This has to
            // come before the sessions are added, because they are entered under the new id. The
            // connection is a temporary and is gone at the end of the statement.
            sqlite::Connection::open(folder.database_path(), sqlite::Connection::Mode::ReadWrite)
                .prepare("UPDATE songs SET id = ?1 WHERE id = ?2")
                .bind_all(ids.at(i), added)
                .run();
            // One session for the first row, two for the second …; the newest has errors.
            for (int day = 0; day <= i; ++day) {
                // Row i gets sessions on the days 1 to i + 1 of July. Only the last lacks the
                // error-free mark, so the recent run of each song is a single entry.
                SessionFields fields = session(ids.at(i), at(2026, 7, 1 + day), 80);
                fields.error_free = day < i;
                store.add_practice_session(fields);
            }
        }

        const QList<Song> songs = store.list_songs();
        QCOMPARE(songs.size(), ids.size());
        for (const Song& song : songs) {
            // The list need not come in the order of entry, so the position is looked up by id.
            // The third id, at position 2, must show three sessions and 3 July as the last.
            const qsizetype i = ids.indexOf(song.id);
            QCOMPARE(song.practice_count, int(i) + 1);
            QCOMPARE(song.last_practiced_at, at(2026, 7, 1 + int(i)));
        }
        const PracticeOverview overview = store.practice_overview();
        QCOMPARE(overview.songs, songs);
        QCOMPARE(overview.recent_sessions.size(), ids.size());
        for (const qint64 id : ids) {
            QCOMPARE(overview.recent_sessions.value(id), store.list_song_sessions(id).mid(0, 1));
        }
        QCOMPARE(store.with_aggregates(store.list_song_rows()), songs);
    }

    // In this zone the clocks go from 02:00 to 03:00 on 29 March 2026, so 02:30 does not exist
    // that day; on 25 October it comes twice. Both must be stored as given, without a shift or an
    // offset.
    void practice_times_are_cut_to_the_minute_and_kept_zone_less_data() {
        QTest::addColumn<LocalDateTime>("given");
        QTest::addColumn<QString>("stored");
        QTest::addRow("seconds cut, not rounded")
            << at(2026, 7, 9, 19, 30, 59) << u"2026-07-09T19:30"_s;
        QTest::addRow("daylight-saving gap") << at(2026, 3, 29, 2, 30) << u"2026-03-29T02:30"_s;
        QTest::addRow("doubled hour") << at(2026, 10, 25, 2, 30) << u"2026-10-25T02:30"_s;
    }

    void practice_times_are_cut_to_the_minute_and_kept_zone_less() {
        QFETCH(LocalDateTime, given);
        QFETCH(QString, stored);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s);
        store.add_practice_session(session(id, given, 90));
        // Looks at the text in the file first. A time shifted on writing and shifted back on
        // reading would pass the two checks that go through the store.
        QCOMPARE(stored_times(folder.database_path()), QStringList{stored});
        const LocalDateTime expected = given.to_minute();
        QCOMPARE(store.list_practice_sessions()[0].practiced_at, expected);
        QCOMPARE(store.song(id)->last_practiced_at, expected);
    }

    // An unknown song is refused with an exception, both when adding and when changing an entry.
    // An unknown session id is passed over quietly when changing or deleting.
    void unknown_ids_and_songs() {
        testing::TemporaryFolder folder;
        const QString path = folder.database_path();
        SongRepository store(path);
        const qint64 id = new_piece(store, u"Zither"_s, 100);
        const qint64 entry = store.add_practice_session(session(id, at(2026, 7, 1), 90));

        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 store.add_practice_session(session(4711, at(2026, 7, 2), 50)));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, store.update_practice_session(entry, session(4711, at(2026, 7, 2), 50)));
        // The song exists but the session doesn't. The call must neither throw nor create an
        // entry, or the list below would hold two and the tempo would be 60.
        store.update_practice_session(4711, session(id, at(2026, 7, 3), 60));
        store.delete_practice_session(4711);

        const QList<PracticeSession> sessions = store.list_practice_sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0].song_id, id);
        QCOMPARE(sessions[0].practiced_bpm, 90);
        QCOMPARE(store.song(id)->current_bpm, 90);
    }

    // Weeks begin on Monday. 8 July 2026 is a Wednesday, so its week starts on 6 July, and eleven
    // weeks earlier lies 20 April, the start of the first of twelve. Sessions outside that span
    // are left out, even later ones.
    void weekly_practice_minutes() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s);
        store.add_practice_session(session(id, at(2026, 4, 19, 23, 59), 90, 5)); // before
        store.add_practice_session(session(id, at(2026, 4, 20, 0, 0), 90, 7));   // first week
        store.add_practice_session(session(id, at(2026, 7, 5, 23, 30), 90, 20)); // Sunday
        store.add_practice_session(session(id, at(2026, 6, 29, 8, 0), 90, 10));  // Monday
        store.add_practice_session(session(id, at(2026, 7, 8, 23, 0), 90, 30));  // current
        store.add_practice_session(session(id, at(2026, 7, 20, 10, 0), 90, 40)); // later

        const QList<WeeklyPractice> weeks = store.weekly_practice_minutes(12, QDate(2026, 7, 8));
        QCOMPARE(weeks.size(), 12);
        QCOMPARE(weeks.first().week_start, QDate(2026, 4, 20));
        QCOMPARE(weeks.last().week_start, QDate(2026, 7, 6));
        // The list has no gaps: weeks without practice are there as well, each exactly seven days
        // after the one before.
        for (int index = 1; index < weeks.size(); ++index) {
            QCOMPARE(weeks[index - 1].week_start.daysTo(weeks[index].week_start), 7);
        }
        // Only the 7 minutes from midnight on Monday count; the 5 from a minute earlier belong to
        // the week before the period.
        QCOMPARE(weeks[0].minutes, 7);
        QCOMPARE(weeks[0].session_count, 1);
        QCOMPARE(weeks[10].week_start, QDate(2026, 6, 29));
        // Monday 29 June with 10 minutes and Sunday 5 July at 23:30 with 20 fall into the same
        // week.
        QCOMPARE(weeks[10].minutes, 30);
        QCOMPARE(weeks[10].session_count, 2);
        QCOMPARE(weeks[11].minutes, 30);
        // A week without sessions, present with zeros.
        QCOMPARE(weeks[5].minutes, 0);
        QCOMPARE(weeks[5].session_count, 0);

        // A Monday as reference day begins its own week.
        const QList<WeeklyPractice> one = store.weekly_practice_minutes(1, QDate(2026, 7, 20));
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0].week_start, QDate(2026, 7, 20));
        QCOMPARE(one[0].minutes, 40);
        // Called without arguments, the period is twelve weeks.
        QCOMPARE(store.weekly_practice_minutes().size(), 12);
    }

    void weekly_practice_minutes_refuses_empty_periods_data() {
        QTest::addColumn<int>("weeks");
        QTest::addRow("zero") << 0;
        QTest::addRow("negative") << -3;
    }

    // If the call returns normally, QFAIL ends the test. Only InvalidArgument is caught, and its
    // exact wording is compared.
    void weekly_practice_minutes_refuses_empty_periods() {
        QFETCH(int, weeks);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        try {
            store.weekly_practice_minutes(weeks, QDate(2026, 7, 8));
            QFAIL("refusal expected");
        } catch (const InvalidArgument& error) {
            QCOMPARE(error.message(), u"Der Zeitraum muss mindestens eine Woche sein."_s);
        }
    }

    // Each row breaks the rule in its own way: a year above 9999, a year below 1, an hour of 25,
    // and a missing date.
    void times_that_cannot_be_read_back_are_refused_data() {
        QTest::addColumn<LocalDateTime>("when");
        QTest::addRow("year 10000") << LocalDateTime{QDate(10000, 1, 1), QTime(12, 0)};
        QTest::addRow("year before 1") << LocalDateTime{QDate(-5, 3, 1), QTime(12, 0)};
        QTest::addRow("invalid time") << LocalDateTime{QDate(2026, 2, 1), QTime(25, 0)};
        QTest::addRow("no date") << LocalDateTime{QDate(), QTime(12, 0)};
    }
    void times_that_cannot_be_read_back_are_refused() {
        QFETCH(LocalDateTime, when);
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s, 100);
        // The one good entry. Its time and its tempo of 96 are what must still be there after the
        // refused writes.
        const qint64 kept = store.add_practice_session(session(id, at(2026, 7, 8), 96));
        // The linked file really exists, so that the time is the only thing wrong with the link.
        const QString linked = folder.file(u"noten.pdf"_s);
        QFile file(linked);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4);
        file.close();

        // The four calls that store a time: adding and changing a session, adding an attachment
        // and linking one. Each has to refuse with the same message.
        const std::array<std::function<void()>, 4> writes = {
            [&] { store.add_practice_session(session(id, when, 140)); },
            [&] { store.update_practice_session(kept, session(id, when, 140)); },
            [&] {
                store.add_attachment(
                    {.song_id = id, .filename = u"a.png"_s, .content = "png", .added_at = when});
            },
            [&] {
                store.link_attachment({.song_id = id, .source_path = linked, .added_at = when});
            },
        };
        for (const auto& write : writes) {
            try {
                write();
                QFAIL("the store took a time it cannot read back");
            } catch (const InvalidArgument& refusal) {
                QCOMPARE(refusal.message(), u"Datum und Uhrzeit müssen gültig sein und in den "
                                            u"Jahren 1 bis 9999 liegen."_s);
            }
        }
        // A refusal must leave no trace: the kept entry has its old time, the tempo is not the 140
        // of the attempts, and no attachment was added.
        QCOMPARE(stored_times(folder.database_path()), QStringList{u"2026-07-08T19:30"_s});
        QCOMPARE(store.song(id)->current_bpm, 96);
        QVERIFY(store.list_attachments(id).isEmpty());

        // The edges of the range are fine.
        store.add_practice_session(session(id, {QDate(1, 1, 1), QTime(0, 0)}, 60));
        store.add_practice_session(session(id, {QDate(9999, 12, 31), QTime(23, 59)}, 70));
        // Newest first, the year 9999 heads the list and the year 1 ends it, with 8 July 2026
        // between them. Both edges come back exactly as given.
        QCOMPARE(store.list_song_sessions(id).first().practiced_at,
                 (LocalDateTime{QDate(9999, 12, 31), QTime(23, 59)}));
        QCOMPARE(store.list_song_sessions(id).last().practiced_at,
                 (LocalDateTime{QDate(1, 1, 1), QTime(0, 0)}));
    }

    // Two sessions of 2147483647 minutes add up to 4294967294, too much for an int. The sum stops
    // at the largest int, in the week and in the totals, while the count of sessions stays right.
    void sums_of_minutes_do_not_wrap() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const qint64 id = new_piece(store, u"Zither"_s);
        const int most = std::numeric_limits<int>::max();
        store.add_practice_session(session(id, at(2026, 7, 6), 90, most));
        store.add_practice_session(session(id, at(2026, 7, 7), 90, most));
        const QList<WeeklyPractice> weeks = store.weekly_practice_minutes(1, QDate(2026, 7, 8));
        QCOMPARE(weeks.first().minutes, most);
        QCOMPARE(weeks.first().session_count, 2);
        QCOMPARE(store.practice_totals().total_minutes, most);
    }

    // An empty store gives zeros and no times. After that, pieces and parts are counted apart,
    // while the sessions and minutes of both go into one sum.
    void practice_totals() {
        testing::TemporaryFolder folder;
        SongRepository store(folder.database_path());
        const PracticeTotals empty = store.practice_totals();
        QCOMPARE(empty.session_count, 0);
        QCOMPARE(empty.total_minutes, 0);
        QCOMPARE(empty.song_count, 0);
        QCOMPARE(empty.part_count, 0);
        QCOMPARE(empty.error_free_count, 0);
        QCOMPARE(empty.first_practiced_at, std::nullopt);
        QCOMPARE(empty.last_practiced_at, std::nullopt);

        const qint64 a = new_piece(store, u"A"_s);
        new_piece(store, u"B"_s);
        // Counts as a part and not as a song, so song_count stays at 2 for the pieces A and B.
        const qint64 part = store.add_song({.title = u"Teil"_s, .parent_id = a});
        SessionFields fields = session(part, at(2026, 7, 9, 8, 15), 90, 45);
        fields.error_free = true;
        store.add_practice_session(fields);
        // Entered second but dated first, so the first and last times must follow the date and not
        // the id. Together, 45 and 45 minutes make 90, which is 1.5 hours.
        store.add_practice_session(session(a, at(2026, 7, 1, 7, 0), 90, 45));
        const PracticeTotals totals = store.practice_totals();
        QCOMPARE(totals.session_count, 2);
        QCOMPARE(totals.total_minutes, 90);
        QCOMPARE(totals.total_hours(), 1.5);
        QCOMPARE(totals.song_count, 2);
        QCOMPARE(totals.part_count, 1);
        QCOMPARE(totals.error_free_count, 1);
        QCOMPARE(totals.first_practiced_at, at(2026, 7, 1, 7, 0));
        QCOMPARE(totals.last_practiced_at, at(2026, 7, 9, 8, 15));
    }
};

// Supplies a main function that runs the slots without a GUI. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSessions)
#include "test_sessions.moc"
