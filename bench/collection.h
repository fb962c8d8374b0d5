// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A heavy player's collection for the benchmarks: 2,000 pieces and parts, practice sessions
// spread over five years (50,000 unless told otherwise) and 200 attachments, 20 of them 5 MB.
#include <QDate>
#include <QList>
#include <QString>

namespace taktstube::bench {

inline constexpr int COLLECTION_SIZE = 2000;
inline constexpr int SESSION_COUNT = 50000;
inline constexpr int ATTACHMENT_COUNT = 200;
inline const QDate TODAY(2026, 12, 16);

struct Collection {
    QList<qint64> song_ids;
    QList<qint64> session_ids;
    qint64 song_with_big_attachments = 0;
};

// Fills a new database at `database_path` with plain SQL in one transaction; linked files go
// into `linked_folder`. With `attachments` false the file stays small.
Collection generate(const QString& database_path, const QString& linked_folder,
                    int session_count = SESSION_COUNT, bool attachments = true);

// "load 1.23 0.98 0.77": printed beside every figure, since the machine may be shared.
QString load_average();

} // namespace taktstube::bench
