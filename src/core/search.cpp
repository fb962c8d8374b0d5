// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search.h"

#include "core/text.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::song_search {

namespace {

// The folded query, or an empty text for a blank query.
QString folded_query(const QString& query) {
    return text::fold_case(query.trimmed());
}

bool folded_match(const QString& title, const QString& folded) {
    return folded.isEmpty() || text::fold_case(title).contains(folded);
}

} // namespace

bool matches_search(const QString& title, const QString& query) {
    return folded_match(title, folded_query(query));
}

QList<Song> filter_by_title(const QList<Song>& songs, const QString& query,
                            std::optional<qint64> keep) {
    const QString folded = folded_query(query);
    QList<Song> result;
    for (const Song& song : songs) {
        if ((keep && song.id == *keep) || folded_match(song.title, folded)) {
            result.append(song);
        }
    }
    return result;
}

QList<Song> find_songs(const QList<Song>& songs, const QString& query) {
    const QString folded = folded_query(query);
    if (folded.isEmpty()) {
        return songs;
    }
    QSet<qint64> hits;
    QSet<qint64> parents_of_hits;
    for (const Song& song : songs) {
        if (folded_match(song.title, folded)) {
            hits.insert(song.id);
            if (song.parent_id) {
                parents_of_hits.insert(*song.parent_id);
            }
        }
    }
    QList<Song> result;
    for (const Song& song : songs) {
        if (hits.contains(song.id) || parents_of_hits.contains(song.id) ||
            (song.parent_id && hits.contains(*song.parent_id))) {
            result.append(song);
        }
    }
    return result;
}

QString search_summary(const QString& query, qsizetype count) {
    QString found;
    if (count == 0) {
        found = u"kein Treffer"_s;
    } else {
        found = u"%1 Treffer"_s.arg(count);
    }
    return u"Suche „%1“ – %2."_s.arg(query.trimmed(), found);
}

} // namespace taktstube::song_search
