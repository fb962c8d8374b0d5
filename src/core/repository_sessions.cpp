// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

using sqlite::Connection;
using sqlite::Statement;
using sqlite::Transaction;

// Writes practice sessions and answers the questions asked of the diary: lists, days, weekly
// minutes, totals and each piece's recent run. Writers check the time, then change the session and
// its song in one transaction, and tell the listeners only after the commit. Most lists go from
// SESSION_SELECT through read_sessions, while recent_runs and list_practice_sessions order rows
// themselves with SessionKey. Methods open their own connection, and those that combine several
// reads hold a transaction so that the reads agree. Much rests on stored times sharing one text
// form, whose text order is their order in time.
const QString WEEKS_MESSAGE = u"Der Zeitraum muss mindestens eine Woche sein."_s;
const QString UNSTORABLE_TIME = u"Datum und Uhrzeit müssen gültig sein und in den Jahren 1 bis "
                                u"9999 liegen."_s;

// A std::string, so that it can be joined to SQL literals with +.
const std::string STAMP = repository::UTC_STAMP_SQL;

// Sessions whose song row is missing fall away through the inner join; a part brings its
// piece's title.
const std::string SESSION_SELECT = R"sql(
    SELECT p.id, p.song_id, s.title AS song_title, piece.title AS piece_title, p.practiced_at,
           p.duration_minutes, p.practiced_bpm, p.notes, p.melody, p.bass, p.melody_and_bass,
           p.memorized, p.error_free, p.uid
    FROM practice_sessions p
    JOIN songs s ON s.id = p.song_id
    LEFT JOIN songs piece ON piece.id = s.parent_id
)sql";

// Times are stored to the minute, so the id decides between sessions of the same minute.
// SessionKey sorts by the same pair; the two must change together.
const std::string NEWEST_FIRST = " ORDER BY p.practiced_at DESC, p.id DESC";

// Where a statement's rows hold the fields of a PracticeSession, looked up once per statement.
struct SessionColumns {
    // Leaves out the two titles, because the statement in recent_runs reads no titles and takes
    // them from its song list.
    explicit SessionColumns(const Statement& statement)
        : id(statement.column("id"))
        , song_id(statement.column("song_id"))
        , practiced_at(statement.column("practiced_at"))
        , duration_minutes(statement.column("duration_minutes"))
        , practiced_bpm(statement.column("practiced_bpm"))
        , notes(statement.column("notes"))
        , melody(statement.column("melody"))
        , bass(statement.column("bass"))
        , melody_and_bass(statement.column("melody_and_bass"))
        , memorized(statement.column("memorized"))
        , error_free(statement.column("error_free"))
        , uid(statement.column("uid")) {}

    int id, song_id, practiced_at, duration_minutes, practiced_bpm, notes;
    int melody, bass, melody_and_bass, memorized, error_free, uid;
};

// Newest first is the order of (time, id) descending, the time compared as the engine compares
// stored texts: bytewise.
struct SessionKey {
    std::string practiced_at;
    qint64 id = 0;
    // With equal times the ids decide: of two sessions in the same minute, id 7 is less than id 9,
    // so 9 counts as newer. std::string compares its characters as unsigned bytes, which matches
    // the engine also beyond ASCII.
    bool operator<(const SessionKey& other) const {
        return std::tie(practiced_at, id) < std::tie(other.practiced_at, other.id);
    }
};

// The titles are passed in because callers get them from different places: joined columns or a
// list of songs. A time that cannot be read becomes a default LocalDateTime, so the session is
// kept.
PracticeSession session_from_row(const Statement& row, const SessionColumns& columns,
                                 const QString& song_title, const QString& piece_title) {
    return PracticeSession{
        .id = row.integer(columns.id),
        .song_id = row.integer(columns.song_id),
        .song_title = song_title,
        .piece_title = piece_title,
        .practiced_at =
            LocalDateTime::from_iso(row.utf8(columns.practiced_at)).value_or(LocalDateTime{}),
        .duration_minutes = static_cast<int>(row.integer(columns.duration_minutes)),
        .practiced_bpm = static_cast<int>(row.integer(columns.practiced_bpm)),
        .notes = row.text(columns.notes),
        .melody = row.flag(columns.melody),
        .bass = row.flag(columns.bass),
        .melody_and_bass = row.flag(columns.melody_and_bass),
        .memorized = row.flag(columns.memorized),
        .error_free = row.flag(columns.error_free),
        .uid = row.text(columns.uid),
    };
}

// Expects a statement with its values bound and not yet stepped; the order of the result is that
// of the SQL.
QList<PracticeSession> read_sessions(Statement& statement) {
    QList<PracticeSession> sessions;
    const SessionColumns columns(statement);
    const int title = statement.column("song_title");
    const int piece_title = statement.column("piece_title");
    while (statement.step()) {
        sessions.append(session_from_row(statement, columns, statement.text(title),
                                         statement.text(piece_title)));
    }
    return sessions;
}

// The piece's tempo follows its newest practice session (time, then id); without one it stays.
void _refresh_current_bpm(Connection& connection, qint64 song_id) {
    Statement newest =
        connection.prepare("SELECT practiced_bpm FROM practice_sessions WHERE song_id = ?1 "
                           "ORDER BY practiced_at DESC, id DESC LIMIT 1");
    newest.bind(1, song_id);
    // Once a piece's last session is deleted there is no tempo to follow, and the row keeps both
    // current_bpm and its old change stamp.
    if (!newest.step()) {
        return;
    }
    const qint64 bpm = newest.integer("practiced_bpm");
    connection
        .prepare("UPDATE songs SET current_bpm = ?1, updated_at = " + STAMP + " WHERE id = ?2")
        .bind_all(bpm, song_id)
        .run();
}

// Stages only rise through practice sessions; lowering them is left to the song's own updates.
void _apply_session_to_song(Connection& connection, qint64 song_id, const SessionFields& flags) {
    // A stage already reached stays: 1 OR 0 is 1, and 0 OR 1 raises it. The stamp is written here
    // because the tables' trigger covers only inserts.
    connection
        .prepare("UPDATE songs SET melody = melody OR ?1, bass = bass OR ?2, "
                 "melody_and_bass = melody_and_bass OR ?3, memorized = memorized OR ?4, "
                 "error_free = error_free OR ?5, updated_at = " +
                 STAMP + " WHERE id = ?6")
        .bind_all(flags.melody, flags.bass, flags.melody_and_bass, flags.memorized,
                  flags.error_free, song_id)
        .run();
    // Reads the tempo back from the sessions instead of taking it from `flags`, since the session
    // may be dated back. If the newest one is from 5 May at 100 bpm, adding one for 1 May at 80
    // leaves the piece at 100. The session must therefore be written before this call.
    _refresh_current_bpm(connection, song_id);
}

std::optional<qint64> session_song_id(Connection& connection, qint64 session_id) {
    Statement read = connection.prepare("SELECT song_id FROM practice_sessions WHERE id = ?1");
    read.bind(1, session_id);
    if (!read.step()) {
        return std::nullopt;
    }
    return read.integer("song_id");
}

// dayOfWeek() counts from 1 for Monday to 7 for Sunday, so a Monday moves by 0 days, a Wednesday
// by -2 and a Sunday by -6.
QDate monday_of(const QDate& date) {
    return date.addDays(1 - date.dayOfWeek());
}

// Minutes add up without wrapping: a sum beyond the range of int stays at its end.
int add_minutes(int sum, qint64 minutes) {
    // The sum is formed in 64 bits and only then cut to the range of int: 2147483000 + 1000 gives
    // 2147483647.
    return static_cast<int>(std::clamp<qint64>(
        qint64{sum} + minutes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Each of `songs`' newest sessions down to the newest without "Fehlerfrei", from one pass over
// the sessions in storage order; sessions of rows missing from `songs` fall away. With
// `aggregates` the same pass counts each song's sessions and finds its newest time.
QHash<qint64, QList<PracticeSession>> recent_runs(Connection& connection,
                                                  const QList<Song>& songs,
                                                  repository::PracticeAggregates* aggregates) {
    // The key keeps the time as stored next to the parsed session, so the order does not depend on
    // whether the text could be parsed.
    struct Entry {
        SessionKey key;
        PracticeSession session;
    };
    struct Run {
        // The newest session without error_free met so far. `entries` holds nothing older than it,
        // but does hold the break itself, which closes the run.
        std::optional<SessionKey> newest_break;
        std::vector<Entry> entries;
    };

    // Runs, aggregates and `songs` share one numbering, the place in the list, so the list must
    // keep its order until the figures have been used.
    const repository::SongIndex index(songs);
    std::vector<Run> runs(size_t(songs.size()));
    if (aggregates) {
        aggregates->assign(size_t(songs.size()), {});
    }
    {
        // One pass in storage order, newest rows first: a session is read in full only while it
        // can still belong to its piece's run, which in a diary kept day by day is rarely more
        // than the newest few.
        Statement statement =
            connection.prepare("SELECT id, song_id, practiced_at, duration_minutes, "
                               "practiced_bpm, notes, melody, bass, melody_and_bass, memorized, "
                               "error_free, uid FROM practice_sessions ORDER BY id DESC");
        const SessionColumns columns(statement);
        while (statement.step()) {
            // Sessions are matched to songs here, without a join; -1 means the song is not in the
            // list.
            const qsizetype at = index.find(statement.integer(columns.song_id));
            if (at < 0) {
                continue;
            }
            const std::string_view practiced_at = statement.utf8(columns.practiced_at);
            // Must stay ahead of the skip below: sessions older than the break still count towards
            // the number of sessions.
            if (aggregates) {
                (*aggregates)[size_t(at)].count_session(practiced_at);
            }
            Run& run = runs[size_t(at)];
            const qint64 id = statement.integer(columns.id);
            // Most sessions lie behind their piece's newest break: they are passed over without
            // copying anything.
            if (run.newest_break && std::tuple(practiced_at, id) <
                                        std::tuple(std::string_view(run.newest_break->practiced_at),
                                                   run.newest_break->id)) {
                continue;
            }
            SessionKey key{std::string(practiced_at), id};
            // Ids fall but times need not, as a session can be entered late. Say id 5 is 3 May,
            // error-free, id 4 is 1 May with errors, and id 3 is 2 May, error-free: id 4 becomes
            // the break, and id 3 is newer than it and joins. Were id 3 also with errors, it would
            // become the new break and 1 May would be erased.
            if (!statement.flag(columns.error_free)) {
                run.newest_break = key;
                // Runs before the new session is added, and only strictly older entries go. The
                // check above let this key through, so the break only ever moves to a newer
                // session.
                std::erase_if(run.entries, [&](const Entry& entry) { return entry.key < key; });
            }
            const Song& song = songs.at(at);
            // A song given without parent_id, as recent_sessions_by_song does, leaves the piece
            // title empty; full_title() then shows the song's title alone.
            const qsizetype piece = song.parent_id ? index.find(*song.parent_id) : -1;
            run.entries.push_back(
                {std::move(key), session_from_row(statement, columns, song.title,
                                                  piece >= 0 ? songs.at(piece).title : QString())});
        }
    }

    QHash<qint64, QList<PracticeSession>> result;
    for (size_t at = 0; at < runs.size(); ++at) {
        std::vector<Entry>& entries = runs[at].entries;
        // Songs without sessions get no key in the result, so callers must expect it to be
        // missing.
        if (entries.empty()) {
            continue;
        }
        // Entries were gathered by falling id, which is not always falling time.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return b.key < a.key; });
        QList<PracticeSession>& sessions = result[songs.at(qsizetype(at)).id];
        sessions.reserve(qsizetype(entries.size()));
        for (Entry& entry : entries) {
            sessions.append(std::move(entry.session));
        }
    }
    return result;
}

} // namespace

namespace repository {

// The year range keeps stored years at four digits, on which all comparisons of times as text
// rest: "10000" would sort before "9999".
void _require_storable_time(const LocalDateTime& value) {
    if (!value.is_valid() || value.date.year() < 1 || value.date.year() > 9999) {
        throw InvalidArgument(UNSTORABLE_TIME);
    }
}

} // namespace repository

// The time is checked before a connection is opened. The new session and its effect on the song
// are committed together, so no reader finds one without the other.
qint64 SongRepository::add_practice_session(const SessionFields& fields) {
    repository::_require_storable_time(fields.practiced_at);
    Connection connection = _connect();
    Transaction transaction(connection);
    connection
        .prepare(R"sql(
            INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, practiced_bpm,
                                           notes, melody, bass, melody_and_bass, memorized,
                                           error_free)
            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
        )sql")
        .bind_all(fields.song_id, fields.practiced_at.to_iso_minutes(), fields.duration_minutes,
                  fields.practiced_bpm, fields.notes, fields.melody, fields.bass,
                  fields.melody_and_bass, fields.memorized, fields.error_free)
        .run();
    // Valid only on the connection that made the insert. The stamp trigger merely updates rows and
    // so does not disturb it.
    const qint64 id = connection.last_insert_id();
    _apply_session_to_song(connection, fields.song_id, fields);
    transaction.commit();
    // Sent after the commit, so a listener that reads through its own connection already finds the
    // new state.
    _changed(Change::Sessions);
    return id;
}

QList<PracticeSession> SongRepository::list_practice_sessions() const {
    Connection connection = _connect();
    // The engine sorts a whole diary in temporary files once it outgrows the engine's small
    // cache, which took most of the time; the rows are sorted here instead, by the same keys
    // compared the same way, as long as every stored time is a text.
    Statement statement = connection.prepare(SESSION_SELECT);
    const SessionColumns columns(statement);
    const int title = statement.column("song_title");
    const int piece_title = statement.column("piece_title");
    // Pairs each key with its row's place in `sessions`, so the sort moves small keys and not
    // whole sessions.
    std::vector<std::pair<SessionKey, qsizetype>> keys;
    QList<PracticeSession> sessions;
    while (statement.step()) {
        // The engine orders values of different storage classes by class before looking at their
        // content, which a bytewise key cannot reproduce. At the first time that is not a text,
        // the rows gathered so far are dropped and the engine sorts the whole list.
        if (!statement.is_text(columns.practiced_at)) {
            Statement sorted = connection.prepare(SESSION_SELECT + NEWEST_FIRST);
            return read_sessions(sorted);
        }
        keys.push_back({{std::string(statement.utf8(columns.practiced_at)),
                         statement.integer(columns.id)},
                        sessions.size()});
        sessions.append(session_from_row(statement, columns, statement.text(title),
                                         statement.text(piece_title)));
    }
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return b.first < a.first; });
    QList<PracticeSession> newest_first;
    newest_first.reserve(sessions.size());
    for (const auto& [key, row] : keys) {
        // Each place occurs once in `keys`, so each session is moved out exactly once; `sessions`
        // is not read after this.
        newest_first.append(std::move(sessions[row]));
    }
    return newest_first;
}

QList<PracticeSession> SongRepository::list_practice_sessions_between(const QDate& first_day,
                                                                      const QDate& last_day) const {
    Connection connection = _connect();
    // Stored times share one text form, so a day's times sort between the day and the next.
    Statement statement = connection.prepare(
        SESSION_SELECT + " WHERE p.practiced_at >= ?1 AND p.practiced_at < ?2" + NEWEST_FIRST);
    // Both days are included. For 1 to 7 May 2024 the bounds are "2024-05-01" and "2024-05-08": a
    // stored time begins with its date and is longer, so it sorts after the bare date, and
    // midnight on the 1st is in while midnight on the 8th is out.
    statement.bind_all(first_day.toString(Qt::ISODate), last_day.addDays(1).toString(Qt::ISODate));
    return read_sessions(statement);
}

QList<QDate> SongRepository::practice_days() const {
    // Days are kept as Julian day numbers, so several sessions on one day leave a single entry and
    // the sort works on plain integers.
    QSet<qint64> days;
    {
        Connection connection = _connect();
        // Only sessions whose piece exists, as in the diary itself; the join is left to the
        // few rows of the pieces, not done once per practice session.
        Transaction reading(connection, Transaction::Kind::Deferred);
        // Read in the same transaction as the sessions below, so a piece added or deleted in
        // between cannot make the two disagree.
        QSet<qint64> songs;
        Statement song_ids = connection.prepare("SELECT id FROM songs");
        while (song_ids.step()) {
            songs.insert(song_ids.integer(0));
        }
        Statement statement =
            connection.prepare("SELECT song_id, practiced_at FROM practice_sessions");
        while (statement.step()) {
            if (!songs.contains(statement.integer(0))) {
                continue;
            }
            // A time that cannot be read belongs to no day and is left out.
            if (const auto moment = LocalDateTime::from_iso(statement.utf8(1))) {
                days.insert(moment->date.toJulianDay());
            }
        }
        reading.commit();
    }
    QList<qint64> sorted(days.cbegin(), days.cend());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QList<QDate> result;
    result.reserve(sorted.size());
    for (const qint64 day : sorted) {
        result.append(QDate::fromJulianDay(day));
    }
    return result;
}

std::optional<PracticeSession> SongRepository::practice_session(qint64 id) const {
    Connection connection = _connect();
    Statement statement = connection.prepare(SESSION_SELECT + " WHERE p.id = ?1");
    statement.bind(1, id);
    const QList<PracticeSession> found = read_sessions(statement);
    // The id is unique and each join adds at most one row, so there is one session or none.
    return found.isEmpty() ? std::nullopt : std::optional<PracticeSession>(found.first());
}

std::optional<PracticeSession> SongRepository::newest_practice_session() const {
    Connection connection = _connect();
    // The newest is found in the sessions alone: sorting the joined rows for one of them would
    // cost a sort of the whole diary.
    Statement statement =
        connection.prepare(SESSION_SELECT + " WHERE p.id = (SELECT id FROM practice_sessions"
                                            " ORDER BY practiced_at DESC, id DESC LIMIT 1)");
    // With an empty diary the subquery gives NULL, which equals no id, and the result is nullopt.
    const QList<PracticeSession> found = read_sessions(statement);
    return found.isEmpty() ? std::nullopt : std::optional<PracticeSession>(found.first());
}

QHash<qint64, QList<PracticeSession>> SongRepository::recent_sessions_by_song() const {
    Connection connection = _connect();
    // Keeps the songs and the sessions on one snapshot; Deferred takes no write lock for what is
    // only reading.
    Transaction reading(connection, Transaction::Kind::Deferred);
    QList<Song> songs;
    Statement rows = connection.prepare("SELECT id, title FROM songs");
    while (rows.step()) {
        // Only id and title are filled in, so the sessions returned here carry no piece title,
        // unlike those of practice_overview().
        songs.append(Song{.id = rows.integer(0), .title = rows.text(1)});
    }
    QHash<qint64, QList<PracticeSession>> recent = recent_runs(connection, songs, nullptr);
    reading.commit();
    return recent;
}

// The order of the calls matters: the song list comes first because recent_runs numbers its
// aggregates by it, and _add_aggregates then expects one figure per song in that same order. One
// pass over the sessions thus serves both the runs and the figures, and the transaction keeps all
// reads on one snapshot.
PracticeOverview SongRepository::practice_overview() const {
    Connection connection = _connect();
    Transaction reading(connection, Transaction::Kind::Deferred);
    PracticeOverview overview;
    overview.songs = repository::_library_rows(connection);
    repository::PracticeAggregates aggregates;
    overview.recent_sessions = recent_runs(connection, overview.songs, &aggregates);
    repository::_add_aggregates(connection, overview.songs, aggregates);
    overview.with_sheet_music = repository::_rows_with_sheet_music(connection);
    reading.commit();
    return overview;
}

// An unknown id gives an empty list, not an error.
QList<PracticeSession> SongRepository::list_song_sessions(qint64 song_id) const {
    Connection connection = _connect();
    Statement statement =
        connection.prepare(SESSION_SELECT + " WHERE p.song_id = ?1" + NEWEST_FIRST);
    statement.bind(1, song_id);
    return read_sessions(statement);
}

void SongRepository::update_practice_session(qint64 id, const SessionFields& fields) {
    repository::_require_storable_time(fields.practiced_at);
    Connection connection = _connect();
    Transaction transaction(connection);
    // Has to be read before the UPDATE, which overwrites song_id and with it the only trace of the
    // former piece.
    const std::optional<qint64> previous_song = session_song_id(connection, id);
    connection
        .prepare(R"sql(
            UPDATE practice_sessions
            SET song_id = ?1, practiced_at = ?2, duration_minutes = ?3, practiced_bpm = ?4,
                notes = ?5, melody = ?6, bass = ?7, melody_and_bass = ?8, memorized = ?9,
                error_free = ?10, updated_at = )sql" +
                 STAMP + " WHERE id = ?11")
        .bind_all(fields.song_id, fields.practiced_at.to_iso_minutes(), fields.duration_minutes,
                  fields.practiced_bpm, fields.notes, fields.melody, fields.bass,
                  fields.melody_and_bass, fields.memorized, fields.error_free, id)
        .run();
    if (!previous_song) {
        // No such practice session: nothing to carry over to any piece.
        transaction.commit();
        // Listeners are not told, since the UPDATE matched no row.
        return;
    }
    _apply_session_to_song(connection, fields.song_id, fields);
    // When a session moves from song 3 to song 5, song 5 gains its stages and follows its own
    // newest session, while song 3 may have lost its newest one and needs its tempo read again.
    // Stages song 3 reached through the session stay.
    if (*previous_song != fields.song_id) {
        _refresh_current_bpm(connection, *previous_song);
    }
    transaction.commit();
    _changed(Change::Sessions);
}

void SongRepository::delete_practice_session(qint64 id) {
    Connection connection = _connect();
    Transaction transaction(connection);
    const std::optional<qint64> song_id = session_song_id(connection, id);
    // The song is looked up before the delete, because afterwards nothing links the id to it; the
    // tempo is refreshed after it, so the deleted session no longer counts. Stages it had raised
    // are not lowered.
    if (song_id) {
        connection.prepare("DELETE FROM practice_sessions WHERE id = ?1").bind(1, id).run();
        _refresh_current_bpm(connection, *song_id);
    }
    transaction.commit();
    _changed(Change::Sessions);
}

QList<WeeklyPractice> SongRepository::weekly_practice_minutes(int weeks,
                                                              std::optional<QDate> today) const {
    if (weeks < 1) {
        throw InvalidArgument(WEEKS_MESSAGE);
    }
    const QDate current_monday = monday_of(day_or_today(today));
    // On Wednesday 15 May 2024 with 3 weeks, current_monday is 13 May, first_monday 29 April and
    // end 20 May, which is itself excluded. Widening to qint64 before multiplying keeps a large
    // number of weeks from overflowing int.
    const QDate first_monday = current_monday.addDays(-7 * qint64{weeks - 1});
    const QDate end = current_monday.addDays(7);

    QHash<QDate, WeeklyPractice> totals;
    {
        Connection connection = _connect();
        // Stored times share one text form, so comparing the date part as text is chronological.
        Statement statement = connection.prepare(
            "SELECT practiced_at, duration_minutes FROM practice_sessions "
            "WHERE substr(practiced_at, 1, 10) >= ?1 AND substr(practiced_at, 1, 10) < ?2");
        // `end` lies after the current week, so sessions dated later this week are included while
        // those of next week are not.
        statement.bind_all(first_monday.toString(Qt::ISODate), end.toString(Qt::ISODate));
        while (statement.step()) {
            const auto practiced_at = LocalDateTime::from_iso(statement.text("practiced_at"));
            if (!practiced_at) {
                continue;
            }
            // The first session of a week creates its entry; the entry's own date is never set
            // here, so the loop below supplies it.
            WeeklyPractice& week = totals[monday_of(practiced_at->date)];
            week.minutes = add_minutes(week.minutes, statement.integer("duration_minutes"));
            week.session_count += 1;
        }
    }
    QList<WeeklyPractice> result;
    result.reserve(weeks);
    // Walks the weeks and not the totals, so the result has exactly `weeks` entries, oldest first,
    // and a week without practice appears with zeros.
    for (int index = 0; index < weeks; ++index) {
        const QDate week_start = first_monday.addDays(7 * qint64{index});
        const WeeklyPractice found = totals.value(week_start);
        result.append({week_start, found.minutes, found.session_count});
    }
    return result;
}

PracticeTotals SongRepository::practice_totals() const {
    Connection connection = _connect();
    // Both figures come from one consistent snapshot.
    Transaction transaction(connection, Transaction::Kind::Deferred);
    PracticeTotals totals;
    {
        Statement sessions = connection.prepare(
            // total() sums in floating point and, unlike sum(), never fails on overflow.
            "SELECT count(*) AS session_count, total(duration_minutes) AS total_minutes, "
            "min(practiced_at) AS first_practiced_at, max(practiced_at) AS last_practiced_at "
            "FROM practice_sessions");
        // An aggregate without GROUP BY gives exactly one row, even for an empty table, so the
        // result of step() needs no check.
        sessions.step();
        totals.session_count = static_cast<int>(sessions.integer("session_count"));
        // Clamped while still a double, because converting a value outside the range of int is
        // undefined behaviour. An empty diary gives 0.0.
        totals.total_minutes = static_cast<int>(
            std::clamp(sessions.real("total_minutes"), double{std::numeric_limits<int>::min()},
                       double{std::numeric_limits<int>::max()}));
        // min() and max() over no rows are NULL, which _optional_datetime turns into no time. On
        // the stored texts they yield the earliest and the latest time.
        totals.first_practiced_at =
            repository::_optional_datetime(sessions.optional_text("first_practiced_at"));
        totals.last_practiced_at =
            repository::_optional_datetime(sessions.optional_text("last_practiced_at"));
    }
    {
        // Each condition is 1 or 0, so its sum counts the rows that meet it: three pieces and one
        // part give 3 and 1. sum() over an empty table is NULL, hence the coalesce. Error-free
        // rows are counted among pieces and parts alike.
        Statement songs =
            connection.prepare("SELECT coalesce(sum(parent_id IS NULL), 0) AS song_count, "
                               "coalesce(sum(parent_id IS NOT NULL), 0) AS part_count, "
                               "coalesce(sum(error_free = 1), 0) AS error_free_count FROM songs");
        songs.step();
        totals.song_count = static_cast<int>(songs.integer("song_count"));
        totals.part_count = static_cast<int>(songs.integer("part_count"));
        totals.error_free_count = static_cast<int>(songs.integer("error_free_count"));
    }
    transaction.commit();
    return totals;
}

} // namespace taktstube
