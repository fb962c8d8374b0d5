// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/local_datetime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace taktstube {
struct BackupInfo;
struct PracticeSession;
struct PracticeTotals;
struct Song;
} // namespace taktstube

namespace taktstube::csv {

inline const QString CSV_DELIMITER = QStringLiteral(";");

inline const QStringList DIARY_HEADERS = {
    QStringLiteral("Datum"),        QStringLiteral("Uhrzeit"),
    QStringLiteral("Stück / Teil"), QStringLiteral("Übezeit (Minuten)"),
    QStringLiteral("Tempo (BPM)"),  QStringLiteral("Melodie"),
    QStringLiteral("Bass"),         QStringLiteral("M+B"),
    QStringLiteral("Auswendig"),    QStringLiteral("Fehlerfrei"),
    QStringLiteral("Notiz"),
};

inline const QStringList LIBRARY_HEADERS = {
    QStringLiteral("Stück / Teil"),
    QStringLiteral("Gehört zu"),
    QStringLiteral("Kategorie"),
    QStringLiteral("Stand"),
    QStringLiteral("Derzeitiges Tempo"),
    QStringLiteral("Zieltempo"),
    QStringLiteral("Melodie"),
    QStringLiteral("Bass"),
    QStringLiteral("M+B"),
    QStringLiteral("Auswendig"),
    QStringLiteral("Fehlerfrei"),
    QStringLiteral("Zuletzt geübt"),
    QStringLiteral("Übeeinheiten"),
    QStringLiteral("Notizen"),
};

// Both exports: UTF-8 with byte-order mark, ";" between fields, CR LF after every row, quotes
// only where a field needs them. They return the target path and throw FileError when the file
// cannot be written; an older file at the target then stays as it was.
QString export_diary_csv(const QList<PracticeSession>& sessions, const QString& target);
QString export_library_csv(const QList<Song>& songs, const QString& target);
// Writes `content` to `target`, its folder created when missing, beside the target first and
// renamed into place, so an older file survives any failure; returns the target. Throws a
// FileError that names the file and why.
QString save_file(const QString& target, const QByteArray& content);
QString _write_rows(const QString& target, const QStringList& headers,
                    const QList<QStringList>& rows);

// File names without folder; the date or time defaults to the current local one.
QString backup_filename(std::optional<QDate> today = std::nullopt);
QString restore_copy_filename(std::optional<LocalDateTime> now = std::nullopt);
QString diary_filename(std::optional<QDate> today = std::nullopt);
QString library_filename(std::optional<QDate> today = std::nullopt);

// "ja" / "nein".
QString _yes_no(bool value);
// "{count} {word}", the singular exactly for 1.
QString _counted(qint64 count, const QString& singular, const QString& plural);
// "12 Stücke und 3 Teile"; the parts only when there are any.
QString _songs_and_parts(qint64 songs, qint64 parts);
// "12 Stücke und 3 Teile mit 1 Übeeinheit": what a restore would replace.
QString describe_stock(const PracticeTotals& totals);
// Name, the file's time (left out when unreadable), an empty line, then what the backup holds.
QString describe_backup(const BackupInfo& info);

} // namespace taktstube::csv
