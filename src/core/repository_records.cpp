#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"

#include <QFileInfo>

namespace taktstube {

InvalidArgument::InvalidArgument(const QString& message)
    : std::invalid_argument(message.toStdString())
    , m_message(message) {}

DatabaseError::DatabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message) {}

std::optional<qint64> Song::days_since_practice(std::optional<QDate> today) const {
    if (!last_practiced_at) {
        return std::nullopt;
    }
    return last_practiced_at->date.daysTo(today.value_or(QDate::currentDate()));
}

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

QString _clean_category(const std::optional<QString>& category) {
    if (!category) {
        return NO_CATEGORY;
    }
    const QString trimmed = category->trimmed();
    return SONG_CATEGORIES.contains(trimmed) ? trimmed : NO_CATEGORY;
}

Song _song_from_row(const sqlite::Statement& row) {
    Song song{
        .id = row.integer("id"),
        .title = row.text("title"),
        .status = row.text("status"),
        .current_bpm = static_cast<int>(row.integer("current_bpm")),
        .target_bpm = static_cast<int>(row.integer("target_bpm")),
        .notes = row.text("notes"),
        .melody = row.flag("melody"),
        .bass = row.flag("bass"),
        .melody_and_bass = row.flag("melody_and_bass"),
        .memorized = row.flag("memorized"),
        .error_free = row.flag("error_free"),
    };
    if (row.has_column("parent_id") && !row.is_null("parent_id")) {
        song.parent_id = row.integer("parent_id");
    }
    if (row.has_column("category")) {
        song.category = row.text("category");
    }
    if (row.has_column("last_practiced_at")) {
        song.last_practiced_at = _optional_datetime(row.optional_text("last_practiced_at"));
    }
    if (row.has_column("practice_count")) {
        song.practice_count = static_cast<int>(row.integer("practice_count"));
    }
    if (row.has_column("attachment_count")) {
        song.attachment_count = static_cast<int>(row.integer("attachment_count"));
    }
    if (row.has_column("uid")) {
        song.uid = row.text("uid");
    }
    return song;
}

Attachment _attachment_from_row(const sqlite::Statement& row) {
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
