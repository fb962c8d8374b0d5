#pragma once

// Helpers shared by the store's source files; not part of its public interface.

#include "core/repository.h"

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
