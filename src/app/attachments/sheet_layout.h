// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace taktstube::sheets {

// How far one turn goes: a whole page, or half of one, so that the top of the next page shows
// below the last lines of this one before the whole page changes.
enum class Turn { Whole, Half };
// Whether a page fills the window's height (turning page by page) or its width (turning by a
// screenful down a page taller than the window).
enum class Fit { Height, Width };

// One page, or part of one, as it stands in the window.
struct Piece {
    int page = 0;
    // The whole page drawn at this size …
    QSize page_size{};
    // … of which this part, in the page's own pixels at that size …
    QRectF source{};
    // … lands here in the window.
    QRectF target{};
};

// What the window shows between two turns.
struct Stop {
    QList<Piece> pieces{};
    int first_page = 0;
    int last_page = 0;
};

// Every stop from the first page to the last, for pages of these shapes in a window of this
// size. Two pages stand side by side when whole pages fitted to the height leave room for two.
QList<Stop> layout_stops(const QList<QSizeF>& page_shapes, const QSize& window, Turn turn,
                         Fit fit);

// The stop at which `page` begins to show, for keeping the place when the layout changes.
int stop_showing(const QList<Stop>& stops, int page);

// "Seite 3 von 7", "Seiten 3–4 von 7".
QString page_caption(const Stop& stop, int page_count);

} // namespace taktstube::sheets
