// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/table_pages.h"

#include "app/common/mnemonics.h"
#include "core/repository.h"
#include "look/theme.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

// Builds and runs the tables of a page: check box cells, cached column widths, key and menu
// handling, and column sharing. _make_table creates a ContentSizedTable, whose header asks
// sizeHintForColumn for widths; those answers hold while m_generation stands still, and model
// signals and dataChanged move it on. TableFill silences the model during a fill and then sends
// one dataChanged, which both expires the cached widths and schedules a WidthSharer. The event
// filters and the sharer are children of their table and live as long as it does.
// CentredCheckDelegate uses _indicator_rect for drawing and for hit testing, so both agree.
QRect CentredCheckDelegate::_indicator_rect(const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyleOptionViewItem copy(option);
    // The option handed in lacks the item's own data; initStyleOption adds the check indicator
    // feature, which the style looks at when it sizes the box.
    initStyleOption(&copy, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &copy, widget);
    // The style supplies just the size, the cell supplies the place. In a cell from x 0 with width
    // 100 the centre is 49, so a box 16 wide starts at 41 and ends at 56.
    const QPoint centre = option.rect.center();
    return {centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height()};
}

void CentredCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    // With the feature taken out, the style draws background, selection and text but no box at the
    // left edge. The box follows as a separate primitive further down.
    copy.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, widget);

    // _indicator_rect gets the untouched option and prepares a copy of its own, so the feature
    // cleared above does not spoil the box's size.
    copy.rect = _indicator_rect(option, index);
    // The cell as a whole has already shown the focus; left in, the flag could mark the box a
    // second time.
    copy.state &= ~QStyle::State_HasFocus;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The primitive goes by these state flags rather than by the item's check state. A partly
    // checked item counts as off here.
    copy.state |= checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &copy, painter, widget);
}

// Takes the place of the base class's handling altogether. The result is true only when the model
// accepted a new state; with false the view carries on with the event as if the delegate had no
// interest in it.
bool CentredCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // _checkbox_item leaves out ItemIsUserCheckable for a display-only box, and this is where that
    // flag stops keys and clicks from changing it.
    if (!index.flags().testFlag(Qt::ItemIsUserCheckable) ||
        !index.flags().testFlag(Qt::ItemIsEnabled)) {
        return false;
    }
    // Reads the state at the moment of the call and turns everything but Checked into Checked, so
    // a partly checked item becomes checked. The answer of setData is handed back to the view.
    const auto toggle = [model, &index] {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    // The view passes on the space bar pressed on the current cell.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // toggle() stands last in the chain, so the state changes only after key and modifiers
        // have matched. Ctrl+Space, for one, is left to the view.
        return (key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) &&
               key->modifiers() == Qt::NoModifier && toggle();
    }
    // Acting on the release alone makes press and release together count as one change.
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    // Widens the target sideways but not in height: a box from x 41 to 56 takes clicks from 31 to
    // 66.
    const QRect area = _indicator_rect(option, index).adjusted(-CLICK_MARGIN, 0, CLICK_MARGIN, 0);
    if (!area.contains(mouse->position().toPoint())) {
        return false;
    }
    return toggle();
}

namespace {

const QString EDIT_ENTRY = QStringLiteral("Bearbeiten …");
const QString ATTACHMENTS_ENTRY = QStringLiteral("Anhänge öffnen");
const QString SHEET_MUSIC_ENTRY = QStringLiteral("Noten");
const QString DELETE_ENTRY = QStringLiteral("Löschen …");

} // namespace

namespace {

// The look of a cell as far as its width goes, or an empty text when the cell holds something
// whose width is not worth keeping (a font, a picture or a size of its own).
QString _cell_look(const QTableWidgetItem* item) {
    // A cell without an item has a look of its own, which cannot collide with the others because
    // those begin with "+". Such cells of a column share one measured width.
    if (item == nullptr) {
        return u"-"_s;
    }
    if (item->data(Qt::FontRole).isValid() || item->data(Qt::DecorationRole).isValid() ||
        item->data(Qt::SizeHintRole).isValid()) {
        return {};
    }
    // The type number goes in front because a delegate may format equal texts differently by type:
    // the integer 5 and the string "5" must not share a width. An unset role gives an empty part,
    // a set but empty one still shows its type.
    const auto role = [item](int role) {
        const QVariant value = item->data(role);
        return value.isValid() ? QString::number(value.typeId()) + u':' + value.toString()
                               : QString();
    };
    const QVariant foreground = item->data(Qt::ForegroundRole);
    const QString colour = foreground.isValid()
                               ? qvariant_cast<QBrush>(foreground).color().name(QColor::HexArgb)
                               : QString();
    // The separator keeps neighbouring parts from running together into the same key. The leading
    // "+" makes sure that the result is not empty, since an empty text tells sizeHintForColumn to
    // measure the cell afresh.
    return u"+"_s + role(Qt::CheckStateRole) + u'\x1f' + role(Qt::TextAlignmentRole) + u'\x1f' +
           colour + u'\x1f' + role(Qt::DisplayRole);
}

} // namespace

// Changes of structure are counted through these connections. Changes of cell contents are not
// among them, as they arrive through the overridden dataChanged.
ContentSizedTable::ContentSizedTable(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent) {
    const auto changed = [this] { ++m_generation; };
    QAbstractItemModel* cells = model();
    connect(cells, &QAbstractItemModel::rowsInserted, this, changed);
    connect(cells, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(cells, &QAbstractItemModel::rowsMoved, this, changed);
    connect(cells, &QAbstractItemModel::columnsInserted, this, changed);
    connect(cells, &QAbstractItemModel::columnsRemoved, this, changed);
    connect(cells, &QAbstractItemModel::columnsMoved, this, changed);
    connect(cells, &QAbstractItemModel::modelReset, this, changed);
    connect(cells, &QAbstractItemModel::layoutChanged, this, changed);
}

ContentSizedTable::~ContentSizedTable() {
    // The cells are taken down after this part of the table, and tell of it as they go: by then
    // nothing may count into it.
    model()->disconnect(this);
}

QList<int> ContentSizedTable::_measured_rows() const {
    // As QTableView::sizeHintForColumn walks: the rows in view first, then outwards by turns
    // below and above, until the header's precision is reached (all rows when it is negative).
    const QHeaderView* rows = verticalHeader();
    const int limit = horizontalHeader()->resizeContentsPrecision();
    // visualIndexAt gives -1 when no row lies at that height, as in an empty table; the walk then
    // starts from 0.
    const int top = std::max(0, rows->visualIndexAt(0));
    int bottom = rows->visualIndexAt(viewport()->height());
    // When the table is hidden, or its rows end above the viewport's lower edge, the last row
    // bounds the first pass.
    if (!isVisible() || bottom == -1) {
        bottom = rowCount() - 1;
    }
    QList<int> measured;
    int row = top;
    for (; row <= bottom; ++row) {
        const int logical = rows->logicalIndex(row);
        if (rows->isSectionHidden(logical)) {
            continue;
        }
        measured.append(logical);
        // A negative limit never equals the size, so the pass runs through. A limit of 0 does not
        // stop it either, because the size is at least 1 here: with 0, the rows in view are the
        // ones measured.
        if (measured.size() == limit) {
            break;
        }
    }
    const int last = rowCount() - 1;
    int above = top;
    // After a full pass row stands one past bottom, so this is bottom again. After an early break
    // the value does not matter, since the limit is reached and the outward walk is skipped.
    int below = row - 1;
    // Starting at 0 for a limit of 0 makes the outward walk end before it begins.
    int processed = limit == 0 ? 0 : int(measured.size());
    // With a limit of 5, rows 0 to 9, and 4 to 6 in view, three are measured already. The odd
    // count 3 takes row 3 above, the even count 4 takes row 7 below, and the walk ends with 4, 5,
    // 6, 3, 7.
    while (processed != limit && (above > 0 || below < last)) {
        int logical = -1;
        // An odd count goes upwards while rows remain there. Once one side is used up, the other
        // takes over regardless of the count.
        if ((processed % 2 != 0 && above > 0) || below == last) {
            while (above > 0) {
                --above;
                const int candidate = rows->logicalIndex(above);
                if (!rows->isSectionHidden(candidate)) {
                    logical = candidate;
                    break;
                }
            }
        } else {
            while (below < last) {
                ++below;
                const int candidate = rows->logicalIndex(below);
                if (!rows->isSectionHidden(candidate)) {
                    logical = candidate;
                    break;
                }
            }
        }
        // That side held nothing but hidden rows. They do not count towards the limit, and since
        // above or below has now reached its end, the next turn goes to the other side and the
        // loop still finishes.
        if (logical < 0) {
            continue;
        }
        measured.append(logical);
        ++processed;
    }
    return measured;
}

// Answers from the cheapest source that still holds: the column's last result, then the widths
// known by look, then the delegate. Columns with spans or cell widgets among the measured rows go
// to Qt's own measure instead.
int ContentSizedTable::sizeHintForColumn(int column) const {
    // Polishing may still change font and style, so it must come before the option is read and
    // compared.
    ensurePolished();
    const QList<int> rows = _measured_rows();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Joins the option's fields into one text so that a single comparison finds a change. The
    // style enters by its address.
    const QString option_key = u"%1|%2|%3x%4|%5|%6|%7|%8|%9"_s.arg(int(option.state))
                                   .arg(option.font.key())
                                   .arg(option.decorationSize.width())
                                   .arg(option.decorationSize.height())
                                   .arg(int(option.features))
                                   .arg(int(option.displayAlignment))
                                   .arg(int(option.textElideMode))
                                   .arg(int(option.direction))
                                   .arg(quintptr(style())) +
                               u"|%1|%2|%3"_s.arg(int(option.decorationPosition))
                                   .arg(int(option.decorationAlignment))
                                   .arg(option.locale.name());
    if (option_key != m_option_key) {
        m_option_key = option_key;
        m_widths.clear();
    }
    // A new entry starts with generation 0 and can't pass for a valid answer, because m_generation
    // starts at 1 and only counts upwards.
    Widths& widths = m_widths[column];
    // Qt gives a spanning cell only what the columns beside it lack; left to Qt's own measure.
    for (int row : rows) {
        if (columnSpan(row, column) > 1 || rowSpan(row, column) > 1) {
            // Zero marks the column's last answer as expired, so the next call checks spans and
            // cells again. The widths kept by look stay usable.
            widths.generation = 0;
            return QTableWidget::sizeHintForColumn(column);
        }
    }
    // The generation alone isn't enough: scrolling brings other rows into the measure without
    // changing a cell, so the list of rows has to match as well.
    if (widths.generation == m_generation && widths.rows == rows) {
        return widths.width;
    }
    int hint = 0;
    for (int row : rows) {
        const QModelIndex index = model()->index(row, column);
        // An editor or cell widget counts with its own size in Qt's measure.
        if (indexWidget(index) != nullptr) {
            widths.generation = 0;
            return QTableWidget::sizeHintForColumn(column);
        }
        const QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
        // Widths by look hold for the delegate that gave them. If delegates differ from row to
        // row, the store is emptied at each switch, which costs time but keeps widths from being
        // mixed.
        if (widths.delegate != delegate) {
            widths.delegate = delegate;
            widths.by_look.clear();
        }
        const QString look = _cell_look(item(row, column));
        int width = 0;
        // A cell without a usable look is measured on each pass and its width is not stored, since
        // another cell with the same text could differ in font, picture or size.
        if (look.isEmpty()) {
            width = delegate->sizeHint(option, index).width();
        } else if (const auto known = widths.by_look.constFind(look);
                   known != widths.by_look.constEnd()) {
            width = *known;
        } else {
            width = delegate->sizeHint(option, index).width();
            widths.by_look.insert(look, width);
        }
        hint = std::max(hint, width);
    }
    widths.generation = m_generation;
    widths.rows = rows;
    // The grid line takes one pixel of the column: a widest cell of 80 gives 81 with the grid
    // shown.
    widths.width = showGrid() ? hint + 1 : hint;
    return widths.width;
}

// The count goes up before the base class reacts, so that a measure set off by that reaction
// already finds the old answer expired.
void ContentSizedTable::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                    const QList<int>& roles) {
    ++m_generation;
    QTableWidget::dataChanged(top_left, bottom_right, roles);
}

void ContentSizedTable::changeEvent(QEvent* event) {
    // The widths go before the base class handles the change, because its handling may lay the
    // header out and ask for them again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_widths.clear();
    }
    QTableWidget::changeEvent(event);
}

namespace table_pages {

// Zero and one day either way have words of their own, so the counted forms begin at two: 5 gives
// "vor 5 Tagen", and -3 gives "in 3 Tagen" with the sign turned. An absent count is tested first,
// before the value is read.
QString format_waited(const Song& song, std::optional<QDate> today) {
    const std::optional<qint64> days = song.days_since_practice(today);
    if (!days) {
        return u"noch nie"_s;
    }
    if (*days == 0) {
        return u"heute"_s;
    }
    if (*days == 1) {
        return u"gestern"_s;
    }
    // A practice entered for a later day.
    if (*days == -1) {
        return u"morgen"_s;
    }
    if (*days < 0) {
        return u"in %1 Tagen"_s.arg(-*days);
    }
    return u"vor %1 Tagen"_s.arg(*days);
}

// The stretches on both sides share the spare width equally. The layout makes the button a child
// of the cell; the cell itself has no parent until the caller places it in a table.
QWidget* _centred_cell(QPushButton* button) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(button);
    layout->addStretch();
    return cell;
}

// setFlags replaces the default flags, so the item is not editable as text. setCheckState fills
// the role that CentredCheckDelegate reads and writes. The caller owns the item until a table
// takes it.
QTableWidgetItem* _checkbox_item(bool checked, bool interactive) {
    auto* item = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (interactive) {
        flags |= Qt::ItemIsUserCheckable;
    }
    item->setFlags(flags);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidgetItem* _attachments_item(const QString& accessible_text) {
    auto* item = new QTableWidgetItem;
    // Enabled and selectable are needed for the cell to become the current one, which the keys set
    // up by _open_attachments_by_keys depend on.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(Qt::AccessibleTextRole, accessible_text);
    return item;
}

void _centre_checkboxes(QTableWidget* table, const QList<int>& columns) {
    // One delegate serves all the given columns. A view does not take ownership of its delegates,
    // so the table is made its parent to delete it in the end.
    auto* delegate = new CentredCheckDelegate(table);
    for (int column : columns) {
        table->setItemDelegateForColumn(column, delegate);
    }
}

void _align_headers(QTableWidget* table, const QList<int>& centred_columns) {
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* header = table->horizontalHeaderItem(column);
        // Columns without a header item are passed over, so the labels must be set before this is
        // called; _make_table does so.
        if (header == nullptr) {
            continue;
        }
        header->setTextAlignment(
            centred_columns.contains(column) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void _set_readable_selection_colors(QTableWidget* table) {
    // Works on a copy of the palette and changes two roles in it. Without a colour group, setColor
    // covers active, inactive and disabled alike, so a selection looks the same when the table
    // loses focus. The theme is read at the call; a later theme needs another call.
    QPalette palette = table->palette();
    palette.setColor(QPalette::Highlight, theme::current().SELECTION);
    palette.setColor(QPalette::HighlightedText, theme::current().SELECTION_TEXT);
    table->setPalette(palette);
}

QWidget* _build_table_page(QLabel* hint, QPushButton* action_button, QTableWidget* table,
                           QWidget* top_widget, QLineEdit* search_field) {
    // The page has no parent yet and belongs to the caller. Through the layouts it becomes the
    // parent of the widgets passed in.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    if (top_widget != nullptr) {
        // The top widget has the row to itself: a row of category tabs beside the search field
        // would hide its last tabs behind scroll arrows in a small window.
        auto* top_row = new QHBoxLayout;
        top_row->addWidget(top_widget);
        top_row->addStretch();
        layout->addLayout(top_row);
    }
    auto* header_row = new QHBoxLayout;
    header_row->setSpacing(12);
    // The stretch factor gives the spare width to the hint, which pushes the search field and the
    // button to the right.
    header_row->addWidget(hint, 1);
    header_row->addStretch();
    if (search_field != nullptr) {
        header_row->addWidget(search_field);
    }
    header_row->addWidget(action_button);
    layout->addLayout(header_row);
    layout->addWidget(table);
    return page;
}

// The position counts from the viewport, below the header, so it is the viewport that maps it to
// the screen. A menu closed without a choice gives null, which ask_row_action turns into
// RowAction::None.
QAction* run_row_menu(QMenu& menu, QTableWidget* table, const QPoint& position) {
    return menu.exec(table->viewport()->mapToGlobal(position));
}

RowAction ask_row_action(QTableWidget* table, const QPoint& position,
                         std::optional<bool> sheet_music) {
    // The menu lives on the stack and owns its actions, so the pointers stay good for the
    // comparisons after it has closed.
    QMenu menu(table);
    QAction* edit = menu.addAction(mnemonics::with_mnemonic(EDIT_ENTRY, u'B'));
    QAction* attachments = menu.addAction(mnemonics::with_mnemonic(ATTACHMENTS_ENTRY, u'A'));
    // Shown to be learnt; the table's own action answers the keys.
    attachments->setShortcut(OPEN_ATTACHMENTS_KEYS);
    // The narrow context keeps this action from competing with the table's own for the same keys;
    // Qt triggers neither when a shortcut is ambiguous.
    attachments->setShortcutContext(Qt::WidgetShortcut);
    QAction* sheets = nullptr;
    // Three cases: absent leaves the entry out, false shows it disabled, true lets it be chosen.
    if (sheet_music) {
        sheets = menu.addAction(mnemonics::with_mnemonic(SHEET_MUSIC_ENTRY, u'N'));
        sheets->setEnabled(*sheet_music);
    }
    menu.addSeparator();
    QAction* remove = menu.addAction(mnemonics::with_mnemonic(DELETE_ENTRY, u'L'));
    QAction* chosen = run_row_menu(menu, table, position);
    // The test of sheets against null matters when the menu is dismissed without that entry:
    // chosen and sheets are then both null, and the comparison alone would report SheetMusic.
    return chosen == edit          ? RowAction::Edit
           : chosen == attachments ? RowAction::Attachments
           : chosen == sheets && sheets != nullptr ? RowAction::SheetMusic
           : chosen == remove      ? RowAction::Delete
                                   : RowAction::None;
}

std::optional<std::pair<int, int>> rows_in_view(const QTableWidget* table, int margin) {
    const int count = table->rowCount();
    const int first = table->rowAt(0);
    if (count == 0 || first < 0) {
        return std::nullopt;
    }
    // No row lies at the lower edge when the rows end above it; the last row then counts as the
    // end of the view. Of 100 rows with 20 to 39 in view, a margin of 10 gives 10 to 49, while a
    // view starting at row 3 is cut off at 0.
    int last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0) {
        last = count - 1;
    }
    return std::pair{std::max(0, first - margin), std::min(count - 1, last + margin)};
}

QTableWidget* _make_table(const QString& object_name, const QStringList& headers) {
    auto* table = new ContentSizedTable(0, int(headers.size()));
    table->setObjectName(object_name);
    table->setHorizontalHeaderLabels(headers);
    // Keeps text editors from opening. Check boxes still work, because the view offers events to
    // the delegate's editorEvent regardless of the edit triggers.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Cell by cell, Tab would never leave a table of hundreds of rows.
    table->setTabKeyNavigation(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

namespace {

// An event filter runs ahead of the watched object, so the action is called before the viewport
// handles the event itself. The event is then passed on, not used up.
class ViewportWatcher : public QObject {
public:
    ViewportWatcher(QObject* parent, std::function<void()> action)
        : QObject(parent)
        , m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_action();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

namespace {

// Acts only while the current cell is in the given column; elsewhere the same keys keep their
// usual meaning in the table.
class AttachmentCellKeys : public QObject {
public:
    AttachmentCellKeys(QTableWidget* table, int column, std::function<void(int)> open)
        : QObject(table)
        , m_table(table)
        , m_column(column)
        , m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool pressing = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                  key->key() == Qt::Key_Enter;
            const QModelIndex current = m_table->currentIndex();
            // Enter on the number pad arrives with the keypad modifier, which is masked out so
            // that it counts like the main key. Shift, Ctrl and the others still rule the key out.
            if (pressing && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                current.isValid() && current.column() == m_column) {
                m_open(current.row());
                // Using the key up keeps the table from also treating Enter as activating the row.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableWidget* m_table;
    int m_column;
    std::function<void(int)> m_open;
};

} // namespace

void _open_attachments_by_keys(QTableWidget* table, int column, std::function<void(int row)> open) {
    auto* shortcut = new QAction(table);
    shortcut->setShortcut(OPEN_ATTACHMENTS_KEYS);
    // The focus may sit on a widget inside the table; this context lets the keys work there too.
    shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(shortcut);
    // The lambda takes its own copy of open, so this must stay ahead of the std::move in the
    // filter's construction.
    QObject::connect(shortcut, &QAction::triggered, table, [table, open] {
        if (table->currentRow() >= 0) {
            open(table->currentRow());
        }
    });
    table->installEventFilter(new AttachmentCellKeys(table, column, std::move(open)));
}

void _on_rows_coming_into_view(QTableWidget* table, std::function<void()> action) {
    // The connection copies action, which is why it comes before the line that moves it away.
    QObject::connect(table->verticalScrollBar(), &QScrollBar::valueChanged, table, action);
    table->viewport()->installEventFilter(new ViewportWatcher(table, std::move(action)));
}

namespace {

// Sets the fitted column's width whenever the room or the widths beside it may have changed.
// The header measures its other columns after a change only when it next lays itself out, so
// the width is set once the events of the moment are through, and again when a column beside it
// changes its width.
class WidthSharer : public QObject {
public:
    WidthSharer(QTableWidget* table, int fitted_column, int rest_column, int rest_minimum)
        : QObject(table)
        , m_table(table)
        , m_fitted(fitted_column)
        , m_rest(rest_column)
        , m_rest_minimum(rest_minimum) {
        QHeaderView* header = table->horizontalHeader();
        // Fixed leaves the width to share() alone, and Stretch lets the header hand the remainder
        // to the other column without further arithmetic.
        header->setSectionResizeMode(fitted_column, QHeaderView::Fixed);
        header->setSectionResizeMode(rest_column, QHeaderView::Stretch);
        table->viewport()->installEventFilter(this);
        // share() itself resizes the fitted column and thereby the stretched one. Reacting to
        // these two would make it schedule itself over and over.
        connect(header, &QHeaderView::sectionResized, this, [this](int column) {
            if (column != m_fitted && column != m_rest) {
                schedule();
            }
        });
        QAbstractItemModel* cells = table->model();
        // While TableFill has the model's signals blocked none of these fire; its closing
        // dataChanged brings a single schedule for the whole fill.
        connect(cells, &QAbstractItemModel::dataChanged, this, &WidthSharer::schedule);
        connect(cells, &QAbstractItemModel::rowsInserted, this, &WidthSharer::schedule);
        connect(cells, &QAbstractItemModel::rowsRemoved, this, &WidthSharer::schedule);
        connect(cells, &QAbstractItemModel::modelReset, this, &WidthSharer::schedule);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            schedule();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void schedule() {
        // Folds a burst of changes into one call: while one is waiting, further requests add
        // nothing.
        if (!m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(this, &WidthSharer::share, Qt::QueuedConnection);
        }
    }

    void share() {
        // Cleared before the work, so that a change set off by the resizing below can ask for
        // another round.
        m_scheduled = false;
        const QHeaderView* header = m_table->horizontalHeader();
        int others = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (column != m_fitted && column != m_rest && !header->isSectionHidden(column)) {
                others += header->sectionSize(column);
            }
        }
        // The header's own text is never cut; the cells are, with "…", when room is short.
        const int least = header->sectionSizeHint(m_fitted);
        // QTableView hides the measure that QAbstractItemView offers.
        const QAbstractItemView* view = m_table;
        const int wanted = std::max(view->sizeHintForColumn(m_fitted), least);
        // In a viewport of 800 with 200 for the other columns and a minimum of 150, the room is
        // 450. Cells wanting 300 get 300 and leave 300 for the rest; cells wanting 500 get 450. If
        // the room falls below the header's own width, the header wins and the rest column goes
        // under its minimum.
        const int room = m_table->viewport()->width() - others - m_rest_minimum;
        m_table->horizontalHeader()->resizeSection(m_fitted,
                                                   std::max(std::min(wanted, room), least));
    }

    QTableWidget* m_table;
    int m_fitted;
    int m_rest;
    int m_rest_minimum;
    bool m_scheduled = false;
};

} // namespace

void _share_width(QTableWidget* table, int fitted_column, int rest_column, int rest_minimum) {
    // The constructor passes the table on as parent, so the object is deleted with it and needs no
    // pointer here. Both columns must exist already, as their resize modes are set at once.
    new WidthSharer(table, fitted_column, rest_column, rest_minimum);
}

// Notes each column's resize mode by position and holds the content-sized ones fixed meanwhile.
// The columns must keep their number and order until the destructor puts the modes back, whereas
// rows may come and go.
TableFill::TableFill(QTableWidget* table)
    : m_table(table) {
    m_table->setUpdatesEnabled(false);
    QHeaderView* header = m_table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        m_modes.append(header->sectionResizeMode(column));
        if (m_modes.last() == QHeaderView::ResizeToContents)
            header->setSectionResizeMode(column, QHeaderView::Fixed);
    }
}

void TableFill::begin_cells() {
    // Blocking silences row insertions as well, and the view would not learn of them. That is why
    // the row count has to be settled first.
    m_table->model()->blockSignals(true);
    m_cells_quiet = true;
}

// The order counts: the change goes out first and expires the cached widths, then the resize modes
// return and measure the new cells, and painting resumes last, so no half-finished state is shown.
TableFill::~TableFill() {
    if (m_cells_quiet) {
        QAbstractItemModel* model = m_table->model();
        model->blockSignals(false);
        // Without a row or a column there is no corner cell to name, and the change signal is left
        // out.
        if (model->rowCount() > 0 && model->columnCount() > 0) {
            // The range runs from the first cell to the last, and with no roles named it stands
            // for a change of every role.
            Q_EMIT model->dataChanged(
                model->index(0, 0), model->index(model->rowCount() - 1, model->columnCount() - 1));
        }
    }
    QHeaderView* header = m_table->horizontalHeader();
    for (int column = 0; column < m_modes.size(); ++column) {
        if (m_modes[column] == QHeaderView::ResizeToContents)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    m_table->setUpdatesEnabled(true);
}

} // namespace table_pages

} // namespace taktstube
