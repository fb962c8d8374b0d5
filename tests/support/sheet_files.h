// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSizeF>

// Sheet-music files made for tests and benchmarks.
namespace taktstube::testing {

// A PDF of `pages` pages of `page_size` millimetres. Each half page is filled with its own
// colour, page_colour(page, lower), so that a picture of the window tells which half of which
// page it shows; with `notes`, the pages are white with staves, note heads and a title instead,
// as costly to draw as a real sheet.
QByteArray sheet_pdf(int pages, const QSizeF& page_size = QSizeF(210, 297), bool notes = false);
QColor page_colour(int page, bool lower_half);

// A photographed sheet: staves and notes on paper, as PNG.
QByteArray sheet_picture(int number, const QSize& size = QSize(1200, 1600));

// A one-page PDF that asks for a password before it shows anything.
QByteArray locked_pdf();

// The header of a BMP picture of this size, without its pixels.
QByteArray bmp_header(int width, int height);

// Whether two colours differ by at most `tolerance` in every channel.
bool near_colour(const QColor& seen, const QColor& expected, int tolerance = 24);

} // namespace taktstube::testing
