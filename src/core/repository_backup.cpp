// Backup, inspection and restore: page copies of the whole database file.

#include "core/file_error.h"
#include "core/repository.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString MISSING_BACKUP = u"Die Datei gibt es nicht:\n%1"_s;
const QString NOT_OUR_DATABASE = u"„%1“ ist keine Datenbank der Taktstube.\n\nEine Sicherung ist "
                                 u"die .db-Datei aus dem Menü „Datei“."_s;
const QString NO_SONG_LIST =
    u"In „%1“ steht keine Stückliste. Das ist die Datenbank eines anderen Programms."_s;
const QString NEWER_VERSION = u"„%1“ stammt aus einer neueren Fassung der Taktstube (Stand %2, "
                              u"dieses Programm kennt %3).\n\nBitte zuerst das Programm "
                              u"aktualisieren – sonst ginge beim Einlesen etwas verloren."_s;
const QString UNREADABLE = u"„%1“ lässt sich nicht lesen:\n%2"_s;
const QString SOURCE_IS_LIVE = u"Diese Datei ist die Datenbank, mit der gerade gearbeitet wird – "
                               u"sie kann sich nicht selbst ersetzen."_s;
const QString SAFETY_COPY_IS_LIVE = u"Die Rückfallkopie darf nicht die Datenbank selbst sein."_s;
const QString CANNOT_OPEN = u"„%1“ lässt sich nicht öffnen: %2"_s;
const QString CANNOT_WRITE = u"„%1“ ließ sich nicht schreiben: %2"_s;
const QString CANNOT_CREATE_FOLDER = u"Der Ordner „%1“ ließ sich nicht anlegen: %2"_s;
const QString SAFETY_COPY_IS_SOURCE =
    u"Die Rückfallkopie darf nicht die Sicherung selbst sein – sie würde sie überschreiben."_s;

namespace fs = std::filesystem;

fs::path fs_path(const QString& path) {
    return fs::path(path.toStdU16String());
}

QString from_fs_path(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// Absolute, with symbolic links resolved as far as the path exists; the rest is normalised.
QString resolved_path(const QString& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs_path(path), error);
    if (error) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return QDir::cleanPath(from_fs_path(error ? absolute.lexically_normal() : resolved));
}

bool same_file_name(const QString& a, const QString& b) {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    return QString::compare(resolved_path(a), resolved_path(b), sensitivity) == 0;
}

QString reason(const std::error_code& error) {
    return QString::fromLocal8Bit(error.message());
}

// A backup comes from outside: read it only, with the engine's defences against a crafted
// schema switched on.
sqlite::Connection open_outside_file(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    if (sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) !=
        SQLITE_OK) {
        connection.fail();
    }
    connection.execute("PRAGMA trusted_schema = OFF");
    return connection;
}

// The count of a statement; 0 when the engine cannot run it because a table or column of a
// later schema version is missing.
int _count(sqlite::Connection& connection, std::string_view sql) {
    try {
        sqlite::Statement statement = connection.prepare(sql);
        return statement.step() ? static_cast<int>(statement.integer("n")) : 0;
    } catch (const DatabaseError&) {
        if ((sqlite3_errcode(connection.handle()) & 0xff) == SQLITE_ERROR) {
            return 0;
        }
        throw;
    }
}

std::optional<LocalDateTime> _newest_practice(sqlite::Connection& connection) {
    try {
        sqlite::Statement statement =
            connection.prepare("SELECT max(practiced_at) AS newest FROM practice_sessions");
        if (!statement.step()) {
            return std::nullopt;
        }
        return repository::_optional_datetime(statement.optional_text("newest"));
    } catch (const DatabaseError&) {
        if ((sqlite3_errcode(connection.handle()) & 0xff) == SQLITE_ERROR) {
            return std::nullopt;
        }
        throw;
    }
}

// Steps 1 and 2 of an inspection: a regular file that begins like every SQLite 3 file.
void check_backup_file(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw BackupError(MISSING_BACKUP.arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(CANNOT_OPEN.arg(info.fileName(), file.errorString()));
    }
    if (file.read(BACKUP_HEADER.size()) != BACKUP_HEADER) {
        throw BackupError(NOT_OUR_DATABASE.arg(info.fileName()));
    }
}

// The remaining steps on an open connection to the backup.
BackupInfo inspect_open_backup(sqlite::Connection& connection, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    try {
        const int version = connection.user_version();
        QSet<QString> tables;
        sqlite::Statement statement =
            connection.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (statement.step()) {
            tables.insert(statement.text("name"));
        }
        if (!tables.contains(u"songs"_s)) {
            throw BackupError(NO_SONG_LIST.arg(name));
        }
        if (version > SCHEMA_VERSION) {
            throw BackupError(
                NEWER_VERSION.arg(name, QString::number(version), QString::number(SCHEMA_VERSION)));
        }
        // Damage the counts would not touch (attachment pages, indexes) must not slip through
        // into the collection.
        sqlite::Statement check = connection.prepare("PRAGMA quick_check(1)");
        if (check.step()) {
            const QString verdict = check.text("quick_check");
            if (verdict != u"ok"_s) {
                throw BackupError(UNREADABLE.arg(name, verdict));
            }
        }
        BackupInfo info;
        info.path = path;
        info.schema_version = version;
        const int rows = _count(connection, "SELECT count(*) AS n FROM songs");
        info.part_count =
            _count(connection, "SELECT count(*) AS n FROM songs WHERE parent_id IS NOT NULL");
        info.song_count = rows - info.part_count;
        info.session_count = _count(connection, "SELECT count(*) AS n FROM practice_sessions");
        info.attachment_count = _count(connection, "SELECT count(*) AS n FROM attachments");
        info.linked_count =
            _count(connection, "SELECT count(*) AS n FROM attachments WHERE source_path <> ''");
        info.last_practiced_at = _newest_practice(connection);
        return info;
    } catch (const DatabaseError& error) {
        throw BackupError(UNREADABLE.arg(name, error.message()));
    }
}

// Opens a backup for reading; the engine's refusal is the inspection's "cannot read" message.
sqlite::Connection open_backup(const QString& path) {
    try {
        return open_outside_file(path);
    } catch (const DatabaseError& error) {
        throw BackupError(UNREADABLE.arg(QFileInfo(path).fileName(), error.message()));
    }
}

// Copies every page of `source` into `target` in one step of the online backup facility. The
// engine applies the copy to the target as one transaction under its write lock, so a failure
// leaves the target as it was.
void copy_pages(sqlite::Connection& source, sqlite::Connection& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) {
        target.fail();
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    // finish() carries the step's error over to the target connection.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        target.fail();
    }
}

// Fills a fresh file that nobody else sees yet. It needs no journal: on a failure the whole
// file is removed. The commit still syncs it to disk.
void write_scratch_copy(sqlite::Connection& source, const QString& path) {
    sqlite::Connection copy = sqlite::Connection::open(path);
    copy.execute("PRAGMA journal_mode = OFF");
    copy_pages(source, copy);
    // A copy of a file in WAL mode would keep that mode; a backup is a plain file.
    copy.execute("PRAGMA journal_mode = DELETE");
}

// A fresh, unused file name in `folder` for a copy under construction.
QString create_temporary_file(const QString& folder, const QString& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QDir(folder).filePath(u".%1.%2.tmp"_s.arg(
            name, QString::number(QRandomGenerator::global()->generate64(), 36)));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return candidate;
        }
        if (!QFileInfo::exists(candidate)) {
            throw FileError(CANNOT_WRITE.arg(name, file.errorString()));
        }
    }
    throw FileError(CANNOT_WRITE.arg(name, reason(std::make_error_code(std::errc::file_exists))));
}

// Removes a file and the companions the engine may have left beside it.
void remove_database_file(const QString& path) {
    for (const QString& suffix : {u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        QFile::remove(path + suffix);
    }
}

// Removes the copy under construction unless it was moved into place.
class TemporaryDatabase {
public:
    explicit TemporaryDatabase(QString path)
        : m_path(std::move(path)) {}
    ~TemporaryDatabase() {
        if (!m_path.isEmpty()) {
            remove_database_file(m_path);
        }
    }
    TemporaryDatabase(const TemporaryDatabase&) = delete;
    TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;

    const QString& path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    QString m_path;
};

void create_folder_of(const QString& path) {
    const fs::path folder = fs_path(QFileInfo(path).absolutePath());
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw FileError(CANNOT_CREATE_FOLDER.arg(from_fs_path(folder), reason(error)));
    }
}

// Writes the file's bytes to `path` and waits until they are on the disk.
void write_durably(const QString& path, const std::function<void(QFile&)>& write) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw FileError(CANNOT_WRITE.arg(QFileInfo(path).fileName(), file.errorString()));
    }
    write(file);
    if (!file.flush()) {
        throw FileError(CANNOT_WRITE.arg(QFileInfo(path).fileName(), file.errorString()));
    }
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) != 0) {
        throw FileError(CANNOT_WRITE.arg(QFileInfo(path).fileName(),
                                         reason(std::error_code(errno, std::generic_category()))));
    }
#elif defined(Q_OS_WIN)
    ::_commit(file.handle());
#endif
}

// A rename is only on the disk once its folder is.
void sync_folder(const QString& folder) {
#if defined(Q_OS_UNIX)
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Copies the database file byte by byte while the connection holds the engine's read lock: no
// other connection can change the file meanwhile, so the bytes are one consistent state. Reads go
// through the engine's own file handle, so no second handle can disturb its locks. Returns false
// for a file in write-ahead-log mode, whose newest state is not in the file alone.
bool copy_file_under_read_lock(sqlite::Connection& source, const QString& path) {
    sqlite::Transaction reading(source, sqlite::Transaction::Kind::Deferred);
    qint64 page_size = 0;
    qint64 page_count = 0;
    {
        // The first read takes the lock (and plays back a journal a crashed writer left).
        sqlite::Statement mode = source.prepare("PRAGMA journal_mode");
        if (mode.step() && mode.text(0).compare(u"wal"_s, Qt::CaseInsensitive) == 0) {
            return false;
        }
        sqlite::Statement size = source.prepare("PRAGMA page_size");
        size.step();
        page_size = size.integer(0);
        sqlite::Statement count = source.prepare("PRAGMA page_count");
        count.step();
        page_count = count.integer(0);
    }
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(source.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        source.fail();
    }
    const qint64 total = page_size * page_count;
    write_durably(path, [&](QFile& target) {
        constexpr qint64 CHUNK = 4 * 1024 * 1024;
        QByteArray buffer(int(std::min(CHUNK, std::max<qint64>(total, 1))), Qt::Uninitialized);
        for (qint64 offset = 0; offset < total; offset += buffer.size()) {
            const int amount = int(std::min<qint64>(buffer.size(), total - offset));
            const int result = file->pMethods->xRead(file, buffer.data(), amount, offset);
            if (result != SQLITE_OK) {
                throw DatabaseError(QString::fromUtf8(sqlite3_errstr(result)));
            }
            if (target.write(buffer.constData(), amount) != amount) {
                throw FileError(CANNOT_WRITE.arg(QFileInfo(path).fileName(), target.errorString()));
            }
        }
    });
    reading.commit();
    return true;
}

// Writes a complete copy of `source` to `target_path`: first under a temporary name beside it,
// then renamed over the target, so the target is either the old file or the whole new copy.
// `fill` writes the copy into the temporary file.
void write_copy(const QString& target_path, const std::function<void(const QString&)>& fill) {
    create_folder_of(target_path);
    const QFileInfo target(target_path);
    TemporaryDatabase temporary(create_temporary_file(target.absolutePath(), target.fileName()));
    fill(temporary.path());
    if (target.exists()) {
        // Keeping the old permissions is a courtesy, not a reason to fail.
        QFile::setPermissions(temporary.path(), target.permissions());
        // Journals of the replaced file would be played into the new one on its next opening.
        for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
            QFile::remove(target.absoluteFilePath() + suffix);
        }
    }
    std::error_code error;
    fs::rename(fs_path(temporary.path()), fs_path(target.absoluteFilePath()), error);
    if (error) {
        throw FileError(CANNOT_WRITE.arg(target.fileName(), reason(error)));
    }
    temporary.release();
    sync_folder(target.absolutePath());
}

} // namespace

namespace repository {

BackupInfo inspect_backup(const QString& path) {
    check_backup_file(path);
    sqlite::Connection connection = open_backup(path);
    return inspect_open_backup(connection, path);
}

} // namespace repository

QString SongRepository::backup_to(const QString& target_path) const {
    sqlite::Connection source = _connect();
    write_copy(target_path, [&source](const QString& temporary) {
        if (!copy_file_under_read_lock(source, temporary)) {
            write_scratch_copy(source, temporary);
        }
    });
    return target_path;
}

BackupInfo SongRepository::restore_from(const QString& source_path,
                                        const QString& safety_copy_path) {
    check_backup_file(source_path);
    sqlite::Connection source = open_backup(source_path);
    // One read transaction from the inspection to the copy: what was inspected is what comes in.
    sqlite::Transaction reading(source, sqlite::Transaction::Kind::Deferred);
    const BackupInfo info = inspect_open_backup(source, source_path);

    if (same_file_name(source_path, database_path())) {
        throw BackupError(SOURCE_IS_LIVE);
    }
    if (same_file_name(safety_copy_path, database_path())) {
        throw BackupError(SAFETY_COPY_IS_LIVE);
    }
    if (same_file_name(safety_copy_path, source_path)) {
        throw BackupError(SAFETY_COPY_IS_SOURCE);
    }

    backup_to(safety_copy_path);

    // The backup is brought to the current schema in a scratch copy beside the database, so the
    // working file changes in one single step, or not at all.
    const QFileInfo live(database_path());
    TemporaryDatabase scratch(create_temporary_file(live.absolutePath(), live.fileName()));
    write_scratch_copy(source, scratch.path());
    SongRepository migrated(scratch.path());

    sqlite::Connection migrated_connection =
        sqlite::Connection::open(scratch.path(), sqlite::Connection::Mode::ReadOnly);
    sqlite::Connection working = _connect();
    copy_pages(migrated_connection, working);
    // The working file stays in the engine's default rollback-journal mode.
    working.execute("PRAGMA journal_mode = DELETE");
    return info;
}

} // namespace taktstube
