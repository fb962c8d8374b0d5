// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/sheet_layout.h"

#include <QString>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::sheets {

namespace {

// A page as large as fits into `room`, keeping its shape.
QSize fitted(const QSizeF& shape, const QSizeF& room) {
    // A shape without width or height would make the ratios below divide by zero, so such a page
    // shrinks to a single pixel.
    if (shape.width() <= 0 || shape.height() <= 0) {
        return QSize(1, 1);
    }
    // The smaller ratio decides, so neither side overshoots: a 600 by 800 shape in a room of 900
    // by 1000 has ratios 1.5 and 1.25 and becomes 750 by 1000.
    const double scale = std::min(room.width() / shape.width(), room.height() / shape.height());
    return QSize(std::max(1, qRound(shape.width() * scale)),
                 std::max(1, qRound(shape.height() * scale)));
}

// The width is given and the height follows from the shape, so the result may be taller than the
// window: 600 by 800 at width 900 becomes 1200 high.
QSize width_fitted(const QSizeF& shape, int width) {
    if (shape.width() <= 0 || shape.height() <= 0) {
        return QSize(1, 1);
    }
    return QSize(std::max(1, width), std::max(1, qRound(shape.height() * width / shape.width())));
}

// Source and target have the same size, so the page is moved to its place but not scaled again.
Piece whole(int page, const QSize& size, const QPointF& at) {
    return Piece{.page = page,
                 .page_size = size,
                 .source = QRectF(QPointF(0, 0), QSizeF(size)),
                 .target = QRectF(at, QSizeF(size))};
}

// Needs at least one shape, since the first is read at once; layout_stops turns empty lists away
// before calling.
QList<Stop> height_fitted_stops(const QList<QSizeF>& shapes, const QSize& window, Turn turn) {
    const QSizeF room(window);
    QList<Stop> stops;
    const QSize first = fitted(shapes.front(), room);
    // The first page alone decides for the whole list: if it comes out 750 wide, the window must
    // be at least 1500 wide.
    const bool side_by_side =
        turn == Turn::Whole && shapes.size() > 1 && 2 * first.width() <= window.width();
    if (side_by_side) {
        // Fitting each page to half the window keeps a later, wider page from pushing the pair
        // over the edge.
        const QSizeF half_room(window.width() / 2.0, window.height());
        // An odd page at the end stands alone: five pages give the stops 0–1, 2–3 and 4.
        for (int page = 0; page < shapes.size(); page += 2) {
            Stop stop{.first_page = page, .last_page = std::min<int>(page + 1, shapes.size() - 1)};
            const QSize left = fitted(shapes[page], half_room);
            const QSize right =
                stop.last_page > page ? fitted(shapes[page + 1], half_room) : QSize(0, 0);
            // The pair is centred as one block with no gap between the pages. A lone last page has
            // a right width of 0 and so lands in the middle.
            const double x = (window.width() - left.width() - right.width()) / 2.0;
            stop.pieces.append(whole(page, left, {x, (window.height() - left.height()) / 2.0}));
            if (stop.last_page > page) {
                stop.pieces.append(whole(page + 1, right,
                                         {x + left.width(), (window.height() - right.height()) / 2.0}));
            }
            stops.append(stop);
        }
        return stops;
    }
    const double middle = window.height() / 2.0;
    for (int page = 0; page < shapes.size(); ++page) {
        const QSize size = fitted(shapes[page], room);
        const double x = (window.width() - size.width()) / 2.0;
        stops.append(Stop{.pieces = {whole(page, size, {x, (window.height() - size.height()) / 2.0})},
                          .first_page = page,
                          .last_page = page});
        // Between two whole pages comes one split stop, so three pages give five stops: 0, 0|1, 1,
        // 1|2, 2. The last page has no successor and gets none.
        if (turn == Turn::Half && page + 1 < shapes.size()) {
            // The lower half of this page stays in view above the top of the next one.
            const QSize next = fitted(shapes[page + 1], room);
            const double next_x = (window.width() - next.width()) / 2.0;
            // Both halves meet at the window's middle. As no page is taller than the window,
            // neither half reaches beyond its edge.
            const double lower = size.height() / 2.0;
            const double upper = next.height() / 2.0;
            Stop split{.first_page = page, .last_page = page + 1};
            split.pieces.append(Piece{.page = page,
                                      .page_size = size,
                                      .source = QRectF(0, size.height() - lower, size.width(), lower),
                                      .target = QRectF(x, middle - lower, size.width(), lower)});
            split.pieces.append(Piece{.page = page + 1,
                                      .page_size = next,
                                      .source = QRectF(0, 0, next.width(), upper),
                                      .target = QRectF(next_x, middle, next.width(), upper)});
            stops.append(split);
        }
    }
    return stops;
}

QList<Stop> width_fitted_stops(const QList<QSizeF>& shapes, const QSize& window, Turn turn) {
    QList<Stop> stops;
    // Half turns move by half a window; at least one pixel, or a window one pixel high would never
    // get further down the page.
    const int step = turn == Turn::Whole ? window.height() : std::max(1, window.height() / 2);
    for (int page = 0; page < shapes.size(); ++page) {
        const QSize size = width_fitted(shapes[page], window.width());
        // A page that fits needs no scrolling: it gets one stop, centred vertically, whichever
        // turn is chosen.
        if (size.height() <= window.height()) {
            stops.append(Stop{.pieces = {whole(page, size, {0, (window.height() - size.height()) / 2.0})},
                              .first_page = page,
                              .last_page = page});
            continue;
        }
        const int last_offset = size.height() - window.height();
        // The last step is cut short so that the page's foot ends at the window's foot. A page
        // 1200 high in a window 500 high has last_offset 700 and stops at 0, 500 and 700, or with
        // half turns at 0, 250, 500 and 700.
        for (int offset = 0;; offset = std::min(offset + step, last_offset)) {
            stops.append(Stop{.pieces = {Piece{.page = page,
                                               .page_size = size,
                                               .source = QRectF(0, offset, size.width(), window.height()),
                                               .target = QRectF(0, 0, size.width(), window.height())}},
                              .first_page = page,
                              .last_page = page});
            if (offset == last_offset) {
                break;
            }
        }
    }
    return stops;
}

} // namespace

QList<Stop> layout_stops(const QList<QSizeF>& page_shapes, const QSize& window, Turn turn,
                         Fit fit) {
    if (page_shapes.isEmpty() || window.width() < 1 || window.height() < 1) {
        return {};
    }
    return fit == Fit::Height ? height_fitted_stops(page_shapes, window, turn)
                              : width_fitted_stops(page_shapes, window, turn);
}

// A stop that starts with the page wins over an earlier one that merely contains it. With half
// turns page 1 is in the split stop 0|1 too, but the first loop passes that by and finds the stop
// where page 1 stands whole.
int stop_showing(const QList<Stop>& stops, int page) {
    for (int index = 0; index < stops.size(); ++index) {
        if (stops[index].first_page == page) {
            return index;
        }
    }
    // Reached for the right-hand page of a pair, which no stop starts with: page 3 is found in the
    // stop 2–3.
    for (int index = 0; index < stops.size(); ++index) {
        if (stops[index].first_page <= page && page <= stops[index].last_page) {
            return index;
        }
    }
    // A page past the end gives the last stop. Without stops the answer is still 0, so the caller
    // must check for an empty list before using it as an index.
    return stops.isEmpty() || page < 0 ? 0 : int(stops.size()) - 1;
}

// Pages count from 0 inside and from 1 in the text, hence the added ones.
QString page_caption(const Stop& stop, int page_count) {
    if (stop.first_page == stop.last_page) {
        return u"Seite %1 von %2"_s.arg(stop.first_page + 1).arg(page_count);
    }
    return u"Seiten %1–%2 von %3"_s.arg(stop.first_page + 1).arg(stop.last_page + 1).arg(page_count);
}

} // namespace taktstube::sheets
