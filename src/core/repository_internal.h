#pragma once

// Helpers shared by the store's source files; not part of its public interface.

#include "core/repository.h"

namespace taktstube::sqlite {
class Statement;
}

namespace taktstube::repository {

// The engine's current UTC time as a change stamp, spliced into UPDATE statements.
inline constexpr const char* UTC_STAMP_SQL = "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";

// A Song from the current row; aggregate columns are optional.
Song _song_from_row(const sqlite::Statement& row);
// An Attachment from the current row with the columns id, song_id, filename, caption,
// added_at, source_path, uid and byte_size (the length of the content).
Attachment _attachment_from_row(const sqlite::Statement& row);

} // namespace taktstube::repository
