// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace taktstube {
struct Song;
}

// The search field above a piece chooser, which narrows its list and chooses a single hit; the
// search rule itself lives in core/search.h.
namespace taktstube::song_search {

inline const QString SEARCH_HINT = QStringLiteral("Tippen zum Suchen …");
inline const QString SEARCH_NAME = QStringLiteral("Suche");
// The field's ✕, for a screen reader and as its tooltip.
inline const QString CLEAR_SEARCH_NAME = QStringLiteral("Suche leeren");
inline const QString PART_TITLE_PREFIX = QStringLiteral("↳ ");
inline const QString NO_CATEGORY_HEADING = QStringLiteral("Ohne Kategorie");
inline const QString ALL_DRAWERS_HINT = QStringLiteral("Gesucht wird in allen Schubladen.");
inline constexpr int SONG_SEARCH_WIDTH = 260;
// Letters a piece chooser asks room for, whatever the length of its titles.
inline constexpr int PIECE_CHOOSER_MINIMUM_LETTERS = 16;

inline const QString SEARCH_FIELD_NAME = QStringLiteral("searchField");
inline const QString PAGE_HINT_NAME = QStringLiteral("pageHint");

QLabel* page_hint(const QString& text);

// A line edit that calls `refill` on every change of its text; `name` is what a screen reader
// calls it.
QLineEdit* make_search_field(std::function<void()> refill, const QString& name = SEARCH_NAME);

// The search field above a piece chooser; the chooser takes the column's width, not its titles'.
QVBoxLayout* searchable_column(QLineEdit* field, QComboBox* chooser);

// Return in `field`, the search field above `chooser`, chooses the first entry whose title it
// finds and goes no further: the dialog's default button is not pressed.
void choose_on_enter(QLineEdit* field, QComboBox* chooser);

// Appends a heading per category (in the fixed order, then "Ohne Kategorie") and its songs.
void add_songs_by_drawer(QComboBox* chooser, const QList<Song>& songs);

} // namespace taktstube::song_search
