// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

// Turns database rows into Song and Attachment values and keeps the small rules these records
// carry, along with the constructors of the store's two exception types. A statement's column
// names are first resolved to positions in SongColumns, then _song_from_row reads each row through
// those positions and leaves the field of an absent optional column at its default. Attachments
// are read by name, and a linked one takes its size from the disk instead of the row. Titles of
// parts are built in one place, part_with_piece, for lists and sessions alike.
InvalidArgument::InvalidArgument(const QString& message)
    : std::invalid_argument(message.toStdString())
    , m_message(message) {}

DatabaseError::DatabaseError(const QString& message, int code, int system_error)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_code(code)
    , m_system_error(system_error) {}

// Whole calendar days, the time of day being ignored: practised on 1 March and asked about 4 March
// gives 3. A session dated after the given day gives a negative number.
std::optional<qint64> Song::days_since_practice(std::optional<QDate> today) const {
    if (!last_practiced_at) {
        return std::nullopt;
    }
    return last_practiced_at->date.daysTo(day_or_today(today));
}

// Both titles go through a single arg() call, so a "%2" inside the piece's title stays as it is
// instead of being replaced by the part's title.
QString part_with_piece(const QString& piece_title, const QString& part_title) {
    return u"%1 – %2"_s.arg(piece_title, part_title);
}

// Pieces are collected in a pass of their own because a part may come before its piece in the
// list. With piece 3 "Walzer" and its part 7 "Trio", id 7 maps to "Walzer – Trio".
QHash<qint64, QString> titles_with_pieces(const QList<Song>& songs) {
    QHash<qint64, QString> pieces;
    for (const Song& song : songs) {
        if (!song.is_part())
            pieces.insert(song.id, song.title);
    }
    QHash<qint64, QString> titles;
    for (const Song& song : songs) {
        // cend() stands for both a row without a parent and a parent absent from the list; either
        // way the row keeps its bare title.
        const auto piece = song.parent_id ? pieces.constFind(*song.parent_id) : pieces.cend();
        titles.insert(song.id,
                      piece != pieces.cend() ? part_with_piece(*piece, song.title) : song.title);
    }
    return titles;
}

QString PracticeSession::full_title() const {
    return piece_title.isEmpty() ? song_title : part_with_piece(piece_title, song_title);
}

// Content held in the database needs no file. For a link the disk is asked anew on each call, and
// a folder at that path does not count.
bool Attachment::is_available() const {
    if (!is_linked()) {
        return true;
    }
    const QFileInfo info(source_path);
    return info.exists() && info.isFile();
}

namespace repository {

std::optional<LocalDateTime> _optional_datetime(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    return LocalDateTime::from_iso(*stored);
}

// The comparison after trimming is exact; a name outside SONG_CATEGORIES becomes NO_CATEGORY
// instead of raising an error.
QString _clean_category(const std::optional<QString>& category) {
    if (!category) {
        return NO_CATEGORY;
    }
    const QString trimmed = category->trimmed();
    return SONG_CATEGORIES.contains(trimmed) ? trimmed : NO_CATEGORY;
}

namespace {

// _song_from_row tests positions with >= 0, so -1 makes it skip the field.
int optional_column(const sqlite::Statement& statement, std::string_view name) {
    return statement.has_column(name) ? statement.column(name) : -1;
}

} // namespace

// The first eleven columns belong in every Song statement, the last six may be left out. The
// positions hold only for the statement they were looked up in.
SongColumns::SongColumns(const sqlite::Statement& statement)
    : id(statement.column("id"))
    , title(statement.column("title"))
    , status(statement.column("status"))
    , current_bpm(statement.column("current_bpm"))
    , target_bpm(statement.column("target_bpm"))
    , notes(statement.column("notes"))
    , melody(statement.column("melody"))
    , bass(statement.column("bass"))
    , melody_and_bass(statement.column("melody_and_bass"))
    , memorized(statement.column("memorized"))
    , error_free(statement.column("error_free"))
    , parent_id(optional_column(statement, "parent_id"))
    , category(optional_column(statement, "category"))
    , last_practiced_at(optional_column(statement, "last_practiced_at"))
    , practice_count(optional_column(statement, "practice_count"))
    , attachment_count(optional_column(statement, "attachment_count"))
    , uid(optional_column(statement, "uid")) {}

// Resolves all names again on each call, so a loop over many rows should build SongColumns once
// and use the other overload.
Song _song_from_row(const sqlite::Statement& row) {
    return _song_from_row(row, SongColumns(row));
}

Song _song_from_row(const sqlite::Statement& row, const SongColumns& columns) {
    Song song{
        .id = row.integer(columns.id),
        .title = row.text(columns.title),
        .status = row.text(columns.status),
        .current_bpm = static_cast<int>(row.integer(columns.current_bpm)),
        .target_bpm = static_cast<int>(row.integer(columns.target_bpm)),
        .notes = row.text(columns.notes),
        .melody = row.flag(columns.melody),
        .bass = row.flag(columns.bass),
        .melody_and_bass = row.flag(columns.melody_and_bass),
        .memorized = row.flag(columns.memorized),
        .error_free = row.flag(columns.error_free),
    };
    // NULL marks a piece of its own, so parent_id then stays unset instead of becoming 0.
    if (columns.parent_id >= 0 && !row.is_null(columns.parent_id)) {
        song.parent_id = row.integer(columns.parent_id);
    }
    if (columns.category >= 0) {
        song.category = row.text(columns.category);
    }
    if (columns.last_practiced_at >= 0 && !row.is_null(columns.last_practiced_at)) {
        const std::string_view stored = row.utf8(columns.last_practiced_at);
        if (!stored.empty()) {
            song.last_practiced_at = LocalDateTime::from_iso(stored);
        }
    }
    if (columns.practice_count >= 0) {
        song.practice_count = static_cast<int>(row.integer(columns.practice_count));
    }
    if (columns.attachment_count >= 0) {
        song.attachment_count = static_cast<int>(row.integer(columns.attachment_count));
    }
    if (columns.uid >= 0) {
        song.uid = row.text(columns.uid);
    }
    return song;
}

Attachment _attachment_from_row(const sqlite::Statement& row) {
    // A stored time that from_iso cannot read becomes a default LocalDateTime, so the attachment
    // still shows up.
    Attachment attachment{
        .id = row.integer("id"),
        .song_id = row.integer("song_id"),
        .filename = row.text("filename"),
        .caption = row.text("caption"),
        .added_at = LocalDateTime::from_iso(row.text("added_at")).value_or(LocalDateTime{}),
    };
    if (row.has_column("source_path")) {
        attachment.source_path = row.text("source_path");
    }
    // A linked file is measured as it is now, with 0 when it is gone; the row's byte_size is read
    // only for embedded content.
    if (attachment.is_linked()) {
        const QFileInfo info(attachment.source_path);
        attachment.byte_size = info.exists() && info.isFile() ? info.size() : 0;
    } else {
        attachment.byte_size = row.integer("byte_size");
    }
    if (row.has_column("uid")) {
        attachment.uid = row.text("uid");
    }
    return attachment;
}

} // namespace repository

} // namespace taktstube
