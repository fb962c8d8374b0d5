// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

namespace taktstube::sheets {

// Pictures larger than this many pixels are not shown: decoding one would take hundreds of
// megabytes for a page that the screen shows at a fraction of its size.
inline constexpr qint64 MAX_PICTURE_PIXELS = 64LL * 1000 * 1000;

// One attachment as the sheet-music window reads it: its bytes from the store, or the file it is
// linked to.
struct SheetFile {
    qint64 attachment_id = 0;
    QString name{};
    std::optional<QByteArray> content{};
    std::optional<QString> path{};
};

// The pages of a PDF file or of a row of pictures, drawn on demand at any size.
class Pages {
public:
    virtual ~Pages() = default;
    virtual int count() const = 0;
    // The page's shape, in any unit.
    virtual QSizeF shape(int page) const = 0;
    // Why the page cannot be shown; empty when it can.
    virtual QString page_error(int page) const = 0;
    // The page drawn at `size` on white paper; a null image when it cannot be drawn.
    virtual QImage render(int page, const QSize& size) = 0;
    // The attachment the page comes from.
    virtual qint64 attachment_of(int page) const = 0;
};

// The pages, or why there are none.
struct OpenedPages {
    std::unique_ptr<Pages> pages{};
    QString error{};
};

OpenedPages open_pdf(const SheetFile& file);
// Every picture a page of its own, in the given order. A picture that cannot be shown becomes a
// page that says why.
OpenedPages open_pictures(const QList<SheetFile>& files);

// White paper turned dark and dark ink light, in the colours of a dark appearance.
QImage night_view(const QImage& page, const QColor& paper, const QColor& ink);

} // namespace taktstube::sheets
