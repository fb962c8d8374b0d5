// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace taktstube {

namespace {

using sqlite::Connection;
using std::string_literals::operator""s;

// A random version-4 UUID in lower case, built by the engine field by field. The variant digit
// takes abs(random() % 4), which equals abs(random()) % 4 without the overflow of abs() on the
// smallest integer.
constexpr const char* UUID_SQL =
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
    "substr(hex(randomblob(2)), 2) || '-' || substr('89ab', 1 + abs(random() % 4), 1) || "
    "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";

// The tables that carry identifiers and change stamps, in migration order.
constexpr std::array<const char*, 3> STAMPED_TABLES = {"songs", "practice_sessions", "attachments"};

// Every column the store reads or writes, by table.
struct TableColumns {
    const char* table;
    std::vector<const char*> columns;
};
// Describes the tables as they stand after the last migration step. missing_columns() compares a
// file against this list, so a step that adds a column needs its entry here too, or its absence
// would go unreported.
const std::array<TableColumns, 3> CURRENT_COLUMNS = {{
    {"songs",
     {"id", "title", "status", "current_bpm", "target_bpm", "notes", "melody", "bass",
      "melody_and_bass", "memorized", "error_free", "parent_id", "category", "uid", "updated_at"}},
    {"practice_sessions",
     {"id", "song_id", "practiced_at", "duration_minutes", "practiced_bpm", "notes", "melody",
      "bass", "melody_and_bass", "memorized", "error_free", "uid", "updated_at"}},
    {"attachments",
     {"id", "song_id", "filename", "caption", "added_at", "content", "source_path", "uid",
      "updated_at"}},
}};

// ADD COLUMN fails on a column that already exists, so the table is asked first and a step can
// meet a file that has part of its changes. Names and definition are spliced into the SQL because
// identifiers cannot be bound; callers pass only fixed texts from this code.
void _add_column_if_missing(Connection& connection, const std::string& table_name,
                            const std::string& column_name, const std::string& definition) {
    sqlite::Statement columns = connection.prepare("SELECT name FROM pragma_table_info(?1)");
    columns.bind(1, QString::fromStdString(table_name));
    const QString wanted = QString::fromStdString(column_name);
    while (columns.step()) {
        // Only the name is compared; an existing column keeps its type and default.
        if (columns.text("name") == wanted) {
            return;
        }
    }
    connection.execute("ALTER TABLE " + table_name + " ADD COLUMN " + column_name + " " +
                       definition);
}

// IF NOT EXISTS lets a file that has these tables but still reports version 0 pass through with
// its rows intact. AUTOINCREMENT keeps the id of a deleted row from being given out again.
void _migrate_to_1(Connection& connection) {
    connection.execute(R"sql(
        CREATE TABLE IF NOT EXISTS songs (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            title TEXT NOT NULL,
            status TEXT NOT NULL,
            current_bpm INTEGER NOT NULL,
            target_bpm INTEGER NOT NULL,
            notes TEXT NOT NULL
        );
        CREATE TABLE IF NOT EXISTS practice_sessions (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            song_id INTEGER NOT NULL REFERENCES songs(id),
            practiced_at TEXT NOT NULL,
            duration_minutes INTEGER NOT NULL,
            practiced_bpm INTEGER NOT NULL,
            notes TEXT NOT NULL
        );
    )sql");
}

// Songs and sessions get the same progress columns. A NOT NULL column can only be added with a
// default other than NULL, and the 0 leaves existing rows with no stage reached.
void _migrate_to_2(Connection& connection) {
    for (const std::string& table : {"songs"s, "practice_sessions"s}) {
        for (const char* column : PROGRESS_COLUMNS) {
            _add_column_if_missing(connection, table, column, "INTEGER NOT NULL DEFAULT 0");
        }
    }
}

// parent_id stays nullable: NULL is a piece, a value makes the row a part of that piece. With
// foreign keys switched on, the engine also demands a NULL default for an added column that
// references a table. The index can only follow once the column exists.
void _migrate_to_3(Connection& connection) {
    _add_column_if_missing(connection, "songs", "parent_id", "INTEGER REFERENCES songs(id)");
    connection.execute(R"sql(
        CREATE INDEX IF NOT EXISTS songs_parent_id ON songs(parent_id);
        CREATE INDEX IF NOT EXISTS practice_sessions_song_id ON practice_sessions(song_id);
    )sql");
}

// Here content is still required; step 6 loosens that for linked files.
void _migrate_to_4(Connection& connection) {
    connection.execute(R"sql(
        CREATE TABLE IF NOT EXISTS attachments (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            song_id INTEGER NOT NULL REFERENCES songs(id),
            filename TEXT NOT NULL,
            caption TEXT NOT NULL DEFAULT '',
            added_at TEXT NOT NULL,
            content BLOB NOT NULL
        );
        CREATE INDEX IF NOT EXISTS attachments_song_id ON attachments(song_id);
    )sql");
}

void _migrate_to_5(Connection& connection) {
    _add_column_if_missing(connection, "songs", "category", "TEXT NOT NULL DEFAULT ''");
    connection.execute("CREATE INDEX IF NOT EXISTS songs_category ON songs(category)");
}

// Rebuilds the attachments table so that content may be NULL when a source path is given; the
// CHECK insists on at least one of the two. Copied rows pass it because their content was NOT NULL
// until now. Dropping the old table takes its index along, which is why the index is created again
// at the end.
void _migrate_to_6(Connection& connection) {
    // The rebuild would otherwise drop the table's AUTOINCREMENT counter, and ids of deleted
    // attachments could come back.
    std::optional<qint64> sequence;
    {
        // The block ends this read before the rebuild, since a statement still standing on a row
        // can make DROP TABLE fail as locked.
        sqlite::Statement read =
            connection.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'attachments'");
        // There is no row as long as the table has never had an insert; then there is no counter
        // to carry over.
        if (read.step()) {
            sequence = read.integer("seq");
        }
    }
    // The scratch table is this step's own: a leftover (say from an interrupted copy) is dropped
    // so the step can run again, and it is created without IF NOT EXISTS so that no foreign rows
    // are ever mixed into the attachments.
    connection.execute(R"sql(
        DROP TABLE IF EXISTS attachments_v6;
        CREATE TABLE attachments_v6 (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            song_id INTEGER NOT NULL REFERENCES songs(id),
            filename TEXT NOT NULL,
            caption TEXT NOT NULL DEFAULT '',
            added_at TEXT NOT NULL,
            content BLOB,
            source_path TEXT NOT NULL DEFAULT '',
            CHECK (content IS NOT NULL OR source_path <> '')
        );
        INSERT INTO attachments_v6 (id, song_id, filename, caption, added_at, content, source_path)
            SELECT id, song_id, filename, caption, added_at, content, '' FROM attachments;
        DROP TABLE attachments;
        ALTER TABLE attachments_v6 RENAME TO attachments;
        CREATE INDEX IF NOT EXISTS attachments_song_id ON attachments(song_id);
    )sql");
    // The copy sets the counter only to the highest id still present. If ids up to 9 were given
    // out and 8 and 9 deleted, it stands at 7; max(7, 9) brings it back to 9 and the next
    // attachment gets 10.
    if (sequence) {
        sqlite::Statement update = connection.prepare(
            "UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = 'attachments'");
        update.bind(1, *sequence).run();
        // No counter row was there to update, so one is added with the saved value.
        if (connection.changes() == 0) {
            connection.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES ('attachments', ?1)")
                .bind(1, *sequence)
                .run();
        }
    }
}

// The order matters: columns first, then values for old rows, then the unique index, which would
// refuse several rows with an empty uid, and last the trigger that serves later inserts.
void _migrate_to_7(Connection& connection) {
    const std::string stamp = repository::UTC_STAMP_SQL;
    for (const std::string table : STAMPED_TABLES) {
        _add_column_if_missing(connection, table, "uid", "TEXT");
        _add_column_if_missing(connection, table, "updated_at", "TEXT");
        // The random functions run afresh for each row, so every row gets its own identifier. Rows
        // that already have one keep it.
        connection.execute("UPDATE " + table + " SET uid = " + UUID_SQL +
                           " WHERE uid IS NULL OR uid = ''");
        connection.execute("UPDATE " + table + " SET updated_at = " + stamp +
                           " WHERE updated_at IS NULL OR updated_at = ''");
        connection.execute("CREATE UNIQUE INDEX IF NOT EXISTS " + table + "_uid ON " + table +
                           "(uid)");
        // Inserts may leave out uid and updated_at, as add_practice_session does; the trigger
        // fills in what is NULL or empty and keeps given values. It does not fire on UPDATE, so
        // statements that change a row set updated_at themselves. Because of IF NOT EXISTS, a
        // changed trigger text reaches existing files only through a new step that drops the old
        // trigger.
        connection.execute("CREATE TRIGGER IF NOT EXISTS " + table + "_stamp AFTER INSERT ON " +
                           table + " BEGIN UPDATE " + table +
                           " SET uid = CASE WHEN NEW.uid IS NULL OR NEW.uid = '' THEN " + UUID_SQL +
                           " ELSE NEW.uid END, updated_at = CASE WHEN NEW.updated_at "
                           "IS NULL OR NEW.updated_at = '' THEN " +
                           stamp + " ELSE NEW.updated_at END WHERE id = NEW.id; END");
    }
}

using MigrationStep = void (*)(Connection&);
// Entry n - 1 brings a file from version n - 1 to n. Files store how many steps they have had, so
// new steps go at the end and existing ones keep their place.
constexpr std::array<MigrationStep, 7> MIGRATIONS = {
    _migrate_to_1, _migrate_to_2, _migrate_to_3, _migrate_to_4,
    _migrate_to_5, _migrate_to_6, _migrate_to_7,
};
static_assert(MIGRATIONS.size() == SCHEMA_VERSION, "one migration step per schema version");

} // namespace

namespace repository {

// A file at version 5 runs steps 6 and 7; one already at or beyond `version` is left untouched.
// `version` must not exceed the number of entries in MIGRATIONS, as it decides which are called.
void _migrate(Connection& connection, int version) {
    const int stored = connection.user_version();
    // A negative stored version counts as 0, which keeps the index below from going negative.
    for (int step = std::max(stored, 0) + 1; step <= version; ++step) {
        // Each step commits together with its version, so the stored version never runs
        // ahead of its changes and an interrupted run continues where it stopped.
        sqlite::Transaction transaction(connection);
        MIGRATIONS[static_cast<std::size_t>(step - 1)](connection);
        connection.set_user_version(step);
        transaction.commit();
    }
}

} // namespace repository

SongRepository::SongRepository(QString database_path)
    : m_database_path(std::move(database_path)) {
    // A folder that cannot be made shows up as the engine's failure to open the file.
    QDir().mkpath(QFileInfo(m_database_path).absolutePath());
    // Whatever an interrupted backup or restore left beside the file is of no use any more.
    repository::_remove_stale_temporaries(m_database_path);
    // Comes last because the engine creates a missing file but not its folder. Once the
    // constructor returns, the other methods can count on the migrated tables.
    _create_schema();
}

// The returned number is the only handle for removing the listener; the counter moves on with each
// call, so two listeners do not share one.
int SongRepository::add_change_listener(std::function<void(Changes)> listener) {
    const int number = m_next_listener++;
    m_change_listeners.emplace(number, std::move(listener));
    return number;
}

void SongRepository::remove_change_listener(int number) {
    m_change_listeners.erase(number);
}

void SongRepository::_changed(Changes what) const {
    // A listener may remove itself or others while it is told.
    const auto listeners = m_change_listeners;
    // The loop walks the copy: a listener removed during the round is still told of this change,
    // and one added meanwhile hears only of the next. Calls run one after another before _changed
    // returns.
    for (const auto& [number, listener] : listeners) {
        listener(what);
    }
}

int SongRepository::schema_version() const {
    return _connect().user_version();
}

// Reports a missing column as "songs.uid" and a missing table by its bare name. Columns the store
// does not know are not mentioned.
QStringList SongRepository::missing_columns() const {
    Connection connection = _connect();
    QStringList missing;
    for (const auto& [table, columns] : CURRENT_COLUMNS) {
        sqlite::Statement read = connection.prepare("SELECT name FROM pragma_table_info(?1)");
        read.bind(1, QString::fromUtf8(table));
        QStringList present;
        while (read.step()) {
            present.append(read.text("name"));
        }
        if (present.isEmpty()) {
            missing.append(QString::fromUtf8(table));
            continue;
        }
        for (const char* column : columns) {
            if (!present.contains(QString::fromUtf8(column))) {
                missing.append(QString::fromUtf8(table) + u'.' + QString::fromUtf8(column));
            }
        }
    }
    return missing;
}

// Foreign key checks are a setting of the connection, not of the file, and cannot be switched
// inside a transaction. They are therefore turned on here, before a caller starts one.
sqlite::Connection SongRepository::_connect() const {
    Connection connection = Connection::open(m_database_path);
    connection.execute("PRAGMA foreign_keys = ON");
    return connection;
}

void SongRepository::_create_schema() {
    Connection connection = _connect();
    repository::_migrate(connection);
}

} // namespace taktstube
