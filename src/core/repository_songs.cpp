// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

using sqlite::Connection;
using sqlite::Statement;
using sqlite::Transaction;

// Reads and writes songs in SQLite, where a part is a song row whose parent_id names another song.
// Each write runs in a transaction, commits, and then reports the change through _changed, so an
// exception on the way skips the notification. Full-library reads fetch plain rows first and then
// fill in practice and attachment figures by list position, while reads of one song, one category
// or one piece's parts let subqueries compute them per row. A part's category is a stored copy of
// its parent's, renewed whenever either row is written through add_song or update_song.
const QString OWN_PART_MESSAGE = u"Ein Stück kann nicht sein eigener Teil sein."_s;
const QString PIECE_WITH_PARTS_MESSAGE =
    u"Ein Stück mit eigenen Teilen kann nicht selbst Teil werden."_s;

// Spliced into the statement text as an SQL expression for SQLite to evaluate; bound as a
// parameter, it would be stored as plain text.
const std::string STAMP = repository::UTC_STAMP_SQL;

// Aggregates come from subqueries per row (index on song_id), so the row count never
// multiplies and a row's figures cost only its own practice sessions and attachments.
const std::string SONG_SELECT = R"sql(
    SELECT s.id, s.title, s.status, s.current_bpm, s.target_bpm, s.notes,
           s.melody, s.bass, s.melody_and_bass, s.memorized, s.error_free,
           s.parent_id, s.category, s.uid,
           (SELECT max(p.practiced_at) FROM practice_sessions p WHERE p.song_id = s.id)
               AS last_practiced_at,
           (SELECT count(*) FROM practice_sessions p WHERE p.song_id = s.id) AS practice_count,
           (SELECT count(*) FROM attachments a WHERE a.song_id = s.id) AS attachment_count,
           CASE WHEN s.parent_id IS NULL THEN s.title ELSE g.title END AS group_title,
           coalesce(s.parent_id, s.id) AS group_id
    FROM songs s
    LEFT JOIN songs g ON g.id = s.parent_id
)sql";

// The rows alone, for the whole library: its aggregates come from one pass over each table.
const std::string LIBRARY_SELECT = R"sql(
    SELECT s.id, s.title, s.status, s.current_bpm, s.target_bpm, s.notes,
           s.melody, s.bass, s.melody_and_bass, s.memorized, s.error_free,
           s.parent_id, s.category, s.uid,
           CASE WHEN s.parent_id IS NULL THEN s.title ELSE g.title END AS group_title,
           coalesce(s.parent_id, s.id) AS group_id
    FROM songs s
    LEFT JOIN songs g ON g.id = s.parent_id
)sql";

// Keeps a piece and its parts together: a part sorts under its parent's title, and group_id
// separates pieces with equal titles. The IS NOT NULL term is 0 for the piece and 1 for a part, so
// the piece leads its group. With two pieces "Etude", ids 3 and 7, the order is 3, parts of 3, 7,
// parts of 7. Any query this is appended to must define group_title and group_id. NOCASE ignores
// case for ASCII letters only.
const std::string LIBRARY_ORDER = R"sql(
    ORDER BY group_title COLLATE NOCASE, group_id, s.parent_id IS NOT NULL,
             s.title COLLATE NOCASE, s.id
)sql";

// Parameters must be bound beforehand. The column lookup is built once and reused for each row; it
// also has to work for LIBRARY_SELECT, which lacks the three aggregate columns.
QList<Song> read_songs(Statement& statement) {
    QList<Song> songs;
    const repository::SongColumns columns(statement);
    while (statement.step()) {
        songs.append(repository::_song_from_row(statement, columns));
    }
    return songs;
}

// Newest practice time and number of practice sessions of each of `songs`, in one pass in
// storage order: the correlated lookups through the song_id index would visit each practice
// session's row once more, and grouping in the engine would sort them all first.
repository::PracticeAggregates practice_aggregates(Connection& connection,
                                                  const QList<Song>& songs) {
    // One entry per song, at the same position as in `songs`; a song without sessions keeps its
    // default entry.
    repository::PracticeAggregates aggregates(size_t(songs.size()));
    const repository::SongIndex index(songs);
    Statement sessions = connection.prepare("SELECT song_id, practiced_at FROM practice_sessions");
    while (sessions.step()) {
        // A negative position means the session belongs to a song outside the list, so it is
        // skipped.
        if (const qsizetype at = index.find(sessions.integer(0)); at >= 0) {
            aggregates[size_t(at)].count_session(sessions.utf8(1));
        }
    }
    return aggregates;
}

// Songs without attachments have no key in the result, so look counts up with value(), which then
// yields 0.
QHash<qint64, int> read_attachment_counts(Connection& connection) {
    QHash<qint64, int> counts;
    Statement attachments = connection.prepare(
        "SELECT song_id, count(*) AS attachment_count FROM attachments GROUP BY song_id");
    while (attachments.step()) {
        counts.insert(attachments.integer(0), static_cast<int>(attachments.integer(1)));
    }
    return counts;
}

// Copies the parent's stored category into the row; nothing when the parent is missing.
void _inherit_category_from_parent(Connection& connection, qint64 row_id, qint64 parent_id) {
    Statement read = connection.prepare("SELECT category FROM songs WHERE id = ?1");
    read.bind(1, parent_id);
    // With no parent row, the category the caller has just written stays in place.
    if (!read.step()) {
        return;
    }
    const QString category = read.text("category");
    connection.prepare("UPDATE songs SET category = ?1, updated_at = " + STAMP + " WHERE id = ?2")
        .bind_all(category, row_id)
        .run();
}

// Dependent rows go before the song they refer to. The three deletes belong together, so the
// caller must hold the transaction.
void delete_song_row(Connection& connection, qint64 id) {
    connection.prepare("DELETE FROM practice_sessions WHERE song_id = ?1").bind(1, id).run();
    connection.prepare("DELETE FROM attachments WHERE song_id = ?1").bind(1, id).run();
    connection.prepare("DELETE FROM songs WHERE id = ?1").bind(1, id).run();
}

} // namespace

qint64 SongRepository::add_song(const SongFields& fields) {
    Connection connection = _connect();
    Transaction transaction(connection);
    connection
        .prepare(R"sql(
            INSERT INTO songs (title, status, current_bpm, target_bpm, notes, melody, bass,
                               melody_and_bass, memorized, error_free, parent_id, category)
            VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)
        )sql")
        .bind_all(fields.title, fields.status, fields.current_bpm, fields.target_bpm, fields.notes,
                  fields.melody, fields.bass, fields.melody_and_bass, fields.memorized,
                  fields.error_free, fields.parent_id, repository::_clean_category(fields.category))
        .run();
    // Read before any further insert on this connection, which would replace the value.
    const qint64 id = connection.last_insert_id();
    // For a part, the parent's category overrides the one passed in `fields` and inserted above.
    if (fields.parent_id) {
        _inherit_category_from_parent(connection, id, *fields.parent_id);
    }
    transaction.commit();
    // Comes after the commit, so a listener that reads the library through another connection
    // finds the new row.
    _changed(Change::Songs);
    return id;
}

QList<Song> SongRepository::list_songs() const {
    Connection connection = _connect();
    // The rows and their aggregates from one consistent state of the file.
    Transaction reading(connection, Transaction::Kind::Deferred);
    QList<Song> songs = repository::_library_rows(connection);
    // Figures are matched to rows by position, so the list must not be reordered or filtered
    // between these calls.
    repository::_add_aggregates(connection, songs, practice_aggregates(connection, songs));
    reading.commit();
    return songs;
}

// Refreshes just the practice and attachment figures; the other fields of the given songs are
// returned as passed in, even if the stored rows have changed since.
QList<Song> SongRepository::with_aggregates(QList<Song> songs) const {
    Connection connection = _connect();
    Transaction reading(connection, Transaction::Kind::Deferred);
    repository::PracticeAggregates practice;
    Statement rows = connection.prepare("SELECT count(*) FROM songs");
    rows.step();
    // In a library of 800 songs, 50 requested songs give 800 > 800, which is false, so each is
    // looked up by index; 51 give 816 and take the full pass.
    if (songs.size() * 16 > rows.integer(0)) {
        practice = practice_aggregates(connection, songs);
    } else {
        practice.resize(size_t(songs.size()));
        // A few rows' sessions through the song_id index cost less than a pass over the diary;
        // beyond about one row in sixteen, the visits to scattered pages cost more.
        Statement sessions = connection.prepare(
            "SELECT count(*), max(practiced_at) FROM practice_sessions WHERE song_id = ?1");
        for (qsizetype at = 0; at < songs.size(); ++at) {
            sessions.bind(1, songs.at(at).id);
            // An aggregate query without GROUP BY returns a row even when no session matches, with
            // a count of 0 and a NULL maximum. The count test keeps that NULL from being read as a
            // time.
            if (sessions.step() && sessions.integer(0) > 0) {
                // The time is copied into a string here because SQLite's column text does not
                // outlive the reset below.
                practice[size_t(at)] = {std::string(sessions.utf8(1)),
                                        static_cast<int>(sessions.integer(0))};
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the next song needs this.
            sessions.reset();
        }
    }
    repository::_add_aggregates(connection, songs, practice);
    reading.commit();
    return songs;
}

// Leaves the practice and attachment figures unread; with_aggregates can supply them later.
QList<Song> SongRepository::list_song_rows() const {
    Connection connection = _connect();
    return repository::_library_rows(connection);
}

std::optional<Song> SongRepository::song(qint64 id) const {
    Connection connection = _connect();
    Statement statement = connection.prepare(SONG_SELECT + " WHERE s.id = ?1");
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return repository::_song_from_row(statement);
}

void SongRepository::update_song(qint64 id, const SongFields& fields) {
    // An empty parent_id never compares equal to an id, so top-level pieces pass.
    if (fields.parent_id == id) {
        throw InvalidArgument(OWN_PART_MESSAGE);
    }
    const QString category = repository::_clean_category(fields.category);
    Connection connection = _connect();
    Transaction transaction(connection);
    // Checked inside the transaction that also does the update. Turning a piece with parts into a
    // part would nest its parts one level deeper.
    if (fields.parent_id) {
        Statement parts = connection.prepare("SELECT 1 FROM songs WHERE parent_id = ?1 LIMIT 1");
        parts.bind(1, id);
        if (parts.step()) {
            throw InvalidArgument(PIECE_WITH_PARTS_MESSAGE);
        }
    }
    connection
        .prepare(R"sql(
            UPDATE songs SET title = ?1, status = ?2, current_bpm = ?3, target_bpm = ?4,
                             notes = ?5, melody = ?6, bass = ?7, melody_and_bass = ?8,
                             memorized = ?9, error_free = ?10, parent_id = ?11, category = ?12,
                             updated_at = )sql" +
                 STAMP + " WHERE id = ?13")
        .bind_all(fields.title, fields.status, fields.current_bpm, fields.target_bpm, fields.notes,
                  fields.melody, fields.bass, fields.melody_and_bass, fields.memorized,
                  fields.error_free, fields.parent_id, category, id)
        .run();
    // Category flows from parent to part. A part takes its parent's stored value, discarding the
    // one in `fields`; a top-level piece pushes its own down. If piece 4 has parts 5 and 6, saving
    // 4 with a new category rewrites all three rows.
    if (fields.parent_id) {
        _inherit_category_from_parent(connection, id, *fields.parent_id);
    } else {
        connection
            .prepare("UPDATE songs SET category = ?1, updated_at = " + STAMP +
                     " WHERE parent_id = ?2")
            .bind_all(category, id)
            .run();
    }
    transaction.commit();
    _changed(Change::Songs);
}

void SongRepository::delete_song(qint64 id) {
    Connection connection = _connect();
    Transaction transaction(connection);
    QList<qint64> parts;
    {
        // The ids are collected first and the statement leaves scope, so no cursor is walking the
        // rows while they are deleted.
        Statement read = connection.prepare("SELECT id FROM songs WHERE parent_id = ?1");
        read.bind(1, id);
        while (read.step()) {
            parts.append(read.integer("id"));
        }
    }
    // Parts go before their piece, so none is left pointing at a deleted parent.
    for (const qint64 part : parts) {
        delete_song_row(connection, part);
    }
    delete_song_row(connection, id);
    transaction.commit();
    _changed(Change::Songs);
}

QList<Song> SongRepository::songs_by_category(const QString& category) const {
    Connection connection = _connect();
    Statement statement =
        connection.prepare(SONG_SELECT + " WHERE s.category = ?1" + LIBRARY_ORDER);
    // Cleaned the same way as on writing, so the search value compares equal to the stored form.
    statement.bind(1, repository::_clean_category(category));
    return read_songs(statement);
}

QList<std::pair<QString, int>> SongRepository::category_counts() const {
    QList<std::pair<QString, int>> counts;
    // Known categories are seeded with 0 so that they appear, in fixed order, even when no song
    // uses them.
    for (const QString& category : SONG_CATEGORIES) {
        counts.append({category, 0});
    }
    counts.append({NO_CATEGORY, 0});
    // Counting needs no aggregates, only every row's category in library order (which decides
    // where a foreign category appears).
    Connection connection = _connect();
    Statement statement = connection.prepare(R"sql(
        SELECT s.category,
               CASE WHEN s.parent_id IS NULL THEN s.title ELSE g.title END AS group_title,
               coalesce(s.parent_id, s.id) AS group_id
        FROM songs s
        LEFT JOIN songs g ON g.id = s.parent_id
    )sql" + LIBRARY_ORDER);
    while (statement.step()) {
        const QString category = statement.text("category");
        auto entry = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto& item) { return item.first == category; });
        // A category outside the seeded list is appended after NO_CATEGORY when first met,
        // starting at 1 for this row. Parts are counted as well as pieces.
        if (entry == counts.end()) {
            counts.append({category, 1});
        } else {
            ++entry->second;
        }
    }
    return counts;
}

QHash<qint64, int> SongRepository::attachment_counts() const {
    Connection connection = _connect();
    return read_attachment_counts(connection);
}

// All rows share one parent, so the library order comes down to title, then id.
QList<Song> SongRepository::list_parts(qint64 piece_id) const {
    Connection connection = _connect();
    Statement statement =
        connection.prepare(SONG_SELECT + " WHERE s.parent_id = ?1" + LIBRARY_ORDER);
    statement.bind(1, piece_id);
    return read_songs(statement);
}

// Writes just the five flags, leaving title, category and parent alone, and therefore announces
// Stages instead of Songs.
void SongRepository::update_song_progress(qint64 id, const ProgressFlags& flags) {
    Connection connection = _connect();
    Transaction transaction(connection);
    connection
        .prepare("UPDATE songs SET melody = ?1, bass = ?2, melody_and_bass = ?3, memorized = ?4, "
                 "error_free = ?5, updated_at = " +
                 STAMP + " WHERE id = ?6")
        .bind_all(flags.melody, flags.bass, flags.melody_and_bass, flags.memorized,
                  flags.error_free, id)
        .run();
    transaction.commit();
    _changed(Change::Stages);
}

void SongRepository::update_song_tempo(qint64 id, int current_bpm) {
    Connection connection = _connect();
    Transaction transaction(connection);
    connection
        .prepare("UPDATE songs SET current_bpm = ?1, updated_at = " + STAMP + " WHERE id = ?2")
        .bind_all(current_bpm, id)
        .run();
    transaction.commit();
    _changed(Change::Stages);
}

namespace repository {

// Maps song ids to list positions, through an array when the ids are compact and a hash otherwise.
// If an id occurs twice, the later position wins in both forms.
SongIndex::SongIndex(const QList<Song>& songs) {
    qint64 largest = 0;
    for (const Song& song : songs) {
        // A negative id cannot index an array. The maximum value fails the limit test below and so
        // forces the hash.
        if (song.id < 0) {
            largest = std::numeric_limits<qint64>::max();
            break;
        }
        largest = std::max(largest, song.id);
    }
    // An array of up to four places per row, and never less than a few thousand.
    m_dense_ids = largest < 4 * qint64(songs.size()) + 4096;
    // For 100 songs the limit is 4496: a largest id of 4495 still gets the array, 4496 gets the
    // hash.
    if (m_dense_ids) {
        // The id itself is the index, hence one place more than the largest id; -1 marks ids that
        // no song has. An empty list gets a single unused place.
        m_dense.assign(size_t(largest) + 1, -1);
        for (qsizetype at = 0; at < songs.size(); ++at) {
            m_dense[size_t(songs.at(at).id)] = at;
        }
    } else {
        m_sparse.reserve(songs.size());
        for (qsizetype at = 0; at < songs.size(); ++at) {
            m_sparse.insert(songs.at(at).id, at);
        }
    }
}

// Opens no transaction itself; a caller that needs rows and figures from the same state must hold
// one, as list_songs does.
QList<Song> _library_rows(Connection& connection) {
    Statement statement = connection.prepare(LIBRARY_SELECT + LIBRARY_ORDER);
    return read_songs(statement);
}

// `practice` must hold an entry for each song, in the same order as `songs`. Attachment counts are
// read here and matched by id instead.
void _add_aggregates(Connection& connection, QList<Song>& songs,
                     const PracticeAggregates& practice) {
    const QHash<qint64, int> attachments = read_attachment_counts(connection);
    for (qsizetype at = 0; at < songs.size(); ++at) {
        Song& song = songs[at];
        const PracticeAggregate& figures = practice.at(size_t(at));
        song.practice_count = figures.count;
        // An empty time means no session was recorded, which becomes an unset optional without any
        // parsing.
        song.last_practiced_at =
            figures.newest.empty() ? std::nullopt : LocalDateTime::from_iso(figures.newest);
        song.attachment_count = attachments.value(song.id);
    }
}

} // namespace repository

} // namespace taktstube
