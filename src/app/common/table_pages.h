// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QHeaderView>
#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTableWidgetItem;

namespace taktstube {

struct Song;

// Draws an item's check box in the middle of its cell and takes left clicks on it (and up to
// CLICK_MARGIN pixels beside it) and the space bar. Left to Qt, the box would sit at the cell's
// left edge.
class CentredCheckDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int CLICK_MARGIN = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    QRect _indicator_rect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// A table whose sized-to-contents columns measure each different cell look once. Qt measures
// every cell of up to a thousand rows whenever the table changes size (several times while a
// window first shows), shaping the text of each; thousands of rows hold only a few hundred
// different texts. The rows measured and the widths found are those of QTableView's own measure.
class ContentSizedTable : public QTableWidget {
public:
    ContentSizedTable(int rows, int columns, QWidget* parent = nullptr);
    ~ContentSizedTable() override;

    int sizeHintForColumn(int column) const override;

protected:
    void changeEvent(QEvent* event) override;
    // Also called when a cell widget is placed.
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;

private:
    // The rows, in logical numbers, that QTableView measures for a column's width.
    QList<int> _measured_rows() const;

    struct Widths {
        const QAbstractItemDelegate* delegate = nullptr;
        QHash<QString, int> by_look;
        // The last answer, good while neither the cells nor the rows measured have changed.
        quint64 generation = 0;
        QList<int> rows;
        int width = -1;
    };
    // Everything the view's item option holds that bears on a width; a change forgets them all.
    mutable QString m_option_key;
    mutable QHash<int, Widths> m_widths;
    // Counts the changes of the cells.
    quint64 m_generation = 1;
};

// Building blocks shared by the library and the diary pages.
namespace table_pages {

// How a row of the library or the diary is opened for editing.
inline const QString EDIT_HINT =
    QStringLiteral("Zum Bearbeiten: Doppelklick, Eingabetaste oder Rechtsklick.");

inline const QString EMPTY_CELL = QStringLiteral("–");

// The column of the clip buttons.
inline constexpr int ATTACHMENT_COLUMN_WIDTH = 104;

// Opens the attachments of the current row; the row menu shows it beside its entry.
inline constexpr QKeyCombination OPEN_ATTACHMENTS_KEYS = Qt::CTRL | Qt::SHIFT | Qt::Key_A;

// How long a piece has waited, in words: "noch nie", "heute", "gestern", "vor 9 Tagen".
QString format_waited(const Song& song, std::optional<QDate> today = std::nullopt);

// A cell widget that keeps the button at its natural width in the middle of the cell.
QWidget* _centred_cell(QPushButton* button);

// A text-less item holding a check box; user-checkable only when `interactive`.
QTableWidgetItem* _checkbox_item(bool checked, bool interactive);

// The item under a clip button: no text of its own, but the button's words for a screen
// reader, which finds no buttons inside a table.
QTableWidgetItem* _attachments_item(const QString& accessible_text);

void _centre_checkboxes(QTableWidget* table, const QList<int>& columns);
void _align_headers(QTableWidget* table, const QList<int>& centred_columns);
void _set_readable_selection_colors(QTableWidget* table);
// A read-only table of whole-row selection with alternating rows, no row numbers, and columns
// sized to their contents unless the caller says otherwise. Tab and Shift+Tab leave it for the
// controls around it; the arrow keys move from cell to cell.
QTableWidget* _make_table(const QString& object_name, const QStringList& headers);
// Opens a row's attachments from the keyboard: the space bar or Enter on the row's cell in
// `column`, and OPEN_ATTACHMENTS_KEYS anywhere in the row. The clip buttons in that column take
// no focus, or Tab would walk through every one of them.
void _open_attachments_by_keys(QTableWidget* table, int column, std::function<void(int row)> open);
// Calls `action` whenever other rows may have come into view: on scrolling, and when the
// table's viewport is shown or resized.
void _on_rows_coming_into_view(QTableWidget* table, std::function<void()> action);
// Gives `fitted_column` the width its cells need as far as the table has room for it, and
// `rest_column` what is left, at least `rest_minimum`: a note column is often empty, and a
// fixed share of it would cut the titles beside it in a small window.
void _share_width(QTableWidget* table, int fitted_column, int rest_column, int rest_minimum);

// The page: the optional top widget on a row of its own, the hint with the optional search field
// and the action button at the right, then the table.
QWidget* _build_table_page(QLabel* hint, QPushButton* action_button, QTableWidget* table,
                           QWidget* top_widget = nullptr, QLineEdit* search_field = nullptr);

// Shows `menu` at the clicked viewport position and waits for the choice.
QAction* run_row_menu(QMenu& menu, QTableWidget* table, const QPoint& position);

enum class RowAction { None, Edit, Attachments, SheetMusic, Delete };
// The row menu of the library and the diary: "Bearbeiten …", "Anhänge öffnen", then "Löschen …".
// With `sheet_music` given, "Noten" follows the attachments, enabled when it is true.
RowAction ask_row_action(QTableWidget* table, const QPoint& position,
                         std::optional<bool> sheet_music = std::nullopt);

// The first and last row in view, widened by `margin` rows on each side so that a small scroll
// never shows a row that was left out; absent for an empty table.
std::optional<std::pair<int, int>> rows_in_view(const QTableWidget* table, int margin);

// Holds a table still while it is filled cell by cell: without it every new cell makes the
// header measure its sized-to-contents columns over all rows again, which grows with the square
// of the row count. On leaving, the resize modes come back and the columns are measured once.
class TableFill {
public:
    explicit TableFill(QTableWidget* table);
    ~TableFill();
    TableFill(const TableFill&) = delete;
    TableFill& operator=(const TableFill&) = delete;

    // Call once the rows are in place. The cells set from here on send no change each (every
    // one would make the view lay its header out again to find the cell); one change for the
    // whole table goes out on leaving.
    void begin_cells();

private:
    QTableWidget* m_table;
    QList<QHeaderView::ResizeMode> m_modes;
    bool m_cells_quiet = false;
};

} // namespace table_pages

} // namespace taktstube
