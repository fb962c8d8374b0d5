// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QPushButton;
class QWidget;

namespace taktstube {

struct Song;

namespace attachments {

inline constexpr int ATTACHMENT_ICON_SIZE = 15;

// "1 Anhang", "4 Anhänge".
QString counted_attachments(qint64 count);

// What a screen reader says for a clip button, and for its cell in a table:
// "Anhänge von Annenpolka: 2".
QString attachments_name(const QString& title, qint64 count);

// The clip button of a piece: its number of attachments, a click runs `action`.
QPushButton* attachment_button(const Song& song, std::function<void()> action);
// The same button in the middle of a table cell; a click runs `action` with the piece's id. It
// takes no focus: the keyboard reaches it through its cell (table_pages).
QWidget* attachment_cell(const Song& song, const std::function<void(qint64)>& action);

} // namespace attachments

} // namespace taktstube
