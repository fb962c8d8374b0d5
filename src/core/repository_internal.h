#pragma once

// Helpers shared by the store's source files; not part of its public interface.

#include "core/repository.h"

namespace taktstube::sqlite {
class Statement;
}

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

} // namespace taktstube::repository
