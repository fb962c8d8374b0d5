// SPDX-License-Identifier: GPL-3.0-or-later
// Backup, inspection and restore: page copies of the whole database file.

#include "core/error_reasons.h"
#include "core/file_error.h"
#include "core/media.h"
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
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
const QString BACKUP_IS_LIVE =
    u"Die Sicherung darf nicht die Datenbank selbst sein – sie würde sie überschreiben."_s;

// Reasons for refusing a file, each placed into UNREADABLE.
const QString NO_VERSION = u"Sie trägt den Stand %1, den es in der Taktstube nie gab."_s;
const QString FOREIGN_OBJECT =
    u"Sie enthält etwas, das keine Datei der Taktstube in Stand %1 hat: %2 „%3“."_s;
const QString CHANGED_OBJECT =
    u"%1 „%2“ ist anders gebaut als in jeder Datei der Taktstube in Stand %3."_s;
const QString MISSING_TABLE = u"Ihr fehlt die Tabelle „%1“, die zu Stand %2 gehört."_s;
const QString MISSING_COLUMN =
    u"In der Tabelle „%1“ fehlt die Spalte „%2“, die zu Stand %3 gehört."_s;
const QString DAMAGED = u"Die Datei ist beschädigt (%1)."_s;
const QString DANGLING =
    u"Einträge darin verweisen auf Stücke oder Teile, die es in der Datei nicht gibt."_s;
const QString NESTED_PART =
    u"Ein Teil darin hängt an einem anderen Teil oder an sich selbst – so ist keine Stückliste "
    u"der Taktstube gebaut."_s;
const QString FOREIGN_HEADER =
    u"Ihr Dateikopf weicht von dem ab, was die Taktstube schreibt (Byte %1)."_s;
const QString EXHAUSTED_COUNTERS =
    u"Ihre laufenden Nummern sind ungültig oder erschöpft – es ließe sich nichts mehr "
    u"hinzufügen."_s;
const QString BAD_TIME = u"Sie enthält einen ungültigen Zeitpunkt („%1“)."_s;
const QString NOT_A_NUMBER =
    u"In der Tabelle „%1“ steht in der Spalte „%2“ etwas anderes als eine ganze Zahl."_s;
const QString NOT_A_TEXT =
    u"In der Tabelle „%1“ steht in der Spalte „%2“ etwas anderes als ein Text."_s;
const QString BAD_ATTACHMENT_NAME =
    u"Der Name eines Anhangs enthält Zeichen, die in keinem Dateinamen stehen (einen "
    u"Schrägstrich oder ein Steuerzeichen)."_s;
const QString MISMATCHED_LINK = u"Der Anhang „%1“ ist mit einer Datei anderer Art verknüpft."_s;
const QString OVERSIZED_ATTACHMENT =
    u"Der Anhang „%1“ ist mit %2 weit größer, als die Taktstube einbettet (höchstens %3)."_s;
const QString TOO_MUCH_WORK =
    u"Ihre Prüfung dauert ungewöhnlich lange – so schreibt die Taktstube keine Datei."_s;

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

// Where a chain of symbolic links ends, even when its last target does not exist yet: writing
// through a dangling link creates that target.
QString link_end(const QString& path) {
    QString current = path;
    for (int depth = 0; depth < 40 && QFileInfo(current).isSymLink(); ++depth) {
        current = QFileInfo(current).symLinkTarget();
    }
    return current;
}

// The same file on the disk: by device and inode, which also sees through hard links, or by
// name for a file that does not exist yet.
bool same_file(const QString& a, const QString& b) {
    std::error_code error;
    if (fs::equivalent(fs_path(a), fs_path(b), error)) {
        return true;
    }
    return same_file_name(link_end(a), link_end(b));
}

QString reason(const std::error_code& error) {
    return reasons::of(error);
}

// For a failed call on `file`: errno is read first, before anything can change it, since Qt
// keeps only an English text or none.
[[noreturn]] void fail_to_write(const QString& name, const QFileDevice& file) {
    const int error_number = errno;
    const QString why = reasons::of_file(file, error_number);
    throw FileError(CANNOT_WRITE.arg(name, why), why);
}

[[noreturn]] void fail_to_open(const QString& name, const QFileDevice& file) {
    const int error_number = errno;
    const QString why = reasons::of_file(file, error_number);
    throw FileError(CANNOT_OPEN.arg(name, why), why);
}

// The window embeds a file up to its kind's limit. Twice that lets through files made by older
// versions or by hand, and still refuses a blob that would fill the memory when opened.
constexpr qint64 EMBEDDING_MARGIN = 2;

// The size of the header every SQLite 3 file begins with.
constexpr qsizetype FILE_HEADER_SIZE = 100;

// Ids a collection may hold: positive, and far enough below the engine's limit that adding rows
// can go on for ever in practice. Every such value is also exact as a double.
constexpr qint64 LARGEST_ID = qint64{1} << 53;

// Engine instructions that checking and migrating a file from outside may take: a fixed part
// for the smallest files and a share per page of the file, far above what an honest file needs
// and far below for ever.
constexpr qint64 BASE_WORK = 200'000'000;
constexpr qint64 WORK_PER_KIBIBYTE = 50'000;

// A refusal of the file `name` for `reason`.
BackupError unreadable(const QString& name, const QString& reason) {
    return BackupError(UNREADABLE.arg(name, reason));
}

// An engine failure on a file from outside becomes a refusal of the file; running out of work has
// its own words. While writing the scratch copy, failures of the machine (disk full, no memory,
// input or output) stay what they are: the file is not to blame for them.
[[noreturn]] void refuse_file(const QString& name, const sqlite::Connection& connection,
                              const DatabaseError& error, bool writing = false) {
    if (connection.work_exhausted()) {
        throw unreadable(name, TOO_MUCH_WORK);
    }
    if (!writing) {
        throw unreadable(name, error.message());
    }
    switch (sqlite3_errcode(connection.handle()) & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw error;
    default:
        throw unreadable(name, error.message());
    }
}

// Switches on everything the engine offers against a crafted file: no writing of the schema
// behind its back, no functions with side effects in the schema, no triggers and no views
// running at all (our own statements need neither), cells checked while read, and a bound on
// the work any statement may take.
void harden(sqlite::Connection& connection, const QString& path) {
    for (const auto& [option, value] :
         {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
          std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
          std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}}) {
        if (sqlite3_db_config(connection.handle(), option, value, nullptr) != SQLITE_OK) {
            connection.fail();
        }
    }
    connection.execute("PRAGMA cell_size_check = ON");
    connection.limit_work(BASE_WORK + WORK_PER_KIBIBYTE * (QFileInfo(path).size() / 1024));
}

// A backup comes from outside: read it only, with the engine's defences switched on.
sqlite::Connection open_outside_file(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    harden(connection, path);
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

// The schema of a file as the engine keeps it: every object by kind and name, with the table it
// belongs to and its definition in a form that ignores layout, case and quoting of names.
struct SchemaObject {
    QString table;
    QString definition;
};
using Schema = QMap<std::pair<QString, QString>, SchemaObject>;

// Whitespace runs become one blank, blanks beside punctuation go, names lose their quotes and
// all but quoted texts are in lower case: the same definition written another way compares equal.
QString canonical_definition(const QString& sql) {
    QString result;
    bool in_text = false;
    bool pending_blank = false;
    const auto is_punctuation = [](QChar c) { return QStringView(u"(),;=<>|+-*/").contains(c); };
    for (const QChar c : sql) {
        if (in_text) {
            result.append(c);
            in_text = c != u'\'';
            continue;
        }
        if (c.isSpace()) {
            pending_blank = true;
            continue;
        }
        if (c == u'"' || c == u'`' || c == u'[' || c == u']') {
            continue;
        }
        if (pending_blank && !result.isEmpty() && !is_punctuation(result.back()) &&
            !is_punctuation(c)) {
            result.append(u' ');
        }
        pending_blank = false;
        result.append(c == u'\'' ? c : c.toLower());
        in_text = c == u'\'';
    }
    return result;
}

Schema read_schema(sqlite::Connection& connection) {
    Schema schema;
    sqlite::Statement statement =
        connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master");
    while (statement.step()) {
        schema.insert({statement.text("type"), statement.text("name")},
                      {statement.text("tbl_name"), canonical_definition(statement.text("sql"))});
    }
    return schema;
}

QStringList column_names(sqlite::Connection& connection, const QString& table) {
    QStringList names;
    sqlite::Statement statement = connection.prepare("SELECT name FROM pragma_table_info(?1)");
    statement.bind(1, table);
    while (statement.step()) {
        names.append(statement.text("name"));
    }
    return names;
}

// What a file of `version` holds, taken from one this program makes afresh in memory.
struct ReferenceFile {
    explicit ReferenceFile(int version)
        : connection(sqlite::Connection::open(u":memory:"_s)) {
        repository::_migrate(connection, version);
        schema = read_schema(connection);
    }
    sqlite::Connection connection;
    Schema schema;
};

QString kind_name(const QString& type) {
    if (type == u"table"_s) {
        return u"Tabelle"_s;
    }
    if (type == u"index"_s) {
        return u"Index"_s;
    }
    if (type == u"trigger"_s) {
        return u"Auslöser"_s;
    }
    if (type == u"view"_s) {
        return u"Ansicht"_s;
    }
    return type;
}

QString kind_with_article(const QString& type) {
    if (type == u"index"_s || type == u"trigger"_s) {
        return u"Der "_s + kind_name(type);
    }
    return u"Die "_s + kind_name(type);
}

// Before anything runs on it: the file holds only objects a file of its version has, indexes
// and triggers defined as ours, and every table with all the columns of its version. Extra
// columns may be left from an interrupted step; the check after migrating settles them.
void check_schema_of_version(sqlite::Connection& connection, int version, const QString& name) {
    if (version < 1) {
        throw unreadable(name, NO_VERSION.arg(version));
    }
    ReferenceFile reference(version);
    const Schema schema = read_schema(connection);
    for (auto object = schema.cbegin(); object != schema.cend(); ++object) {
        const auto& [type, object_name] = object.key();
        const auto expected = reference.schema.constFind(object.key());
        if (expected == reference.schema.cend() || expected->table != object->table) {
            throw unreadable(
                name, FOREIGN_OBJECT.arg(QString::number(version), kind_name(type), object_name));
        }
        if (type != u"table"_s && expected->definition != object->definition) {
            throw unreadable(name, CHANGED_OBJECT.arg(kind_with_article(type), object_name,
                                                      QString::number(version)));
        }
    }
    for (auto expected = reference.schema.cbegin(); expected != reference.schema.cend();
         ++expected) {
        const auto& [type, table] = expected.key();
        // The engine makes its own tables when it needs them.
        if (type != u"table"_s || table.startsWith(u"sqlite_"_s)) {
            continue;
        }
        if (!schema.contains(expected.key())) {
            throw unreadable(name, MISSING_TABLE.arg(table, QString::number(version)));
        }
        const QStringList present = column_names(connection, table);
        for (const QString& column : column_names(reference.connection, table)) {
            if (!present.contains(column)) {
                throw unreadable(name, MISSING_COLUMN.arg(table, column, QString::number(version)));
            }
        }
    }
}

// The header fields that decide how the engine treats the file. `migrated`: the file must carry
// exactly the values a file of this program has; otherwise only values it can work with.
void check_header(const QString& path, const QString& name, bool migrated) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        fail_to_open(name, file);
    }
    const QByteArray header = file.read(FILE_HEADER_SIZE);
    if (header.size() < FILE_HEADER_SIZE) {
        throw unreadable(name, FOREIGN_HEADER.arg(header.size()));
    }
    const auto byte = [&](int offset) { return static_cast<quint8>(header.at(offset)); };
    const auto word = [&](int offset) {
        return quint32{byte(offset)} << 24 | quint32{byte(offset + 1)} << 16 |
               quint32{byte(offset + 2)} << 8 | quint32{byte(offset + 3)};
    };
    const auto refuse = [&](int offset) { throw unreadable(name, FOREIGN_HEADER.arg(offset)); };
    // Read and write versions: 1 is the rollback journal, 2 the write-ahead log; anything
    // else makes the engine refuse the file or open it for reading only.
    const int highest_journal = migrated ? 1 : 2;
    for (const int offset : {18, 19}) {
        if (byte(offset) < 1 || byte(offset) > highest_journal) {
            refuse(offset);
        }
    }
    // No reserved bytes per page, the fixed payload fractions, UTF-8 text.
    if (byte(20) != 0) {
        refuse(20);
    }
    if (byte(21) != 64 || byte(22) != 32 || byte(23) != 32) {
        refuse(byte(21) != 64 ? 21 : byte(22) != 32 ? 22 : 23);
    }
    if (word(56) != 1) {
        refuse(56);
    }
    if (!migrated) {
        return;
    }
    // Newest schema format, no suggested cache size, no auto-vacuum, our version, no foreign
    // application id, and the reserved tail empty.
    if (word(44) != 4) {
        refuse(44);
    }
    for (const int offset : {48, 52, 64, 68}) {
        if (word(offset) != 0) {
            refuse(offset);
        }
    }
    if (word(60) != SCHEMA_VERSION) {
        refuse(60);
    }
    for (int offset = 72; offset < 92; ++offset) {
        if (byte(offset) != 0) {
            refuse(offset);
        }
    }
}

// Attachments are handed to viewers and players by their names: a name stays one plain file
// name, a link points at a file of the kind its name shows, and embedded bytes are of a size the
// program could have stored. Runs after the type checks, so names and paths are texts here.
void check_attachments(sqlite::Connection& connection, const QString& name) {
    // length() of a blob reads only the record header; a text has to be counted in bytes.
    sqlite::Statement attachments = connection.prepare(
        "SELECT filename, source_path, CASE WHEN typeof(content) = 'text' THEN "
        "length(CAST(content AS BLOB)) ELSE length(content) END AS size FROM attachments");
    while (attachments.step()) {
        // The engine hands over the whole text, so a NUL inside it is seen here too.
        const QString filename = attachments.text("filename");
        if (std::any_of(filename.cbegin(), filename.cend(), [](QChar c) {
                return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\';
            })) {
            throw unreadable(name, BAD_ATTACHMENT_NAME);
        }
        const QString source_path = attachments.text("source_path");
        if (!source_path.isEmpty() && media::suffix_of(source_path) != media::suffix_of(filename)) {
            throw unreadable(name, MISMATCHED_LINK.arg(filename));
        }
        const qint64 limit = media::size_limit(media::kind_for(filename));
        if (!attachments.is_null("size") &&
            attachments.integer("size") > limit * EMBEDDING_MARGIN) {
            throw unreadable(name, OVERSIZED_ATTACHMENT.arg(
                                       filename, media::format_size(attachments.integer("size")),
                                       media::format_size(limit)));
        }
    }
}

// After migrating, on the scratch copy: the file is exactly a sound collection of this
// program's version, or it is refused.
void check_collection(sqlite::Connection& connection, const QString& name) {
    {
        sqlite::Statement check = connection.prepare("PRAGMA integrity_check(1)");
        if (check.step() && check.text("integrity_check") != u"ok"_s) {
            throw unreadable(name, DAMAGED.arg(check.text("integrity_check")));
        }
    }
    if (connection.prepare("PRAGMA foreign_key_check").step()) {
        throw unreadable(name, DANGLING);
    }

    const ReferenceFile reference(SCHEMA_VERSION);
    const Schema schema = read_schema(connection);
    const QString version = QString::number(SCHEMA_VERSION);
    for (auto object = schema.cbegin(); object != schema.cend(); ++object) {
        const auto expected = reference.schema.constFind(object.key());
        if (expected == reference.schema.cend() || expected->table != object->table) {
            throw unreadable(name, FOREIGN_OBJECT.arg(version, kind_name(object.key().first),
                                                      object.key().second));
        }
        if (expected->definition != object->definition) {
            throw unreadable(name, CHANGED_OBJECT.arg(kind_with_article(object.key().first),
                                                      object.key().second, version));
        }
    }
    for (auto expected = reference.schema.cbegin(); expected != reference.schema.cend();
         ++expected) {
        if (!schema.contains(expected.key())) {
            throw unreadable(name, expected.key().first == u"table"_s
                                       ? MISSING_TABLE.arg(expected.key().second, version)
                                       : CHANGED_OBJECT.arg(kind_with_article(expected.key().first),
                                                            expected.key().second, version));
        }
    }

    // Whole numbers where the program reads whole numbers, texts where it reads texts: a blob
    // would read back as the same letters but sort after every text.
    for (auto object = schema.cbegin(); object != schema.cend(); ++object) {
        const QString& table = object.key().second;
        if (object.key().first != u"table"_s || table.startsWith(u"sqlite_"_s)) {
            continue;
        }
        sqlite::Statement columns = connection.prepare(
            "SELECT name, type FROM pragma_table_info(?1) WHERE type IN ('INTEGER', 'TEXT')");
        columns.bind(1, table);
        while (columns.step()) {
            const QString column = columns.text("name");
            const bool integer = columns.text("type") == u"INTEGER"_s;
            // Names come from our own schema, which the comparison above has just confirmed.
            if (connection
                    .prepare(u"SELECT 1 FROM %1 WHERE typeof(%2) NOT IN ('%3', 'null') LIMIT 1"_s
                                 .arg(table, column, integer ? u"integer"_s : u"text"_s)
                                 .toStdString())
                    .step()) {
                throw unreadable(name, (integer ? NOT_A_NUMBER : NOT_A_TEXT).arg(table, column));
            }
        }
    }

    // Ids and counters with room to grow.
    {
        sqlite::Statement counters = connection.prepare(
            "SELECT (SELECT count(*) FROM sqlite_sequence WHERE name NOT IN ('songs', "
            "'practice_sessions', 'attachments') OR typeof(seq) <> 'integer' OR seq < 0 OR "
            "seq > ?1) + (SELECT count(*) - count(DISTINCT name) FROM sqlite_sequence) + "
            "(SELECT count(*) FROM songs WHERE id < 1 OR id > ?1) + "
            "(SELECT count(*) FROM practice_sessions WHERE id < 1 OR id > ?1) + "
            "(SELECT count(*) FROM attachments WHERE id < 1 OR id > ?1) AS n");
        counters.bind(1, LARGEST_ID);
        if (counters.step() && counters.integer("n") != 0) {
            throw unreadable(name, EXHAUSTED_COUNTERS);
        }
    }

    // A part hangs directly under a piece.
    if (connection
            .prepare("SELECT 1 FROM songs s JOIN songs p ON p.id = s.parent_id "
                     "WHERE p.parent_id IS NOT NULL OR s.parent_id = s.id LIMIT 1")
            .step()) {
        throw unreadable(name, NESTED_PART);
    }

    // Times in the one form the program writes, so they sort and read back as written.
    const auto check_times = [&](std::string_view sql, bool seconds) {
        sqlite::Statement times = connection.prepare(sql);
        while (times.step()) {
            const QString stored = times.text("at");
            const auto parsed = LocalDateTime::from_iso(stored);
            if (!parsed || parsed->date.year() < 1 || parsed->date.year() > 9999 ||
                (seconds ? parsed->to_iso_seconds() : parsed->to_iso_minutes()) != stored) {
                throw unreadable(name, BAD_TIME.arg(stored));
            }
        }
    };
    check_times("SELECT practiced_at AS at FROM practice_sessions", false);
    check_times("SELECT added_at AS at FROM attachments", true);

    check_attachments(connection, name);
}

// Steps 1 and 2 of an inspection: a regular file that begins like every SQLite 3 file.
void check_backup_file(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw BackupError(MISSING_BACKUP.arg(path));
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        fail_to_open(info.fileName(), file);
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
        check_header(path, name, false);
        check_schema_of_version(connection, version, name);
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
        refuse_file(name, connection, error);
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
        errno = 0;
        // Readable by the owner only, like the collection it copies.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            return candidate;
        }
        const int error_number = errno;
        if (!QFileInfo::exists(candidate)) {
            const QString why = reasons::of_file(file, error_number);
            throw FileError(CANNOT_WRITE.arg(name, why), why);
        }
    }
    const QString why = reason(std::make_error_code(std::errc::file_exists));
    throw FileError(CANNOT_WRITE.arg(name, why), why);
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
        throw FileError(CANNOT_CREATE_FOLDER.arg(from_fs_path(folder), reason(error)),
                        reason(error));
    }
}

// Removes what interrupted writes left beside `path`: hidden copies under construction
// (".{name}.{random}.tmp", see create_temporary_file) and the engine's journals of them, for the
// file itself and for the names the program proposes for backups and fallback copies, which
// change with the date and so are never written over again.
void remove_stale_temporaries(const QString& path) {
    const QFileInfo target(path);
    const QStringList names = {QRegularExpression::escape(target.fileName()),
                               u"taktstube-sicherung-[0-9-]+\\.db"_s,
                               u"taktstube-vor-dem-einlesen-[0-9-]+\\.db"_s};
    const QRegularExpression leftover(
        u"^\\.(%1)\\.[0-9a-z]+\\.tmp(-journal|-wal|-shm)?$"_s.arg(names.join(u'|')));
    QDir folder = target.absoluteDir();
    const QStringList candidates =
        folder.entryList({u".*.tmp*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : candidates) {
        if (leftover.match(candidate).hasMatch()) {
            folder.remove(candidate);
        }
    }
}

// Writes the file's bytes to `path` and waits until they are on the disk. Failures name
// `shown_name`, the file the player chose, not the hidden copy under construction.
void write_durably(const QString& path, const QString& shown_name,
                   const std::function<void(QFile&)>& write) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail_to_write(shown_name, file);
    }
    write(file);
    errno = 0;
    if (!file.flush()) {
        fail_to_write(shown_name, file);
    }
#if defined(Q_OS_UNIX)
    if (::fsync(file.handle()) != 0) {
        const QString why = reason(std::error_code(errno, std::generic_category()));
        throw FileError(CANNOT_WRITE.arg(shown_name, why), why);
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
bool copy_file_under_read_lock(sqlite::Connection& source, const QString& path,
                               const QString& shown_name) {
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
    write_durably(path, shown_name, [&](QFile& target) {
        constexpr qint64 CHUNK = 4 * 1024 * 1024;
        QByteArray buffer(int(std::min(CHUNK, std::max<qint64>(total, 1))), Qt::Uninitialized);
        for (qint64 offset = 0; offset < total; offset += buffer.size()) {
            const int amount = int(std::min<qint64>(buffer.size(), total - offset));
            const int result = file->pMethods->xRead(file, buffer.data(), amount, offset);
            if (result != SQLITE_OK) {
                throw DatabaseError(QString::fromUtf8(sqlite3_errstr(result)), result);
            }
            errno = 0;
            if (target.write(buffer.constData(), amount) != amount) {
                fail_to_write(shown_name, target);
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
        throw FileError(CANNOT_WRITE.arg(target.fileName(), reason(error)), reason(error));
    }
    temporary.release();
    sync_folder(target.absolutePath());
}

// Brings the scratch copy of a backup named `name` to the current version and makes sure it is
// a sound collection of exactly this version. Everything runs hardened: a crafted schema can
// neither act nor run for ever.
void migrate_and_check(const QString& scratch_path, const QString& name) {
    {
        sqlite::Connection connection =
            sqlite::Connection::open(scratch_path, sqlite::Connection::Mode::ReadWrite);
        harden(connection, scratch_path);
        try {
            connection.execute("PRAGMA foreign_keys = ON");
            repository::_migrate(connection);
            check_collection(connection, name);
        } catch (const DatabaseError& error) {
            refuse_file(name, connection, error, true);
        }
    }
    check_header(scratch_path, name, true);
}

} // namespace

namespace repository {

void _remove_stale_temporaries(const QString& path) {
    remove_stale_temporaries(path);
}

void _sync_folder(const QString& folder) {
    sync_folder(folder);
}

BackupInfo inspect_backup(const QString& path) {
    check_backup_file(path);
    sqlite::Connection connection = open_backup(path);
    return inspect_open_backup(connection, path);
}

} // namespace repository

bool SongRepository::is_working_file(const QString& path) const {
    for (const QString& suffix : {u""_s, u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        if (same_file(path, database_path() + suffix)) {
            return true;
        }
    }
    return false;
}

QString SongRepository::backup_to(const QString& target_path) const {
    // Before anything is written: the copy would replace the collection, or its journal, and
    // still be reported as a backup.
    if (is_working_file(target_path)) {
        throw InvalidArgument(BACKUP_IS_LIVE);
    }
    remove_stale_temporaries(target_path);
    sqlite::Connection source = _connect();
    const QString shown_name = QFileInfo(target_path).fileName();
    write_copy(target_path, [&source, &shown_name](const QString& temporary) {
        if (!copy_file_under_read_lock(source, temporary, shown_name)) {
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

    if (is_working_file(source_path)) {
        throw BackupError(SOURCE_IS_LIVE);
    }
    if (is_working_file(safety_copy_path)) {
        throw BackupError(SAFETY_COPY_IS_LIVE);
    }
    if (same_file(safety_copy_path, source_path)) {
        throw BackupError(SAFETY_COPY_IS_SOURCE);
    }

    backup_to(safety_copy_path);

    // The backup is brought to the current schema in a scratch copy beside the database, so the
    // working file changes in one single step, or not at all.
    const QFileInfo live(database_path());
    TemporaryDatabase scratch(create_temporary_file(live.absolutePath(), live.fileName()));
    write_scratch_copy(source, scratch.path());
    migrate_and_check(scratch.path(), QFileInfo(source_path).fileName());

    sqlite::Connection migrated_connection =
        sqlite::Connection::open(scratch.path(), sqlite::Connection::Mode::ReadOnly);
    sqlite::Connection working = _connect();
    copy_pages(migrated_connection, working);
    // The working file stays in the engine's default rollback-journal mode.
    working.execute("PRAGMA journal_mode = DELETE");
    _changed(WHOLE_COLLECTION);
    return info;
}

} // namespace taktstube
