#pragma once

// Helpers shared by the store's source files; not part of its public interface.

#include "core/repository.h"

#include <QHash>
#include <string>
#include <string_view>

namespace taktstube::sqlite {
class Connection;
class Statement;
} // namespace taktstube::sqlite

namespace taktstube::repository {

// The engine's current UTC time as a change stamp, spliced into UPDATE statements.
inline constexpr const char* UTC_STAMP_SQL = "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";

// Where a statement's rows hold the fields of a Song, looked up once per statement; -1 for an
// optional column the statement lacks.
struct SongColumns {
    explicit SongColumns(const sqlite::Statement& statement);

    int id, title, status, current_bpm, target_bpm, notes;
    int melody, bass, melody_and_bass, memorized, error_free;
    int parent_id, category, last_practiced_at, practice_count, attachment_count, uid;
};

// A Song from the current row; aggregate columns are optional.
Song _song_from_row(const sqlite::Statement& row);
Song _song_from_row(const sqlite::Statement& row, const SongColumns& columns);
// An Attachment from the current row with the columns id, song_id, filename, caption,
// added_at, source_path, uid and byte_size (the length of the content).
Attachment _attachment_from_row(const sqlite::Statement& row);

// Each row's number of practice sessions and newest practice time (as stored), gathered in one
// pass over the sessions.
struct PracticeAggregate {
    std::string newest;
    int count = 0;
};
using PracticeAggregates = QHash<qint64, PracticeAggregate>;
void _count_practice(PracticeAggregates& aggregates, qint64 song_id, std::string_view practiced_at);

// Every piece and part in library order, without aggregates.
QList<Song> _library_rows(sqlite::Connection& connection);
// Fills in the practice aggregates and reads and fills in the attachment counts.
void _add_aggregates(sqlite::Connection& connection, QList<Song>& songs,
                     const PracticeAggregates& practice);

// Runs the migration steps from the file's user version up to `version`, each step committed
// together with its version number.
void _migrate(sqlite::Connection& connection, int version = SCHEMA_VERSION);

// Refuses a practice or attachment time that could not be stored and read back in its fixed
// text form: an invalid date or time, or a year outside 1 to 9999.
void _require_storable_time(const LocalDateTime& value);

// Removes hidden copies under construction (".{name}.{random}.tmp" and their journals) that an
// interrupted backup or restore left beside `path`.
void _remove_stale_temporaries(const QString& path);

} // namespace taktstube::repository
