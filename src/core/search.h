// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QList>
#include <QString>
#include <optional>

// One rule for every title search and the rows a search brings along.
namespace taktstube::song_search {

// True when the trimmed, fully case-folded query occurs in the case-folded title; a blank
// query matches every title. Umlauts match both ways they are typed without them: "Fürst" is
// found by "fuerst" and "furst", "Fuerst" by "fürst"; ß matches "ss".
bool matches_search(const QString& title, const QString& query);

// The songs whose title matches, plus the song `keep`, in input order.
QList<Song> filter_by_title(const QList<Song>& songs, const QString& query,
                            std::optional<qint64> keep = std::nullopt);

struct Found {
    QList<Song> songs; // the hits with their family, in input order
    qsizetype hits = 0; // the titles that matched, without the family shown for context
};

// The hits with the piece of each hit part and the parts of each hit piece, in input order.
Found find_songs(const QList<Song>& songs, const QString& query);

// "Suche „{query}“ – {found}."
QString search_summary(const QString& query, qsizetype count);

} // namespace taktstube::song_search
