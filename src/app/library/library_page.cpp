// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/library/library_page.h"

#include "app/attachments/attachment_button.h"
#include "app/common/prompts.h"
#include "app/common/song_search.h"
#include "app/common/store_errors.h"
#include "app/common/table_pages.h"
#include "app/library/song_dialog.h"
#include "app/settings.h"
#include "core/export.h"
#include "core/media.h"
#include "core/practice_plan.h"
#include "core/repository.h"
#include "core/search.h"
#include "look/theme.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString LIBRARY_TITLE = u"Meine Stücke"_s;
const QString ALL_CATEGORIES_LABEL = u"Alle"_s;
const QString LIBRARY_HINT =
    table_pages::EDIT_HINT + u" Teile stehen eingerückt unter ihrem Stück."_s;
// These strings are set up from top to bottom when the program starts, so the name has to stand
// above the button label and the empty-library hint that are built from it. The button uses it on
// its own as its accessible name, without the plus sign.
const QString NEW_SONG_NAME = u"Neues Stück / Teil"_s;
const QString NEW_SONG_LABEL = u"＋ "_s + NEW_SONG_NAME;
const QString TABLE_NAME = u"Stücke und Teile"_s;
const QString SEARCH_NAME = u"Stückliste durchsuchen"_s;
const QString CATEGORY_TABS_NAME = u"Kategorien"_s;
const QString EMPTY_LIBRARY_HINT =
    u"Noch keine Stücke. Lege mit „%1“ Dein erstes Stück an."_s.arg(NEW_SONG_NAME);
const QString NO_CATEGORY_CELL = table_pages::EMPTY_CELL;
const QString PART_CATEGORY_TOOLTIP = u"Teile liegen in der Kategorie ihres Stücks."_s;
// The order has to match the column constants of LibraryPage: the five checkbox columns stand side
// by side, directly before the attachments column, and fill() and save_progress() reach them by
// adding 0 to 4 to FIRST_PROGRESS_COLUMN.
const QStringList LIBRARY_HEADERS = {
    u"Stück / Teil"_s,  u"Kategorie"_s,  u"Stand"_s,   u"Tempo (BPM)"_s,
    u"Zuletzt geübt"_s, u"Melodie"_s,    u"Bass"_s,    u"M+B"_s,
    u"Auswendig"_s,     u"Fehlerfrei"_s, u"Anhänge"_s,
};
const QString SAVE_PROGRESS_TITLE = u"Lernstand speichern"_s;
const QString DELETE_SONG_FAILED_TITLE = u"Stück löschen"_s;
const QString LAST_PRACTICE_DATE_FORMAT = u"dd.MM.yyyy"_s;
const QString LAST_PRACTICE_TIME_FORMAT = u"HH:mm"_s;

constexpr int BUTTON_ROW_MARGIN = 5;
// Added above and below the text: a font height of 16 gives a least row height of 16 + 2 * 3 = 22.
constexpr int ROW_TEXT_PADDING = 3;
// Column 0 also keeps what a clip button made later while scrolling needs.
constexpr int PLAIN_TITLE_ROLE = Qt::UserRole + 1;
// Qt::UserRole itself holds the piece's id. Together the three roles let _add_visible_buttons()
// build a button without asking the repository again.
constexpr int ATTACHMENT_COUNT_ROLE = Qt::UserRole + 2;

// Pieces and parts counted apart, as the progress page counts them: "Alle (1 + 2)" for one piece
// with two parts, which "Alle (3)" would make look like three pieces.
struct Count {
    qint64 pieces = 0;
    qint64 parts = 0;
};

QString counted_tab(const QString& label, const Count& count) {
    // Without parts one number is enough: four pieces and no parts give "Alle (4)".
    if (count.parts == 0)
        return u"%1 (%2)"_s.arg(label).arg(count.pieces);
    return u"%1 (%2 + %3)"_s.arg(label).arg(count.pieces).arg(count.parts);
}

// The range stops before ACTION_COLUMN, so a column put between the last progress column and the
// attachments would be treated as a checkbox column here and in save_progress().
QList<int> progress_columns() {
    QList<int> columns;
    for (int column = LibraryPage::FIRST_PROGRESS_COLUMN; column < LibraryPage::ACTION_COLUMN;
         ++column) {
        columns.append(column);
    }
    return columns;
}

} // namespace

// Only references are kept, so the repository and the settings must outlive the page. The widgets
// are not made here but in build(), which is why the accessors below call ensure_built() before
// they hand one out.
LibraryPage::LibraryPage(SongRepository& repository, QSettings& settings, QWidget* parent)
    : Page(LIBRARY_TITLE, LIBRARY_TITLE, u"note"_s,
           Changes(Change::Songs) | Change::Sessions | Change::Attachments | Change::Appearance |
               Change::Settings,
           parent)
    , m_repository(repository)
    , m_settings(settings) {}

// The order matters: the stored tab is chosen before its signal is connected, and the search field
// exists before anything here can lead to category_chosen() or fill(), which both read it.
void LibraryPage::build() {
    m_category_tabs = new QTabBar;
    m_category_tabs->setObjectName(u"categoryTabs"_s);
    m_category_tabs->setExpanding(false);
    m_category_tabs->setDrawBase(false);
    // Every tab stays in sight: where a large collection's counts make the row too long, the
    // texts give way at their end (the tooltips name the counts) rather than the last tabs
    // hiding behind scroll arrows.
    m_category_tabs->setUsesScrollButtons(false);
    m_category_tabs->setElideMode(Qt::ElideRight);
    m_category_tabs->setAccessibleName(CATEGORY_TABS_NAME);
    m_category_tabs->addTab(ALL_CATEGORIES_LABEL);
    for (const QString& category : SONG_CATEGORIES) {
        m_category_tabs->addTab(category);
    }
    if (const std::optional<QString> stored = app::stored_category(m_settings)) {
        // Tab 0 is "Alle", so a category's tab is its index plus one: the category at index 2
        // opens tab 3. A stored name that is no longer in the list gives -1 + 1 = 0 and so falls
        // back to "Alle".
        m_category_tabs->setCurrentIndex(SONG_CATEGORIES.indexOf(*stored) + 1);
    }
    // Connected only now, because restoring the tab above would otherwise call category_chosen()
    // while m_search has not been made.
    connect(m_category_tabs, &QTabBar::currentChanged, this, &LibraryPage::category_chosen);

    m_table = table_pages::_make_table(u"libraryTable"_s, LIBRARY_HEADERS);
    m_table->setAccessibleName(TABLE_NAME);
    QHeaderView* header = m_table->horizontalHeader();
    // The title takes the width that the other columns leave over, while the attachments column
    // keeps its set width whatever its cells hold.
    header->setSectionResizeMode(TITLE_COLUMN, QHeaderView::Stretch);
    header->setSectionResizeMode(ACTION_COLUMN, QHeaderView::Fixed);
    header->resizeSection(ACTION_COLUMN, table_pages::ATTACHMENT_COLUMN_WIDTH);
    table_pages::_set_readable_selection_colors(m_table);
    // The attachments header is centred along with the progress headers, but it has no checkbox,
    // so the call for the checkboxes gets the progress columns alone.
    QList<int> centred = progress_columns();
    centred.append(ACTION_COLUMN);
    table_pages::_align_headers(m_table, centred);
    table_pages::_centre_checkboxes(m_table, progress_columns());

    // This signal also comes when code sets or changes a cell, not only when the user ticks a box.
    // Code that writes cells therefore has to block the table's signals, as fill() does.
    connect(m_table, &QTableWidget::itemChanged, this, &LibraryPage::save_progress);
    connect(m_table, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { open_row(index.row(), index.column()); });
    table_pages::_open_attachments_by_keys(m_table, ACTION_COLUMN,
                                           [this](int row) { _open_attachments(row); });
    table_pages::_on_rows_coming_into_view(m_table, [this] { _add_visible_buttons(); });
    // Qt sends customContextMenuRequested only under this policy.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &LibraryPage::show_row_menu);

    m_new_song_button = new QPushButton(NEW_SONG_LABEL);
    m_new_song_button->setAccessibleName(NEW_SONG_NAME);
    connect(m_new_song_button, &QPushButton::clicked, this, &LibraryPage::new_song_requested);

    m_search = song_search::make_search_field([this] { refresh(); }, SEARCH_NAME);
    m_search->setFixedWidth(song_search::SONG_SEARCH_WIDTH);

    m_hint = song_search::page_hint(LIBRARY_HINT);

    // Over the empty rows, where the pieces will stand.
    m_empty_hint = new QLabel(EMPTY_LIBRARY_HINT);
    m_empty_hint->setObjectName(EMPTY_HINT_NAME);
    m_empty_hint->setTextFormat(Qt::PlainText);
    m_empty_hint->setWordWrap(true);
    m_empty_hint->setAlignment(Qt::AlignCenter);
    // The label lies over the table's viewport; without this it would take the clicks meant for
    // the table beneath it.
    m_empty_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty_hint->hide();
    // A layout on the viewport keeps the hint centred there when the table changes its size.
    auto* over_rows = new QVBoxLayout(m_table->viewport());
    over_rows->addWidget(m_empty_hint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_pages::_build_table_page(m_hint, m_new_song_button, m_table,
                                                     m_category_tabs, m_search));
}

QTableWidget* LibraryPage::table() {
    ensure_built();
    return m_table;
}

QTabBar* LibraryPage::category_tab_bar() {
    ensure_built();
    return m_category_tabs;
}

QLineEdit* LibraryPage::search_field() {
    ensure_built();
    return m_search;
}

QLabel* LibraryPage::hint() {
    ensure_built();
    return m_hint;
}

// Absent for "Alle" and for an index outside the categories, such as the -1 of a tab bar without a
// current tab. Tab 3 gives the category at index 2.
std::optional<QString> LibraryPage::current_category() {
    ensure_built();
    const int index = m_category_tabs->currentIndex();
    if (index <= 0 || index > SONG_CATEGORIES.size()) {
        return std::nullopt;
    }
    return SONG_CATEGORIES.at(index - 1);
}

void LibraryPage::category_chosen(int) {
    // The search would hide the tab's effect. Emptying the field refreshes the library through
    // its own change signal, which must not be blocked: the field hides its ✕ on that signal.
    if (m_search->text().isEmpty()) {
        refresh();
    } else {
        m_search->clear();
    }
    // "Alle" has no category name, so NO_CATEGORY is stored in its place.
    m_settings.setValue(app::OPEN_CATEGORY_SETTING, current_category().value_or(NO_CATEGORY));
}

// Expects the whole library, not the rows picked for display, so the numbers on the tabs stay the
// same during a search or with a category open.
void LibraryPage::_update_category_tabs(const QList<Song>& songs) {
    // Tab 0 counts all, tab i + 1 the category i.
    QList<Count> counts(SONG_CATEGORIES.size() + 1);
    for (const Song& song : songs) {
        const qsizetype index = SONG_CATEGORIES.indexOf(song.category);
        // A piece counts under "Alle" and under its own category: index 2 raises tabs 0 and 3. A
        // category missing from the list gives -1 for the second tab, which is skipped, so such a
        // piece counts under "Alle" only.
        for (const qsizetype tab : {qsizetype(0), index >= 0 ? index + 1 : qsizetype(-1)}) {
            if (tab >= 0) {
                ++(song.is_part() ? counts[tab].parts : counts[tab].pieces);
            }
        }
    }
    // fill() calls this, so no signal from the tab bar may start another refresh from here.
    const QSignalBlocker blocker(m_category_tabs);
    for (int tab = 0; tab < counts.size(); ++tab) {
        const QString label = tab == 0 ? ALL_CATEGORIES_LABEL : SONG_CATEGORIES.at(tab - 1);
        m_category_tabs->setTabText(tab, counted_tab(label, counts.at(tab)));
        m_category_tabs->setTabToolTip(
            tab, csv::_songs_and_parts(counts.at(tab).pieces, counts.at(tab).parts));
    }
}

// Picks the rows and sets the hint above the table to match. A search goes before the category: it
// looks through all the songs given, whichever tab is open. A field holding only spaces counts as
// no search. The category filter keeps the order of the list, so parts stay below their piece if
// they came that way.
QList<Song> LibraryPage::_songs_to_show(const QList<Song>& songs) {
    const QString query = m_search->text().trimmed();
    if (!query.isEmpty()) {
        const song_search::Found found = song_search::find_songs(songs, query);
        QString hint =
            song_search::search_summary(query, found.hits) + u' ' + song_search::ALL_DRAWERS_HINT;
        if (!found.songs.isEmpty()) {
            // The hint on editing is left out when there is no row to edit.
            hint += u' ' + table_pages::EDIT_HINT;
        }
        m_hint->setText(hint);
        return found.songs;
    }
    m_hint->setText(LIBRARY_HINT);
    const std::optional<QString> category = current_category();
    if (!category) {
        return songs;
    }
    QList<Song> shown;
    for (const Song& song : songs) {
        if (song.category == *category) {
            shown.append(song);
        }
    }
    return shown;
}

// Callers hand over a Song with only the id, title and attachment count filled in, or an empty one
// for measuring. A button that needs more of the song needs a further role in column 0 as well.
QWidget* LibraryPage::_attachment_button_cell(const Song& song) {
    return attachments::attachment_cell(song,
                                        [this](qint64 id) { Q_EMIT attachments_requested(id); });
}

// Rebuilds the table from the repository: read, count for the tabs, pick the rows, then write the
// cells. The counts need all songs, so they are made before the list is narrowed.
void LibraryPage::fill() {
    // A search or a category shows a part of the library: the rows are picked first, and the
    // practice figures are read for those alone.
    const bool narrowed = !m_search->text().trimmed().isEmpty() || current_category().has_value();
    const QList<Song> songs = narrowed ? m_repository.list_song_rows() : m_repository.list_songs();
    const int threshold = app::stored_stale_after(m_settings);
    _update_category_tabs(songs);
    // Depends on the whole library, so a search without hits or an empty category does not claim
    // that there are no pieces yet.
    m_empty_hint->setVisible(songs.isEmpty());
    QList<Song> shown = _songs_to_show(songs);
    if (narrowed) {
        shown = m_repository.with_aggregates(shown);
    }

    // Read once, so that all rows are judged by the same day even if midnight passes during the
    // fill.
    const QDate today = QDate::currentDate();
    const QColor stale_colour = theme::current().ERROR_TEXT;
    // Without this each cell set below would reach save_progress(). For a piece with all five
    // boxes ticked, setting the first would find the other four cells missing, read them as
    // unticked and store that over the real progress.
    const QSignalBlocker blocker(m_table);
    table_pages::TableFill fill(m_table);
    // Clearing resets the model, which also drops the buttons set as cell widgets. Otherwise
    // _add_visible_buttons() would take an old row's button for the new row's and leave it there.
    m_table->clearContents();
    m_table->setRowCount(int(shown.size()));
    fill.begin_cells();
    for (int row = 0; row < shown.size(); ++row) {
        const Song& song = shown.at(row);

        // The prefix of a part is for display only; the plain title goes into its own role, from
        // which the attachment button is named.
        auto* title = new QTableWidgetItem(
            song.is_part() ? song_search::PART_TITLE_PREFIX + song.title : song.title);
        title->setData(Qt::UserRole, song.id);
        title->setData(PLAIN_TITLE_ROLE, song.title);
        title->setData(ATTACHMENT_COUNT_ROLE, song.attachment_count);
        if (song.attachment_count > 0) {
            title->setToolTip(attachments::counted_attachments(song.attachment_count));
        }
        m_table->setItem(row, TITLE_COLUMN, title);

        auto* category =
            new QTableWidgetItem(song.category.isEmpty() ? NO_CATEGORY_CELL : song.category);
        if (song.is_part()) {
            category->setToolTip(PART_CATEGORY_TOOLTIP);
        }
        m_table->setItem(row, CATEGORY_COLUMN, category);
        m_table->setItem(row, STATUS_COLUMN, new QTableWidgetItem(song.status));
        m_table->setItem(
            row, TEMPO_COLUMN,
            new QTableWidgetItem(u"%1 → %2"_s.arg(song.current_bpm).arg(song.target_bpm)));

        auto* waited = new QTableWidgetItem(table_pages::format_waited(song, today));
        // A piece that was never practised gets neither a tooltip nor the warning colour here.
        if (song.last_practiced_at) {
            // Date and time apart: a wall-clock value never goes through a time zone.
            QString tooltip = song.last_practiced_at->date.toString(LAST_PRACTICE_DATE_FORMAT) +
                              u' ' +
                              song.last_practiced_at->time.toString(LAST_PRACTICE_TIME_FORMAT);
            if (practice_plan::is_stale(song, threshold, today)) {
                waited->setForeground(stale_colour);
                tooltip += u"\nLiegt länger als %1 Tage."_s.arg(threshold);
            }
            waited->setToolTip(tooltip);
        }
        m_table->setItem(row, LAST_PRACTICED_COLUMN, waited);

        // The stages go into neighbouring columns in the order of progress(), and save_progress()
        // reads them back by the same positions. A change of order has to be made in both places.
        const std::array<bool, 5> progress = song.progress();
        for (int stage = 0; stage < 5; ++stage) {
            m_table->setItem(row, FIRST_PROGRESS_COLUMN + stage,
                             table_pages::_checkbox_item(progress[stage], true));
        }
        // The item lies under the button and gives the cell its name even in rows whose button has
        // not been made yet.
        m_table->setItem(row, ACTION_COLUMN,
                         table_pages::_attachments_item(
                             attachments::attachments_name(song.title, song.attachment_count)));
    }
    // Every row holds the same kinds of cells, so one measured height fits them all.
    if (const int height = _row_height(); height > 0) {
        m_table->verticalHeader()->setDefaultSectionSize(height);
    }
    // The rows now in view need their buttons at once, since a refill need not come with any
    // scrolling.
    _add_visible_buttons();
}

// Measures once and keeps the result; 0 means not measured yet. An empty table therefore returns
// 0, fill() leaves the height alone, and the first fill with rows does the measuring. The trial
// button belongs to an empty Song and has to be removed again, or _add_visible_buttons() would
// find row 0 already served.
int LibraryPage::_row_height() {
    if (m_row_height == 0 && m_table->rowCount() > 0) {
        // Measured in place: only inside the table does the button take all its style rules.
        m_table->setCellWidget(0, ACTION_COLUMN, _attachment_button_cell(Song{}));
        m_table->resizeRowToContents(0);
        const int text_height = m_table->fontMetrics().height() + 2 * ROW_TEXT_PADDING;
        // The taller of the two wins: a button row of 30 beats a text height of 22, and large type
        // beats a small button.
        m_row_height = std::max(m_table->rowHeight(0), text_height);
        // The row's real button comes with the visible rows.
        m_table->removeCellWidget(0, ACTION_COLUMN);
    }
    return m_row_height;
}

// Called after a fill and again as rows come into view. Rows that have their button are skipped,
// so repeated calls cost little, and long lists get buttons only for the rows that were near the
// view.
void LibraryPage::_add_visible_buttons() {
    const auto rows = table_pages::rows_in_view(m_table, BUTTON_ROW_MARGIN);
    if (!rows) {
        return;
    }
    const auto [first, last] = *rows;
    // Both ends belong to the range, so first equal to last still serves one row.
    for (int row = first; row <= last; ++row) {
        const QTableWidgetItem* title = m_table->item(row, TITLE_COLUMN);
        if (title == nullptr || m_table->cellWidget(row, ACTION_COLUMN) != nullptr) {
            continue;
        }
        // Put together from the roles of column 0, so scrolling does not read the database.
        Song song;
        song.id = title->data(Qt::UserRole).toLongLong();
        song.title = title->data(PLAIN_TITLE_ROLE).toString();
        song.attachment_count = title->data(ATTACHMENT_COUNT_ROLE).toInt();
        m_table->setCellWidget(row, ACTION_COLUMN, _attachment_button_cell(song));
    }
}

// Receives changes of cells in all columns and lets only the progress boxes through. It stores all
// five flags of the row, not just the one clicked: a tick in the third box sets melody_and_bass
// and writes the other four again as their boxes show them.
void LibraryPage::save_progress(QTableWidgetItem* item) {
    if (item == nullptr || item->column() < FIRST_PROGRESS_COLUMN ||
        item->column() >= ACTION_COLUMN) {
        return;
    }
    const int row = item->row();
    const QTableWidgetItem* title = m_table->item(row, TITLE_COLUMN);
    if (title == nullptr) {
        return;
    }
    const auto checked = [this, row](int stage) {
        const QTableWidgetItem* cell = m_table->item(row, FIRST_PROGRESS_COLUMN + stage);
        // A missing cell counts as not ticked.
        return cell != nullptr && cell->checkState() == Qt::Checked;
    };
    const qint64 id = title->data(Qt::UserRole).toLongLong();
    const ProgressFlags flags{.melody = checked(0),
                              .bass = checked(1),
                              .melody_and_bass = checked(2),
                              .memorized = checked(3),
                              .error_free = checked(4)};
    if (!store_errors::warn_on_failure(this, SAVE_PROGRESS_TITLE,
                                       [&] { m_repository.update_song_progress(id, flags); })) {
        // Nothing was stored, so the box shows the stored state again.
        const QSignalBlocker blocker(m_table);
        // The box has already changed when the signal arrives, so turning it round once restores
        // the old state. With signals on, this would call save_progress() again and try another
        // write.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
}

void LibraryPage::_open_attachments(int row) {
    if (const QTableWidgetItem* title = m_table->item(row, TITLE_COLUMN)) {
        Q_EMIT attachments_requested(title->data(Qt::UserRole).toLongLong());
    }
}

// One matching file is enough, and only its name is looked at. The repository read can fail, so
// show_row_menu() calls this inside its guarded block.
bool LibraryPage::_has_sheet_music(qint64 song_id) const {
    const QList<Attachment> attachments = m_repository.list_attachments(song_id);
    return std::any_of(attachments.begin(), attachments.end(), [](const Attachment& attachment) {
        return media::is_sheet_music(attachment.filename);
    });
}

void LibraryPage::open_row(int row, int column) {
    // The attachments column has its own button and keys, so activating it must not open the song
    // dialog too.
    if (column == ACTION_COLUMN) {
        return;
    }
    const QTableWidgetItem* title = m_table->item(row, TITLE_COLUMN);
    if (title == nullptr) {
        return;
    }
    Q_EMIT song_requested(title->data(Qt::UserRole).toLongLong());
}

void LibraryPage::show_row_menu(const QPoint& position) {
    // The position is relative to the viewport, which is what rowAt() expects. Below the last row
    // it returns -1 and no menu appears.
    const int row = m_table->rowAt(position.y());
    if (row < 0) {
        return;
    }
    const QTableWidgetItem* title = m_table->item(row, TITLE_COLUMN);
    if (title == nullptr) {
        return;
    }
    // Read afresh rather than taken from the row: a piece that is gone by now, or a failed read,
    // ends here without a menu.
    std::optional<Song> song;
    bool sheet_music = false;
    if (!store_errors::warn_on_failure(this, LIBRARY_TITLE,
                                       [&] {
                                           song = m_repository.song(
                                               title->data(Qt::UserRole).toLongLong());
                                           if (song) {
                                               sheet_music = _has_sheet_music(song->id);
                                           }
                                       }) ||
        !song) {
        return;
    }
    switch (table_pages::ask_row_action(m_table, position, sheet_music)) {
    case table_pages::RowAction::Edit:
        // The title column is passed whatever cell was clicked, because open_row() ignores the
        // attachments column.
        open_row(row, TITLE_COLUMN);
        break;
    case table_pages::RowAction::Attachments:
        _open_attachments(row);
        break;
    case table_pages::RowAction::SheetMusic:
        Q_EMIT sheet_music_requested(song->id);
        break;
    case table_pages::RowAction::Delete:
        // Id and title come from the copy read above, so deleting does not depend on the table's
        // items still being there after the menu closes.
        delete_song(song->id, song->title);
        break;
    case table_pages::RowAction::None:
        break;
    }
}

// The parts are counted first because the question takes their number. If that read fails, nothing
// is asked and nothing is deleted; the same holds when the question is declined.
void LibraryPage::delete_song(qint64 song_id, const QString& title) {
    qsizetype part_count = 0;
    if (!store_errors::warn_on_failure(this, DELETE_SONG_FAILED_TITLE, [&] {
            part_count = m_repository.list_parts(song_id).size();
        })) {
        return;
    }
    if (!prompts::ask(this, song_dialog::DELETE_SONG_TITLE,
                      song_dialog::delete_song_question(title, part_count))) {
        return;
    }
    // The store's notice of change refreshes every page that shows the piece.
    store_errors::warn_on_failure(this, DELETE_SONG_FAILED_TITLE,
                                  [&] { m_repository.delete_song(song_id); });
}

// Only the selection colours are set anew here. The colour of long unpractised pieces is written
// into the cells by fill(), so it changes with the next fill.
void LibraryPage::theme_changed() {
    table_pages::_set_readable_selection_colors(m_table);
}

} // namespace taktstube
