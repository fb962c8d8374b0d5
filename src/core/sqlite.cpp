// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sqlite.h"

#include "core/repository.h"

#include <QFile>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace taktstube::sqlite {

namespace {

// The code decides the German reason the player reads; the system's errno refines it for a
// file that cannot be opened or written.
[[noreturn]] void throw_error(sqlite3* connection) {
    // Without a handle the engine could not even allocate the connection, so there is no object to
    // ask; the fixed out-of-memory code and its text stand in.
    if (!connection) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(SQLITE_NOMEM)), SQLITE_NOMEM);
    }
    // fromUtf8 copies the message, which belongs to the connection and is overwritten by later
    // calls on it.
    throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)),
                        sqlite3_extended_errcode(connection), sqlite3_system_errno(connection));
}

// Read only when a connection opens, so a change leaves connections that are already open as they
// are.
int g_busy_timeout_ms = BUSY_TIMEOUT_MS;

// The engine would make a new file readable by everyone the umask lets in, yet a collection
// holds a person's diary. The engine gives its journals the permissions of their file.
void create_private_file(const QString& path) {
    // An empty path, ":memory:" and a URI are for the engine to interpret; none of them is a plain
    // file name to create here.
    if (path.isEmpty() || path.startsWith(u':') || path.startsWith(QStringLiteral("file:"))) {
        return;
    }
    QFile file(path);
    // NewOnly refuses an existing file, so its content and permissions stay. A failure is passed
    // over here, as the engine's own attempt to open the path follows.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.close();
    }
}

} // namespace

// Keeps the value it replaces, so nested guards unwind in reverse: 5000, then 50, then 10 goes
// back to 50 and then to 5000.
ShortenedBusyTimeout::ShortenedBusyTimeout(int milliseconds)
    : m_previous(std::exchange(g_busy_timeout_ms, milliseconds)) {}

ShortenedBusyTimeout::~ShortenedBusyTimeout() {
    g_busy_timeout_ms = m_previous;
}

void ConnectionDeleter::operator()(sqlite3* handle) const noexcept {
    // With statements still unfinalized, close_v2 puts off the real closing until the last of them
    // is finalized, where sqlite3_close would refuse.
    sqlite3_close_v2(handle);
}

void StatementDeleter::operator()(sqlite3_stmt* handle) const noexcept {
    // The result is dropped because it only repeats the error of the last step, which step() has
    // already thrown.
    sqlite3_finalize(handle);
}

// Connection -----------------------------------------------------------------------------------

Connection Connection::open(const QString& path, Mode mode) {
    // A connection serves one operation on one thread and is closed with it, so the engine's
    // lock around every call (taken twice per column read) guards nothing.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // ReadWrite keeps the initial flags, so a missing file is an error there and not a new empty
    // database.
    if (mode == Mode::ReadWriteCreate) {
        flags |= SQLITE_OPEN_CREATE;
        // Has to come before the engine opens the path: it then finds an empty file, takes it for
        // a new database and keeps the narrow permissions.
        create_private_file(path);
    } else if (mode == Mode::ReadOnly) {
        // Replaces the flags instead of adding to them, since read-only and read-write exclude
        // each other.
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    }
    sqlite3* raw = nullptr;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // The handle must be closed even when opening failed.
    ConnectionHandle handle(raw);
    if (result != SQLITE_OK) {
        // The exception takes its copy of the message before unwinding closes the handle.
        throw_error(raw);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, g_busy_timeout_ms);
    return Connection(std::move(handle));
}

void Connection::execute(std::string_view sql) {
    // sqlite3_exec reads up to a terminating zero, which a string_view need not have.
    const std::string text(sql);
    if (sqlite3_exec(handle(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail();
    }
}

// The length goes along in bytes, so the text needs no terminator. No tail pointer is asked for:
// anything after the first statement is ignored without an error.
Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const int result =
        sqlite3_prepare_v2(handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    StatementHandle statement(raw);
    if (result != SQLITE_OK) {
        fail();
    }
    return Statement(handle(), std::move(statement));
}

// Belongs to this connection and changes with its next successful insert, so read it before
// running another one.
qint64 Connection::last_insert_id() const {
    return sqlite3_last_insert_rowid(handle());
}

int Connection::changes() const {
    return sqlite3_changes(handle());
}

int Connection::user_version() {
    Statement statement = prepare("PRAGMA user_version");
    statement.step();
    return static_cast<int>(statement.integer("user_version"));
}

void Connection::set_user_version(int version) {
    // A pragma takes no bound parameters; the value is our own integer.
    execute("PRAGMA user_version = " + std::to_string(version));
}

void Connection::fail() const {
    throw_error(handle());
}

namespace {

// The engine calls this every WORK_GRANULARITY instructions; non-zero interrupts.
constexpr int WORK_GRANULARITY = 1000;

// With a limit of 2500 the counter goes to 1500, 500 and -500, so the third call interrupts after
// about 3000 instructions: the limit is exact only to the granularity.
int count_down_work(void* left) {
    qint64& remaining = *static_cast<qint64*>(left);
    remaining -= WORK_GRANULARITY;
    return remaining <= 0 ? 1 : 0;
}

} // namespace

void Connection::limit_work(qint64 instructions) {
    // On the heap, so that the address given to the engine stays valid when the Connection is
    // moved. All statements draw on this one counter, and only another call of limit_work refills
    // it.
    m_work_left = std::make_unique<qint64>(instructions);
    sqlite3_progress_handler(handle(), WORK_GRANULARITY, count_down_work, m_work_left.get());
}

// Statement ------------------------------------------------------------------------------------

Statement::Statement(sqlite3* connection, StatementHandle handle)
    : m_connection(connection)
    , m_handle(std::move(handle)) {}

// Values go in before the first step() or after reset(); the engine refuses them while a statement
// is midway through its rows. Each overload returns the statement, so calls can be chained.
Statement& Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(m_handle.get(), index) != SQLITE_OK) {
        fail();
    }
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(m_handle.get(), index, value) != SQLITE_OK) {
        fail();
    }
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes at once; the local buffer is gone when this
    // method returns.
    if (sqlite3_bind_text64(m_handle.get(), index, utf8.constData(),
                            static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
        fail();
    }
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& value) {
    // A zero-length blob must still be a blob, not NULL.
    if (sqlite3_bind_blob64(m_handle.get(), index, value.isEmpty() ? "" : value.constData(),
                            static_cast<sqlite3_uint64>(value.size()),
                            SQLITE_TRANSIENT) != SQLITE_OK) {
        fail();
    }
    return *this;
}

// Whatever is neither a row nor the end throws, including a lock not obtained in time and an
// interruption by limit_work.
bool Statement::step() {
    const int result = sqlite3_step(m_handle.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    fail();
}

void Statement::run() {
    while (step()) {
    }
}

// A reset alone keeps the bound values, so a parameter left out in the next run would silently
// reuse the old one; clearing makes it NULL.
void Statement::reset() {
    sqlite3_reset(m_handle.get());
    sqlite3_clear_bindings(m_handle.get());
}

// The names are fetched at the first lookup and kept for later rows. The comparison is exact,
// including case, and of two columns with the same name the first wins.
std::optional<int> Statement::find_column(std::string_view name) const {
    if (m_column_names.empty()) {
        const int count = sqlite3_column_count(m_handle.get());
        m_column_names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* column = sqlite3_column_name(m_handle.get(), i);
            // A name the engine cannot supply still takes its place, so that positions in the list
            // remain column indexes.
            m_column_names.emplace_back(column ? column : "");
        }
    }
    for (std::size_t i = 0; i < m_column_names.size(); ++i) {
        if (m_column_names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int Statement::column_index(std::string_view name) const {
    if (const auto index = find_column(name)) {
        return *index;
    }
    throw DatabaseError(
        QStringLiteral("no such column: %1")
            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

bool Statement::has_column(std::string_view name) const {
    return find_column(name).has_value();
}

// Ask for the type before reading the value as another one; after a conversion the engine leaves
// the type undefined.
bool Statement::is_null(int column) const {
    return sqlite3_column_type(m_handle.get(), column) == SQLITE_NULL;
}

bool Statement::is_text(int column) const {
    return sqlite3_column_type(m_handle.get(), column) == SQLITE_TEXT;
}

// NULL reads as 0, so check is_null() first where the difference matters.
qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_handle.get(), column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_handle.get(), column);
}

std::string_view Statement::utf8(int column) const {
    // The text is fetched before its size: this call may convert the value to UTF-8, and the size
    // must be that of the converted bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_handle.get(), column));
    const int size = sqlite3_column_bytes(m_handle.get(), column);
    return data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view();
}

QString Statement::text(int column) const {
    const std::string_view bytes = utf8(column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<QString> Statement::optional_text(int column) const {
    if (is_null(column)) {
        return std::nullopt;
    }
    return text(column);
}

// Returns a copy that outlives the row. The engine gives a null pointer for a zero-length blob
// too, so it and NULL both come back empty.
QByteArray Statement::blob(std::string_view name) const {
    const int index = column_index(name);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_handle.get(), index));
    const int size = sqlite3_column_bytes(m_handle.get(), index);
    return data ? QByteArray(data, size) : QByteArray();
}

// The connection pointer is not owned, so the connection must still be open whenever a statement
// can fail.
void Statement::fail() const {
    throw_error(m_connection);
}

// Transaction ----------------------------------------------------------------------------------

Transaction::Transaction(Connection& connection, Kind kind)
    : m_connection(connection) {
    // If BEGIN throws, the object was never complete and its destructor does not run, so no
    // transaction of others is rolled back.
    m_connection.execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (!m_done) {
        // Nothing may escape a destructor; a failed rollback leaves the engine to undo the
        // transaction when the connection closes.
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    m_connection.execute("COMMIT");
    // Set only after COMMIT succeeded; when it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace taktstube::sqlite
