// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/local_datetime.h"

#include <QByteArray>
#include <QFlags>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace taktstube {

// ---------------------------------------------------------------------------------------------
// Failures

// An argument the store cannot accept. The message is a German sentence meant for the user.
class InvalidArgument : public std::invalid_argument {
public:
    explicit InvalidArgument(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A chosen file is no usable backup; the message is shown to the user unchanged.
class BackupError : public InvalidArgument {
public:
    using InvalidArgument::InvalidArgument;
};

// An error of the database engine, carrying the engine's own message and its extended result
// code (0 where the engine gave none), from which the player's German reason is chosen; for a
// failed input or output also the system's errno behind it.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int code = 0, int system_error = 0);
    QString message() const { return m_message; }
    int code() const { return m_code; }
    int system_error() const { return m_system_error; }

private:
    QString m_message;
    int m_code = 0;
    int m_system_error = 0;
};

// ---------------------------------------------------------------------------------------------
// Constants

// The schema version written into the file header's user version field.
inline constexpr int SCHEMA_VERSION = 7;
// The 16 bytes that begin every SQLite 3 file, hence every backup.
inline const QByteArray BACKUP_HEADER = QByteArray("SQLite format 3\0", 16);

inline const QStringList SONG_CATEGORIES = {
    QStringLiteral("Polka"),      QStringLiteral("Walzer"), QStringLiteral("Landler"),
    QStringLiteral("Boarischer"), QStringLiteral("Marsch"), QStringLiteral("Modern"),
    QStringLiteral("Stimmung"),
};
inline const QString NO_CATEGORY;

inline constexpr std::array<const char*, 5> PROGRESS_COLUMNS = {"melody", "bass", "melody_and_bass",
                                                                "memorized", "error_free"};

// How the five stages are shown, in the order of PROGRESS_COLUMNS.
inline const QStringList PROGRESS_LABELS = {
    QStringLiteral("Melodie"),   QStringLiteral("Bass"),       QStringLiteral("M+B"),
    QStringLiteral("Auswendig"), QStringLiteral("Fehlerfrei"),
};

inline constexpr int DEFAULT_CURRENT_BPM = 90;
inline constexpr int DEFAULT_TARGET_BPM = 150;

// ---------------------------------------------------------------------------------------------
// Records: plain values made by the store, never changed after construction.

struct Song {
    qint64 id = 0;
    QString title{};
    QString status{};
    int current_bpm = 0;
    int target_bpm = 0;
    QString notes{};
    bool melody = false;
    bool bass = false;
    bool melody_and_bass = false;
    bool memorized = false;
    bool error_free = false;
    std::optional<qint64> parent_id{};
    QString category = NO_CATEGORY;
    std::optional<LocalDateTime> last_practiced_at{};
    int practice_count = 0;
    int attachment_count = 0;
    QString uid{};

    bool is_part() const { return parent_id.has_value(); }
    // Calendar days from the newest practice to `today` (default: the local current date).
    std::optional<qint64> days_since_practice(std::optional<QDate> today = std::nullopt) const;
    // The five stage flags in the order of PROGRESS_COLUMNS.
    std::array<bool, 5> progress() const {
        return {melody, bass, melody_and_bass, memorized, error_free};
    }

    friend bool operator==(const Song&, const Song&) = default;
};

// "Bauernpolka – Trio": a part named with its piece wherever it stands outside the library's
// tree, where "Trio" alone could belong to several pieces.
QString part_with_piece(const QString& piece_title, const QString& part_title);
// Each song's title as it reads on its own, by id: parts with their piece, pieces as they are.
QHash<qint64, QString> titles_with_pieces(const QList<Song>& songs);

struct PracticeSession {
    qint64 id = 0;
    qint64 song_id = 0;
    QString song_title{};
    QString piece_title{}; // for a part, its piece's title; empty for a piece
    LocalDateTime practiced_at{};
    int duration_minutes = 0;
    int practiced_bpm = 0;
    QString notes{};
    bool melody = false;
    bool bass = false;
    bool melody_and_bass = false;
    bool memorized = false;
    bool error_free = false;
    QString uid{};

    std::array<bool, 5> progress() const {
        return {melody, bass, melody_and_bass, memorized, error_free};
    }
    // "Bauernpolka – Trio" for a part, the title alone for a piece.
    QString full_title() const;

    friend bool operator==(const PracticeSession&, const PracticeSession&) = default;
};

struct Attachment {
    qint64 id = 0;
    qint64 song_id = 0;
    QString filename{};
    QString caption{};
    LocalDateTime added_at{};
    qint64 byte_size = 0;
    QString source_path{};
    QString uid{};

    bool is_linked() const { return !source_path.isEmpty(); }
    std::optional<QString> path() const {
        return is_linked() ? std::optional<QString>(source_path) : std::nullopt;
    }
    // Asked anew on every call: a linked file may vanish or come back at any time.
    bool is_available() const;
};

// The library with its aggregates, and each row's recent practice sessions as
// recent_sessions_by_song() gives them.
struct PracticeOverview {
    QList<Song> songs;
    QHash<qint64, QList<PracticeSession>> recent_sessions;
    // The rows whose sheet music can be opened: a PDF or a picture among the attachments.
    QSet<qint64> with_sheet_music;
};

struct WeeklyPractice {
    QDate week_start{};
    int minutes = 0;
    int session_count = 0;
};

struct PracticeTotals {
    int session_count = 0;
    int total_minutes = 0;
    int song_count = 0;
    int part_count = 0;
    int error_free_count = 0;
    std::optional<LocalDateTime> first_practiced_at{};
    std::optional<LocalDateTime> last_practiced_at{};

    double total_hours() const { return total_minutes / 60.0; }
};

struct BackupInfo {
    QString path{};
    int schema_version = 0;
    int song_count = 0;
    int part_count = 0;
    int session_count = 0;
    int attachment_count = 0;
    int linked_count = 0;
    std::optional<LocalDateTime> last_practiced_at{};
};

// ---------------------------------------------------------------------------------------------
// Arguments of the store's operations, meant for designated initialisers.

// The complete state of a piece or part as written by add_song and update_song.
struct SongFields {
    QString title{};
    QString status{};
    int current_bpm = 0;
    int target_bpm = 0;
    QString notes{};
    bool melody = false;
    bool bass = false;
    bool melody_and_bass = false;
    bool memorized = false;
    bool error_free = false;
    std::optional<qint64> parent_id{};
    QString category = NO_CATEGORY;
};

// The five learning-stage flags.
struct ProgressFlags {
    bool melody = false;
    bool bass = false;
    bool melody_and_bass = false;
    bool memorized = false;
    bool error_free = false;
};

// The complete state of a practice session as written by add/update_practice_session.
struct SessionFields {
    qint64 song_id = 0;
    LocalDateTime practiced_at{};
    int duration_minutes = 0;
    int practiced_bpm = 0;
    QString notes{};
    bool melody = false;
    bool bass = false;
    bool melody_and_bass = false;
    bool memorized = false;
    bool error_free = false;
};

// A file whose bytes are embedded in the database.
struct EmbeddedAttachmentFields {
    qint64 song_id = 0;
    QString filename{};
    QByteArray content{};
    QString caption{};
    std::optional<LocalDateTime> added_at{}; // default: the local current time
};

// A file that stays where it is and is only linked by its path.
struct LinkedAttachmentFields {
    qint64 song_id = 0;
    QString source_path{};
    QString caption{};
    std::optional<LocalDateTime> added_at{}; // default: the local current time
};

namespace sqlite {
class Connection;
}

// What a change touched, so that every view can tell whether what it shows is still true. The
// store reports the first four after each successful write; the windows add the last two.
enum class Change : unsigned {
    Songs = 1U << 0,       // pieces and parts added, edited or deleted
    Stages = 1U << 1,      // a row's learning stages or current tempo set on their own
    Sessions = 1U << 2,    // practice sessions, with the stages and tempos they carry over
    Attachments = 1U << 3, // attachments added, changed or removed
    Appearance = 1U << 4,  // another palette
    Settings = 1U << 5,    // a stored setting the views read, such as the stale threshold
};
Q_DECLARE_FLAGS(Changes, Change)
Q_DECLARE_OPERATORS_FOR_FLAGS(Changes)

// Everything a restored collection may have changed.
inline constexpr Changes WHOLE_COLLECTION =
    Changes(Change::Songs) | Change::Stages | Change::Sessions | Change::Attachments;

// ---------------------------------------------------------------------------------------------
// The data store. Keeps no connection open and caches nothing: every operation opens its own
// connection, runs as one transaction and closes it again. Engine errors arrive as
// DatabaseError after the operation's writes were rolled back; refused arguments as
// InvalidArgument.
class SongRepository {
public:
    // Creates the folder of `database_path` if missing and brings the file to SCHEMA_VERSION.
    explicit SongRepository(QString database_path);

    // The path handed to the constructor, not made absolute.
    const QString& database_path() const { return m_database_path; }
    // `listener` is told what changed after every write that committed; writes that fail tell
    // nothing. Gives back the number that removes the listener again.
    int add_change_listener(std::function<void(Changes)> listener);
    void remove_change_listener(int number);
    // The file's user version, read on a fresh connection.
    int schema_version() const;
    // What this version reads but the file lacks: "table" for a missing table, "table.column"
    // for a missing column. Empty for every file this version wrote or migrated.
    QStringList missing_columns() const;

    // Songs and parts --------------------------------------------------------------------------

    // Inserts a piece or part; a part takes its piece's category. Returns the new id.
    qint64 add_song(const SongFields& fields);
    // All pieces and parts in library order, with practice and attachment aggregates.
    QList<Song> list_songs() const;
    // All pieces and parts in library order without aggregates (no practice count, newest
    // practice or attachment count): enough to count, sort and search them.
    QList<Song> list_song_rows() const;
    // The same rows with their aggregates as the file holds them now: a part of the library
    // picked from list_song_rows() costs only its own figures.
    QList<Song> with_aggregates(QList<Song> songs) const;
    // The song with this id, or absent.
    std::optional<Song> song(qint64 id) const;
    // Writes the complete new state of a row; parts follow their piece's category.
    void update_song(qint64 id, const SongFields& fields);
    // Deletes a row with its parts, their practice sessions and attachments.
    void delete_song(qint64 id);
    // The rows of one category (pieces and their parts), in library order.
    QList<Song> songs_by_category(const QString& category) const;
    // Rows per category: SONG_CATEGORIES, then NO_CATEGORY, then any foreign value.
    QList<std::pair<QString, int>> category_counts() const;
    // The number of attachments of every row that has any.
    QHash<qint64, int> attachment_counts() const;
    // The parts of one piece, in library order.
    QList<Song> list_parts(qint64 piece_id) const;
    // Writes the five stage flags exactly as given (raising or lowering).
    void update_song_progress(qint64 id, const ProgressFlags& flags);
    // Writes the current tempo.
    void update_song_tempo(qint64 id, int current_bpm);

    // Practice sessions and statistics --------------------------------------------------------

    // Inserts a practice session (to the minute), raises the piece's flags, refreshes its tempo.
    qint64 add_practice_session(const SessionFields& fields);
    // All practice sessions, newest first (time, then id).
    QList<PracticeSession> list_practice_sessions() const;
    // The practice sessions of exactly this row, newest first.
    QList<PracticeSession> list_song_sessions(qint64 song_id) const;
    // The practice sessions whose day lies from `first_day` to `last_day`, newest first.
    QList<PracticeSession> list_practice_sessions_between(const QDate& first_day,
                                                          const QDate& last_day) const;
    // The days on which anything was practised, newest first.
    QList<QDate> practice_days() const;
    // The practice session with this id, or absent.
    std::optional<PracticeSession> practice_session(qint64 id) const;
    // The newest practice session (time, then id), or absent in an empty diary.
    std::optional<PracticeSession> newest_practice_session() const;
    // Each row's newest practice sessions, newest first, down to and including the newest one
    // without "Fehlerfrei" (all of them when every one was error-free): what the tempo advice
    // reads. Rows without practice sessions have no entry.
    QHash<qint64, QList<PracticeSession>> recent_sessions_by_song() const;
    // What the practice page shows, from one state of the file and one pass over the sessions:
    // list_songs() and recent_sessions_by_song() together.
    PracticeOverview practice_overview() const;
    // Writes the complete new state of a practice session and carries it over to the pieces.
    void update_practice_session(qint64 id, const SessionFields& fields);
    // Deletes a practice session and refreshes its piece's tempo.
    void delete_practice_session(qint64 id);
    // Exactly `weeks` records, oldest first, ending with the week (Monday-based) of `today`.
    QList<WeeklyPractice> weekly_practice_minutes(int weeks = 12,
                                                  std::optional<QDate> today = std::nullopt) const;
    // Key figures of the whole store.
    PracticeTotals practice_totals() const;

    // Attachments ------------------------------------------------------------------------------

    // Embeds the bytes (never empty). Returns the new id.
    qint64 add_attachment(const EmbeddedAttachmentFields& fields);
    // Links an existing regular file by its resolved absolute path. Returns the new id.
    qint64 link_attachment(const LinkedAttachmentFields& fields);
    // The attachments of one row, oldest first (time, then id).
    QList<Attachment> list_attachments(qint64 song_id) const;
    // The attachment with this id, or absent.
    std::optional<Attachment> attachment(qint64 id) const;
    // The stored bytes of an embedded attachment; absent for a linked one or an unknown id.
    std::optional<QByteArray> attachment_content(qint64 id) const;
    // Points a linked attachment at another existing file; embedded ones stay unchanged.
    void relink_attachment(qint64 id, const QString& source_path);
    // All linked attachments of the store, oldest first.
    QList<Attachment> linked_attachments() const;
    // Writes the caption exactly as given.
    void update_attachment_caption(qint64 id, const QString& caption);
    // Deletes the row; a linked file on disk is never touched.
    void delete_attachment(qint64 id);

    // Backup and restore -----------------------------------------------------------------------

    // Writes a complete page copy of the working database to `target_path`; returns it.
    QString backup_to(const QString& target_path) const;
    // Replaces the working database by `source_path` after saving the current state at
    // `safety_copy_path`; returns the source's info as inspected before the restore.
    BackupInfo restore_from(const QString& source_path, const QString& safety_copy_path);
    // Whether `path` names the working database or one of the engine's files beside it (its
    // journal, write-ahead log or shared memory): by the same name, or as the same file on the
    // disk through a symbolic or hard link. Writing there would destroy the collection.
    bool is_working_file(const QString& path) const;

private:
    // A new connection with foreign keys on.
    sqlite::Connection _connect() const;
    // The migration run up to SCHEMA_VERSION; each step commits together with its version.
    void _create_schema();

    void _changed(Changes what) const;

    QString m_database_path{};
    std::map<int, std::function<void(Changes)>> m_change_listeners{};
    int m_next_listener = 1;
};

namespace repository {

// Looks into a backup file without changing it; throws BackupError when it is unusable.
BackupInfo inspect_backup(const QString& path);

// Converters shared by the store's queries.
// Absent for an absent or empty value, else the value parsed as ISO 8601.
std::optional<LocalDateTime> _optional_datetime(const std::optional<QString>& stored);
// One of SONG_CATEGORIES (trimmed, exact case) or NO_CATEGORY.
QString _clean_category(const std::optional<QString>& category);

} // namespace repository

} // namespace taktstube
