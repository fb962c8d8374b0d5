// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A small RAII layer over the SQLite C API. Every failure of the engine throws
// taktstube::DatabaseError carrying sqlite3_errmsg unchanged and the extended result code.
namespace taktstube::sqlite {

struct ConnectionDeleter {
    void operator()(sqlite3* handle) const noexcept;
};
struct StatementDeleter {
    void operator()(sqlite3_stmt* handle) const noexcept;
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionDeleter>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// How long a connection waits for a lock held by another process.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// While alive, new connections wait `milliseconds` for a lock instead, so that a test of a
// locked store need not wait seconds for every refused operation.
class ShortenedBusyTimeout {
public:
    explicit ShortenedBusyTimeout(int milliseconds);
    ~ShortenedBusyTimeout();
    ShortenedBusyTimeout(const ShortenedBusyTimeout&) = delete;
    ShortenedBusyTimeout& operator=(const ShortenedBusyTimeout&) = delete;

private:
    int m_previous;
};

class Statement;

// One open database connection; closed when the object goes.
class Connection {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };

    // Opens `path` with a busy timeout; throws DatabaseError when the engine refuses.
    static Connection open(const QString& path, Mode mode = Mode::ReadWriteCreate);

    sqlite3* handle() const { return m_handle.get(); }

    // Runs one or more statements without parameters (our own fixed SQL only).
    void execute(std::string_view sql);
    // Prepares one statement; values go in through Statement::bind.
    Statement prepare(std::string_view sql);

    qint64 last_insert_id() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // The header's user version field.
    int user_version();
    void set_user_version(int version);

    // Throws DatabaseError with the connection's current error message.
    [[noreturn]] void fail() const;

    // Lets statements on this connection run about `instructions` steps of the engine's
    // virtual machine in all; past that the running statement fails as interrupted. Guards
    // against files from outside whose schema would make a statement run for ever.
    void limit_work(qint64 instructions);
    // Whether the limit above stopped a statement.
    bool work_exhausted() const { return m_work_left && *m_work_left <= 0; }

private:
    explicit Connection(ConnectionHandle handle)
        : m_handle(std::move(handle)) {}
    // Declared before the handle, so the engine's progress callback is gone before its counter.
    std::unique_ptr<qint64> m_work_left;
    ConnectionHandle m_handle;
};

// One prepared statement. Parameters are numbered from 1; columns are read by name, or by the
// index that column() found once before a loop over many rows.
class Statement {
public:
    Statement(sqlite3* connection, StatementHandle handle);

    Statement& bind(int index, std::nullopt_t);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64{value}); }
    Statement& bind(int index, bool value) { return bind(index, qint64{value ? 1 : 0}); }
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const QByteArray& value);
    template <typename T> Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }
    // Binds the values to the parameters 1, 2, … in order.
    template <typename... Values> Statement& bind_all(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs the statement to its end, ignoring any rows.
    void run();
    // Makes the statement ready to run again with new values.
    void reset();

    bool has_column(std::string_view name) const;
    // The index of a result column; throws DatabaseError when there is none of that name.
    int column(std::string_view name) const { return column_index(name); }

    bool is_null(std::string_view name) const { return is_null(column_index(name)); }
    qint64 integer(std::string_view name) const { return integer(column_index(name)); }
    double real(std::string_view name) const { return real(column_index(name)); }
    // Any non-zero integer is true.
    bool flag(std::string_view name) const { return integer(name) != 0; }
    QString text(std::string_view name) const { return text(column_index(name)); }
    std::optional<QString> optional_text(std::string_view name) const {
        return optional_text(column_index(name));
    }
    QByteArray blob(std::string_view name) const;

    bool is_null(int column) const;
    // Whether the value is stored as text (not NULL, a number or a blob).
    bool is_text(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool flag(int column) const { return integer(column) != 0; }
    QString text(int column) const;
    std::optional<QString> optional_text(int column) const;
    // The stored UTF-8 bytes of a text column, without a copy; valid until the next step.
    std::string_view utf8(int column) const;

private:
    int column_index(std::string_view name) const;
    std::optional<int> find_column(std::string_view name) const;
    [[noreturn]] void fail() const;

    sqlite3* m_connection;
    StatementHandle m_handle;
    mutable std::vector<std::string> m_column_names;
};

// Guards a transaction: rolls back in its destructor unless commit() ran.
class Transaction {
public:
    // Immediate takes the write lock at once (every transaction that writes);
    // Deferred serves consistent reads.
    enum class Kind { Immediate, Deferred };

    explicit Transaction(Connection& connection, Kind kind = Kind::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

} // namespace taktstube::sqlite
