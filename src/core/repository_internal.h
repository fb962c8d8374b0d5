// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the store's source files; not part of its public interface.

#include "core/repository.h"

#include <QHash>
#include <QSet>
#include <string>
#include <string_view>
#include <vector>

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

// Finds a row's place in a list of pieces and parts by its id. Row ids count up from 1, so an
// array indexed by id serves nearly every file; ids far beyond the row count fall back to a
// hash. A pass over the sessions looks up every session's piece, so this lookup is its hot path.
class SongIndex {
public:
    explicit SongIndex(const QList<Song>& songs);
    // The place of `id` in the list, or -1 when it is not there.
    qsizetype find(qint64 id) const {
        if (m_dense_ids) {
            return id >= 0 && id < qint64(m_dense.size()) ? m_dense[size_t(id)] : -1;
        }
        return m_sparse.value(id, -1);
    }

private:
    bool m_dense_ids = true;
    std::vector<qsizetype> m_dense;
    QHash<qint64, qsizetype> m_sparse;
};

// A row's number of practice sessions and newest practice time (as stored).
struct PracticeAggregate {
    std::string newest;
    int count = 0;

    void count_session(std::string_view practiced_at) {
        // Stored times share one text form, so the greatest text (compared bytewise, as the
        // engine does) is the newest.
        if (count == 0 || practiced_at > newest) {
            newest.assign(practiced_at);
        }
        ++count;
    }
};
// The figures of each row of a list, in the list's order.
using PracticeAggregates = std::vector<PracticeAggregate>;

// Every piece and part in library order, without aggregates.
QList<Song> _library_rows(sqlite::Connection& connection);
// The rows with at least one PDF or picture among their attachments.
QSet<qint64> _rows_with_sheet_music(sqlite::Connection& connection);
// Fills in the practice aggregates (one per song, in order) and reads and fills in the
// attachment counts.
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
// A rename is only on the disk once its folder is: flushes the folder's entries.
void _sync_folder(const QString& folder);

} // namespace taktstube::repository
