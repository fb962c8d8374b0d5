// SPDX-License-Identifier: GPL-3.0-or-later
// Attachments: embedded bytes or links to files that stay where they are.

#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/media.h"
#include "core/sqlite.h"

#include <QFileInfo>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Adds, lists, edits and deletes attachment rows, which come in two kinds: bytes in content with
// an empty source_path, or NULL content with a path in source_path. The queries tell the kinds
// apart by source_path alone. Writing methods run one statement in a transaction, commit, and only
// then call _changed, so listeners never hear of a write that was rolled back. The listings and
// attachment() share one column list and one row converter, while attachment_content alone fetches
// the bytes.
const QString EMPTY_ATTACHMENT = u"Der Anhang ist leer."_s;
const QString MISSING_LINKED_FILE = u"Die Datei gibt es nicht: %1"_s;

// The blob itself is never read for a listing; length() only looks at the record header.
constexpr std::string_view ATTACHMENT_COLUMNS =
    "SELECT id, song_id, filename, caption, added_at, source_path, uid, "
    "length(content) AS byte_size FROM attachments ";

// The tail is appended as raw SQL, so it has to start with a clause such as WHERE; values belong
// in bound parameters.
std::string attachment_query(std::string_view tail) {
    return std::string(ATTACHMENT_COLUMNS) + std::string(tail);
}

// The file a link is to point at: absolute, symbolic links resolved, and a regular file (not a
// folder, device or pipe). Checked before the database is opened.
QFileInfo _linkable_file(const QString& source_path) {
    // canonicalFilePath() gives an empty string for a missing file or a dangling link. A link
    // noten.pdf leading to /musik/polka.pdf becomes /musik/polka.pdf, so the stored name is
    // polka.pdf.
    const QFileInfo resolved(QFileInfo(source_path).canonicalFilePath());
    if (resolved.filePath().isEmpty() || !resolved.isFile()) {
        throw InvalidArgument(MISSING_LINKED_FILE.arg(source_path));
    }
    return resolved;
}

// Parameters must be bound before this runs; no matching row gives an empty list.
QList<Attachment> read_attachments(sqlite::Statement& statement) {
    QList<Attachment> attachments;
    while (statement.step()) {
        attachments.append(repository::_attachment_from_row(statement));
    }
    return attachments;
}

} // namespace

qint64 SongRepository::add_attachment(const EmbeddedAttachmentFields& fields) {
    if (fields.content.isEmpty()) {
        throw InvalidArgument(EMPTY_ATTACHMENT);
    }
    const LocalDateTime added_at = fields.added_at.value_or(LocalDateTime::now());
    repository::_require_storable_time(added_at);
    sqlite::Connection connection = _connect();
    sqlite::Transaction transaction(connection);
    // The literal '' marks the row as embedded: attachment_content finds it by that, and
    // relink_attachment passes it over.
    connection
        .prepare("INSERT INTO attachments (song_id, filename, caption, added_at, content, "
                 "source_path) VALUES (?, ?, ?, ?, ?, '')")
        .bind_all(fields.song_id, fields.filename, fields.caption, added_at.to_iso_seconds(),
                  fields.content)
        .run();
    // The engine keeps this number per connection, so inserts made through other connections
    // cannot alter it.
    const qint64 id = connection.last_insert_id();
    transaction.commit();
    // Told after the commit, a listener that queries the store on its own connection already finds
    // the new row.
    _changed(Change::Attachments);
    return id;
}

qint64 SongRepository::link_attachment(const LinkedAttachmentFields& fields) {
    const QFileInfo file = _linkable_file(fields.source_path);
    const LocalDateTime added_at = fields.added_at.value_or(LocalDateTime::now());
    repository::_require_storable_time(added_at);
    sqlite::Connection connection = _connect();
    sqlite::Transaction transaction(connection);
    // The path cannot be empty here, because _linkable_file has refused that case, so this row
    // cannot pass for an embedded one.
    connection
        .prepare("INSERT INTO attachments (song_id, filename, caption, added_at, content, "
                 "source_path) VALUES (?, ?, ?, ?, NULL, ?)")
        .bind_all(fields.song_id, file.fileName(), fields.caption, added_at.to_iso_seconds(),
                  file.filePath())
        .run();
    const qint64 id = connection.last_insert_id();
    transaction.commit();
    _changed(Change::Attachments);
    return id;
}

QList<Attachment> SongRepository::list_attachments(qint64 song_id) const {
    sqlite::Connection connection = _connect();
    // Times are stored to the second, so attachments added within the same second tie on added_at
    // and id decides their order.
    sqlite::Statement statement =
        connection.prepare(attachment_query("WHERE song_id = ? ORDER BY added_at, id"));
    statement.bind(1, song_id);
    return read_attachments(statement);
}

std::optional<Attachment> SongRepository::attachment(qint64 id) const {
    sqlite::Connection connection = _connect();
    sqlite::Statement statement = connection.prepare(attachment_query("WHERE id = ?"));
    statement.bind(1, id);
    if (!statement.step()) {
        return std::nullopt;
    }
    return repository::_attachment_from_row(statement);
}

std::optional<QByteArray> SongRepository::attachment_content(qint64 id) const {
    sqlite::Connection connection = _connect();
    sqlite::Statement statement =
        connection.prepare("SELECT content FROM attachments WHERE id = ? AND source_path = ''");
    statement.bind(1, id);
    // The step has to come first: the column can be examined only once a row is there.
    if (!statement.step() || statement.is_null("content")) {
        return std::nullopt;
    }
    return statement.blob("content");
}

// Path and filename change together because the check during a restore refuses a link whose
// filename has another suffix than its path. Moving a link from noten.pdf to trio.png must
// therefore rename it too.
void SongRepository::relink_attachment(qint64 id, const QString& source_path) {
    const QFileInfo file = _linkable_file(source_path);
    sqlite::Connection connection = _connect();
    sqlite::Transaction transaction(connection);
    // Only a linked row may point elsewhere; an embedded one never turns into a link.
    connection
        .prepare(
            std::string("UPDATE attachments SET source_path = ?, filename = ?, updated_at = ") +
            repository::UTC_STAMP_SQL + " WHERE id = ? AND source_path <> ''")
        .bind_all(file.filePath(), file.fileName(), id)
        .run();
    transaction.commit();
    // An unknown or embedded id matches no row; the commit then changes nothing, and listeners are
    // told all the same.
    _changed(Change::Attachments);
}

QList<Attachment> SongRepository::linked_attachments() const {
    sqlite::Connection connection = _connect();
    sqlite::Statement statement =
        connection.prepare(attachment_query("WHERE source_path <> '' ORDER BY added_at, id"));
    return read_attachments(statement);
}

void SongRepository::update_attachment_caption(qint64 id, const QString& caption) {
    sqlite::Connection connection = _connect();
    sqlite::Transaction transaction(connection);
    // UTC_STAMP_SQL is joined in as an SQL expression for the engine to evaluate; bound as a
    // value, it would be stored as plain text.
    connection
        .prepare(std::string("UPDATE attachments SET caption = ?, updated_at = ") +
                 repository::UTC_STAMP_SQL + " WHERE id = ?")
        .bind_all(caption, id)
        .run();
    transaction.commit();
    _changed(Change::Attachments);
}

void SongRepository::delete_attachment(qint64 id) {
    sqlite::Connection connection = _connect();
    sqlite::Transaction transaction(connection);
    connection.prepare("DELETE FROM attachments WHERE id = ?").bind(1, id).run();
    transaction.commit();
    _changed(Change::Attachments);
}

namespace repository {

// Works on the caller's connection, so inside a transaction the names come from the same state of
// the file as the caller's other reads.
QSet<qint64> _rows_with_sheet_music(sqlite::Connection& connection) {
    QSet<qint64> rows;
    sqlite::Statement names = connection.prepare("SELECT song_id, filename FROM attachments");
    while (names.step()) {
        if (media::is_sheet_music(names.text("filename"))) {
            // Column 0 is song_id, so the SELECT order matters. The set folds repeats: a song with
            // two PDFs and a picture appears once.
            rows.insert(names.integer(0));
        }
    }
    return rows;
}

} // namespace repository

} // namespace taktstube
