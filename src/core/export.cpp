// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export.h"

#include "core/error_reasons.h"
#include "core/file_error.h"
#include "core/repository.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::csv {

namespace {

// Writes the diary and the song library as CSV, names the files for exports and backups, and words
// the German summaries of a stock or backup. Each export turns its records into rows of finished
// cell texts, in the order of its header list; _write_rows then quotes and joins them, and
// save_file puts the bytes on disk. Cell text passes through single_line, text_cell and quoted in
// that order, so that each step sees the result of the one before. Write failures leave save_file
// as a FileError and pass through the exports unchanged.
const QString DATE_FORMAT = u"dd.MM.yyyy"_s;
const QString TIME_FORMAT = u"HH:mm"_s;
// Without colons, which Windows forbids in file names: 19:05:07 becomes "190507".
const QString STAMP_TIME_FORMAT = u"HHmmss"_s;
const QString ROW_END = u"\r\n"_s;
// Spreadsheet programs such as Excel use this mark to recognise UTF-8; without it umlauts may come
// out garbled.
const QByteArray BYTE_ORDER_MARK = QByteArrayLiteral("\xEF\xBB\xBF");

const QString YES = u"ja"_s;
const QString NO = u"nein"_s;

const QString BACKUP_NAME = u"taktstube-sicherung-%1.db"_s;
const QString RESTORE_COPY_NAME = u"taktstube-vor-dem-einlesen-%1-%2.db"_s;
const QString DIARY_NAME = u"taktstube-tagebuch-%1.csv"_s;
const QString LIBRARY_NAME = u"taktstube-stuecke-%1.csv"_s;

const QString SONG_SINGULAR = u"Stück"_s;
const QString SONG_PLURAL = u"Stücke"_s;
const QString PART_SINGULAR = u"Teil"_s;
const QString PART_PLURAL = u"Teile"_s;
const QString SESSION_SINGULAR = u"Übeeinheit"_s;
const QString SESSION_PLURAL = u"Übeeinheiten"_s;
const QString ATTACHMENT_SINGULAR = u"Anhang"_s;
const QString ATTACHMENT_PLURAL = u"Anhänge"_s;

const QString SONGS_AND_PARTS = u"%1 und %2"_s;
const QString STOCK = u"%1 mit %2"_s;
const QString BACKUP_NAME_LINE = u"„%1“"_s;
const QString BACKUP_TIME_LINE = u"Stand der Datei: %1"_s;
const QString LAST_PRACTICE = u", zuletzt am %1"_s;
const QString ONLY_LINKED = u", davon %1 nur verknüpft"_s;

const QString WRITE_FAILED = u"Die Datei „%1“ ließ sich nicht schreiben: %2"_s;

// Wraps a field in quotes when it holds the delimiter, a quote or a line break, which would
// otherwise end the field or row early. The field a;"b" becomes "a;""b""".
QString quoted(const QString& field) {
    static const QString needs_quotes = CSV_DELIMITER + u"\"\r\n"_s;
    if (std::none_of(field.cbegin(), field.cend(),
                     [](QChar c) { return needs_quotes.contains(c); })) {
        return field;
    }
    QString inner = field;
    // Inner quotes are doubled before the outer pair is added; the other way round the enclosing
    // quotes would be doubled too.
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

// A spreadsheet takes a cell that begins with one of these for a formula, so a shared title or
// note could make it compute or fetch something when the file is opened. A leading apostrophe
// is the common way to keep such a cell plain text.
QString text_cell(const QString& text) {
    static const QString formula_starts = u"=+-@\t\r"_s;
    if (!text.isEmpty() && formula_starts.contains(text.front())) {
        return u'\'' + text;
    }
    return text;
}

// A spreadsheet row per note: each line break becomes one blank (CR LF counts as one break).
QString single_line(QString notes) {
    // The pair has to go first: replacing the line feed alone would leave a stray carriage return
    // in front of the blank.
    notes.replace(u"\r\n"_s, u" "_s);
    notes.replace(u'\n', u' ');
    return notes;
}

// An invalid date yields an empty text, hence an empty cell.
QString date_text(const QDate& date) {
    return date.toString(DATE_FORMAT);
}

QString number(qint64 value) {
    return QString::number(value);
}

// Year first, so file names that differ only in this date sort by day.
QString iso_date(std::optional<QDate> today) {
    return day_or_today(today).toString(Qt::ISODate);
}

} // namespace

QString _yes_no(bool value) {
    return value ? YES : NO;
}

QString _counted(qint64 count, const QString& singular, const QString& plural) {
    return u"%1 %2"_s.arg(number(count), count == 1 ? singular : plural);
}

QString _songs_and_parts(qint64 songs, qint64 parts) {
    const QString counted_songs = _counted(songs, SONG_SINGULAR, SONG_PLURAL);
    if (parts < 1) {
        return counted_songs;
    }
    return SONGS_AND_PARTS.arg(counted_songs, _counted(parts, PART_SINGULAR, PART_PLURAL));
}

QString describe_stock(const PracticeTotals& totals) {
    return STOCK.arg(_songs_and_parts(totals.song_count, totals.part_count),
                     _counted(totals.session_count, SESSION_SINGULAR, SESSION_PLURAL));
}

QString describe_backup(const BackupInfo& info) {
    const QFileInfo file(info.path);
    QStringList lines{BACKUP_NAME_LINE.arg(file.fileName())};
    const QDateTime modified = file.lastModified();
    // A file that is missing or gives no time has an invalid timestamp; its line is then dropped
    // while the rest of the summary stays.
    if (modified.isValid()) {
        lines.append(BACKUP_TIME_LINE.arg(
            modified.toLocalTime().toString(DATE_FORMAT + u' ' + TIME_FORMAT)));
    }
    lines.append(QString());
    lines.append(_songs_and_parts(info.song_count, info.part_count));
    QString sessions = _counted(info.session_count, SESSION_SINGULAR, SESSION_PLURAL);
    // Checks both that a moment exists and that its date is valid, since an invalid one would
    // leave "zuletzt am" without a date.
    if (info.last_practiced_at && info.last_practiced_at->date.isValid()) {
        sessions += LAST_PRACTICE.arg(date_text(info.last_practiced_at->date));
    }
    lines.append(sessions);
    if (info.attachment_count > 0) {
        QString attachments =
            _counted(info.attachment_count, ATTACHMENT_SINGULAR, ATTACHMENT_PLURAL);
        // Nested under the attachment count because the words only make sense after it: 3
        // attachments with 1 linked read "3 Anhänge, davon 1 nur verknüpft".
        if (info.linked_count > 0) {
            attachments += ONLY_LINKED.arg(info.linked_count);
        }
        lines.append(attachments);
    }
    return lines.join(u'\n');
}

QString backup_filename(std::optional<QDate> today) {
    return BACKUP_NAME.arg(iso_date(today));
}

QString restore_copy_filename(std::optional<LocalDateTime> now) {
    // Date and time both come from this one moment, so a call around midnight cannot pair the old
    // day with the new time.
    const LocalDateTime moment = now.value_or(LocalDateTime::now());
    return RESTORE_COPY_NAME.arg(moment.date.toString(Qt::ISODate),
                                 moment.time.toString(STAMP_TIME_FORMAT));
}

QString diary_filename(std::optional<QDate> today) {
    return DIARY_NAME.arg(iso_date(today));
}

QString library_filename(std::optional<QDate> today) {
    return LIBRARY_NAME.arg(iso_date(today));
}

// Expects every row to have as many fields as the headers, in the same order; nothing here checks
// it, and a mismatch would shift cells under the wrong heading.
QString _write_rows(const QString& target, const QStringList& headers,
                    const QList<QStringList>& rows) {
    QString text;
    const auto append_row = [&](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // The delimiter goes before each field but the first, so no row ends with an extra,
            // empty column.
            if (i > 0) {
                text += CSV_DELIMITER;
            }
            text += quoted(fields.at(i));
        }
        text += ROW_END;
    };
    append_row(headers);
    for (const QStringList& row : rows) {
        append_row(row);
    }
    return save_file(target, BYTE_ORDER_MARK + text.toUtf8());
}

QString save_file(const QString& target, const QByteArray& content) {
    // A failing mkpath shows up below as the system's reason why the file cannot be opened.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Written beside the target and renamed into place, so an older file survives any failure.
    // Qt keeps only an English text of a failure, or none, so errno is read right after each
    // call; the flush before the commit writes the bytes while errno still tells why not.
    QSaveFile file(target);
    // Takes errno first, before any other call can change it, and builds the reason before
    // cancelWriting, while the file still describes the original failure. It always throws, so the
    // code after each check may rely on success.
    const auto fail = [&] {
        const int error_number = errno;
        const QString reason = reasons::of_file(file, error_number);
        file.cancelWriting();
        // The name and reason go in with one arg call, so a "%2" within a path stays as it is.
        throw FileError(WRITE_FAILED.arg(target, reason));
    };
    // Successful calls do not reset errno, so an old value could pass for the reason. If it is
    // still 0 after a failure, of_file turns to the file's own error state.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
    }
    errno = 0;
    // Fewer bytes accepted than given counts as a failure, and flush runs only once all of them
    // were accepted.
    if (file.write(content) != content.size() || !file.flush()) {
        fail();
    }
    errno = 0;
    if (!file.commit()) {
        fail();
    }
    return target;
}

QString export_diary_csv(const QList<PracticeSession>& sessions, const QString& target) {
    QList<QStringList> rows;
    rows.reserve(sessions.size());
    for (const PracticeSession& session : sessions) {
        // The order must match DIARY_HEADERS. Free text goes through text_cell, while numbers and
        // dates stay bare so that a spreadsheet can calculate with them.
        rows.append({
            date_text(session.practiced_at.date),
            session.practiced_at.time.toString(TIME_FORMAT),
            text_cell(session.full_title()),
            number(session.duration_minutes),
            number(session.practiced_bpm),
            _yes_no(session.melody),
            _yes_no(session.bass),
            _yes_no(session.melody_and_bass),
            _yes_no(session.memorized),
            _yes_no(session.error_free),
            text_cell(single_line(session.notes)),
        });
    }
    return _write_rows(target, DIARY_HEADERS, rows);
}

QString export_library_csv(const QList<Song>& songs, const QString& target) {
    // Titles are gathered in a pass of their own, so a part finds its piece even when the piece
    // comes later in the list.
    QHash<qint64, QString> piece_titles;
    for (const Song& song : songs) {
        if (!song.is_part()) {
            piece_titles.insert(song.id, song.title);
        }
    }
    QList<QStringList> rows;
    rows.reserve(songs.size());
    for (const Song& song : songs) {
        // The order must match LIBRARY_HEADERS. A part whose piece is not in the list gets an
        // empty second cell, because the hash returns an empty string for an unknown id.
        rows.append({
            text_cell(song.title),
            text_cell(song.parent_id ? piece_titles.value(*song.parent_id) : QString()),
            text_cell(song.category),
            text_cell(song.status),
            number(song.current_bpm),
            number(song.target_bpm),
            _yes_no(song.melody),
            _yes_no(song.bass),
            _yes_no(song.melody_and_bass),
            _yes_no(song.memorized),
            _yes_no(song.error_free),
            song.last_practiced_at ? date_text(song.last_practiced_at->date) : QString(),
            number(song.practice_count),
            text_cell(single_line(song.notes)),
        });
    }
    return _write_rows(target, LIBRARY_HEADERS, rows);
}

} // namespace taktstube::csv
