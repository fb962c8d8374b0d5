// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search.h"

#include "core/text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::song_search {

namespace {

// Rebuilt per thread: an ICU transliterator keeps state while it works.
const icu::Transliterator* transliterator(const char* id) {
    thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> made;
    auto& slot = made[id];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id),
                                                       UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

QString transliterated(const QString& text, const char* id) {
    const icu::Transliterator* rules = transliterator(id);
    if (rules == nullptr)
        return text;
    static_assert(sizeof(UChar) == sizeof(char16_t));
    icu::UnicodeString buffer(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
    rules->transliterate(buffer);
    return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
}

bool is_ascii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// A folded text as written and in the two ways German is typed without umlauts: spelt out
// ("fuerst") and without the dots ("furst"). Folding has already made ß "ss".
QStringList spellings(const QString& folded) {
    if (is_ascii(folded))
        return {folded};
    // Every keystroke of a search asks again for the same titles; transliterating is the
    // slow part, so the spellings are kept, and dropped wholesale once there are many.
    thread_local QHash<QString, QStringList> known;
    if (const auto found = known.constFind(folded); found != known.cend())
        return *found;
    QStringList forms{folded};
    for (const char* id : {"de-ASCII", "Latin-ASCII"}) {
        const QString form = transliterated(folded, id);
        if (!forms.contains(form))
            forms.append(form);
    }
    if (known.size() >= 20'000)
        known.clear();
    known.insert(folded, forms);
    return forms;
}

// The spellings of the trimmed, folded query; none for a blank query.
QStringList query_spellings(const QString& query) {
    const QString folded = text::fold_case(query.trimmed());
    return folded.isEmpty() ? QStringList{} : spellings(folded);
}

bool spelled_match(const QString& title, const QStringList& query_forms) {
    if (query_forms.isEmpty())
        return true;
    const QStringList title_forms = spellings(text::fold_case(title));
    for (const QString& title_form : title_forms) {
        for (const QString& query_form : query_forms) {
            if (title_form.contains(query_form))
                return true;
        }
    }
    return false;
}

} // namespace

bool matches_search(const QString& title, const QString& query) {
    return spelled_match(title, query_spellings(query));
}

QList<Song> filter_by_title(const QList<Song>& songs, const QString& query,
                            std::optional<qint64> keep) {
    const QStringList forms = query_spellings(query);
    QList<Song> result;
    for (const Song& song : songs) {
        if ((keep && song.id == *keep) || spelled_match(song.title, forms)) {
            result.append(song);
        }
    }
    return result;
}

Found find_songs(const QList<Song>& songs, const QString& query) {
    const QStringList forms = query_spellings(query);
    if (forms.isEmpty()) {
        return {.songs = songs, .hits = songs.size()};
    }
    QSet<qint64> hits;
    QSet<qint64> parents_of_hits;
    for (const Song& song : songs) {
        if (spelled_match(song.title, forms)) {
            hits.insert(song.id);
            if (song.parent_id) {
                parents_of_hits.insert(*song.parent_id);
            }
        }
    }
    Found found{.songs = {}, .hits = hits.size()};
    for (const Song& song : songs) {
        if (hits.contains(song.id) || parents_of_hits.contains(song.id) ||
            (song.parent_id && hits.contains(*song.parent_id))) {
            found.songs.append(song);
        }
    }
    return found;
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
