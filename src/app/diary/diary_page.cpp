// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/diary/diary_page.h"

#include "app/attachments/attachment_button.h"
#include "app/common/prompts.h"
#include "app/common/song_search.h"
#include "app/common/store_errors.h"
#include "app/common/table_pages.h"
#include "app/diary/practice_dialog.h"
#include "core/diary.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Shows the practice sessions of the chosen period in one table, with the total time beside the
// period fields. A fill goes from the days with entries to the period fields, from those to the
// sessions read, and from these to rows and clip buttons. m_row_songs and m_songs carry the result
// on to later scrolling and to opening attachments, so m_row_songs must match the table row for
// row. Editing, new entries and attachments leave the page as signals; deletion goes to the
// repository, after a question.
const QString DIARY_TITLE = u"Übetagebuch"_s;
const QStringList DIARY_HEADERS = {
    u"Datum"_s, u"Stück / Teil"_s, u"Übezeit"_s,    u"Tempo"_s, u"Melodie"_s, u"Bass"_s,
    u"M+B"_s,   u"Auswendig"_s,    u"Fehlerfrei"_s, u"Notiz"_s, u"Anhänge"_s,
};
const QString NEW_PRACTICE_NAME = u"Neue Übeeinheit eintragen"_s;
const QString NEW_PRACTICE_LABEL = u"▶ "_s + NEW_PRACTICE_NAME;
const QString PERIOD_LABEL = u"Zeitraum:"_s;
const QString YEAR_NAME = u"Jahr"_s;
const QString MONTH_NAME = u"Monat"_s;
const QString WEEK_NAME = u"Woche"_s;
const QString TOTAL_PREFIX = u"Gesamt: "_s;
const QString DELETE_SESSION_TITLE = u"Tagebucheintrag löschen?"_s;
const QString DELETE_SESSION_FAILED_TITLE = u"Tagebucheintrag löschen"_s;
const QString TIME_FORMAT = u"HH:mm"_s;

// The first entry of each period field is added without data and stands for no restriction, so it
// gives nullopt. An entry for 2024 carries the number 2024 and gives that, whatever its text says.
std::optional<int> period_value(const QComboBox* field) {
    const QVariant data = field->currentData();
    if (!data.isValid()) {
        return std::nullopt;
    }
    return data.toInt();
}

// Columns 4 to 8, one for each of the five stages that _fill_row() writes. The two constants and
// the number of stages have to change together.
QList<int> diary_progress_columns() {
    QList<int> columns;
    for (int column = DiaryPage::FIRST_PROGRESS_COLUMN; column < DiaryPage::NOTES_COLUMN;
         ++column) {
        columns.append(column);
    }
    return columns;
}

} // namespace

// Creates no widgets: the table and the fields stay null until build() has run, which is why the
// accessors call ensure_built() first. The change kinds passed to Page are those fill() draws
// from: titles, sessions, attachment counts and theme colours.
DiaryPage::DiaryPage(SongRepository& repository, QWidget* parent)
    : Page(DIARY_TITLE, DIARY_TITLE, u"book"_s,
           Changes(Change::Songs) | Change::Sessions | Change::Attachments | Change::Appearance,
           parent)
    , m_repository(repository) {}

void DiaryPage::build() {
    m_table = table_pages::_make_table(u"diaryTable"_s, DIARY_HEADERS);
    m_table->setAccessibleName(DIARY_TITLE);
    QHeaderView* header = m_table->horizontalHeader();
    table_pages::_share_width(m_table, SONG_COLUMN, NOTES_COLUMN, NOTES_MINIMUM_WIDTH);
    header->setSectionResizeMode(ACTION_COLUMN, QHeaderView::Fixed);
    header->resizeSection(ACTION_COLUMN, table_pages::ATTACHMENT_COLUMN_WIDTH);
    table_pages::_set_readable_selection_colors(m_table);
    QList<int> centred = diary_progress_columns();
    centred.append(ACTION_COLUMN);
    table_pages::_align_headers(m_table, centred);
    table_pages::_centre_checkboxes(m_table, diary_progress_columns());

    // The column goes along because open_row() ignores the clip column, whose keys are handled by
    // _open_attachments_by_keys() below.
    connect(m_table, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { open_row(index.row(), index.column()); });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &DiaryPage::show_row_menu);
    table_pages::_open_attachments_by_keys(m_table, ACTION_COLUMN,
                                           [this](int row) { _open_attachments(row); });
    // Large diaries get their clip buttons only in the rows that come into view.
    table_pages::_on_rows_coming_into_view(m_table, [this] { _add_visible_buttons(); });

    m_new_practice_button = new QPushButton(NEW_PRACTICE_LABEL);
    m_new_practice_button->setAccessibleName(NEW_PRACTICE_NAME);
    connect(m_new_practice_button, &QPushButton::clicked, this, &DiaryPage::new_entry_requested);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_pages::_build_table_page(song_search::page_hint(table_pages::EDIT_HINT),
                                                     m_new_practice_button, m_table,
                                                     _build_period_filters()));
}

QTableWidget* DiaryPage::table() {
    ensure_built();
    return m_table;
}

QComboBox* DiaryPage::year_field() {
    ensure_built();
    return m_year;
}

QComboBox* DiaryPage::month_field() {
    ensure_built();
    return m_month;
}

QComboBox* DiaryPage::week_field() {
    ensure_built();
    return m_week;
}

QLabel* DiaryPage::total_label() {
    ensure_built();
    return m_total;
}

// The songs passed in come from m_songs, where fill() sets just id, title and attachment count; do
// not rely on other fields here.
QWidget* DiaryPage::_attachment_button_cell(const Song& song) {
    return attachments::attachment_cell(song,
                                        [this](qint64 id) { Q_EMIT attachments_requested(id); });
}

QWidget* DiaryPage::_build_period_filters() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* period_label = new QLabel(PERIOD_LABEL);
    layout->addWidget(period_label);

    // Named by what they choose: a screen reader would otherwise read out the choice alone.
    const auto make_field = [](const QString& name, const QString& accessible_name,
                               const QString& first) {
        auto* field = new QComboBox;
        field->setObjectName(name);
        field->setAccessibleName(accessible_name);
        field->setMinimumWidth(PERIOD_FILTER_WIDTH);
        field->addItem(first);
        return field;
    };
    m_year = make_field(u"diaryJahr"_s, YEAR_NAME, diary::ALL_YEARS);
    m_month = make_field(u"diaryMonat"_s, MONTH_NAME, diary::ALL_MONTHS);
    m_week = make_field(u"diaryWoche"_s, WEEK_NAME, diary::ALL_WEEKS);
    period_label->setBuddy(m_year);
    for (QComboBox* field : {m_year, m_month, m_week}) {
        layout->addWidget(field);
        // Connected after the first entry was added: that addition moves the index from -1 to 0
        // and would otherwise start a refresh while the page is still being built.
        connect(field, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    }

    m_total = new QLabel(TOTAL_PREFIX + diary::format_hours(0));
    m_total->setObjectName(u"diaryTotal"_s);
    layout->addWidget(m_total);
    layout->addStretch();
    return row;
}

// Rebuilds a field and keeps its choice by value, not by position: if 2023 was chosen and 2024
// joins the list, 2023 stays chosen at its new place. A value that is gone, or no earlier choice,
// falls back to entry 0, the one without restriction.
void DiaryPage::_fill_period_choices(QComboBox* field, const QList<int>& values,
                                     const std::function<QString(int)>& describe,
                                     const QString& first_text) {
    const std::optional<int> remembered = period_value(field);
    // Clearing, adding and choosing can all change the index, and the signal would call refresh()
    // in the middle of the running fill().
    const QSignalBlocker blocker(field);
    field->clear();
    field->addItem(first_text);
    for (int value : values) {
        field->addItem(describe(value), value);
    }
    const int index = remembered ? field->findData(*remembered) : -1;
    field->setCurrentIndex(index >= 0 ? index : 0);
}

// Chooses the value if the field offers it and otherwise leaves the choice alone, so on the first
// filling a diary without entries this month stays on all months.
void DiaryPage::_prefer(QComboBox* field, int value) {
    const int index = field->findData(value);
    if (index >= 0) {
        const QSignalBlocker blocker(field);
        field->setCurrentIndex(index);
    }
}

// Fills year, month and week in this order because each list depends on the choices before it:
// months on the year, weeks on year and month. On the first filling the current period is
// preferred at each step before the next list is made. With entries this year but none this month,
// the month stays unrestricted and the weeks are looked up for the year alone.
void DiaryPage::_refill_period_filters(const QList<LocalDateTime>& moments) {
    const bool first_filling = !m_period_preset;
    const diary::Period today = diary::current_period(m_today);

    _fill_period_choices(
        m_year, diary::available_years(moments), [](int year) { return QString::number(year); },
        diary::ALL_YEARS);
    if (first_filling) {
        _prefer(m_year, today.year);
    }
    _fill_period_choices(m_month, diary::available_months(moments, period_value(m_year)),
                         diary::month_name, diary::ALL_MONTHS);
    if (first_filling) {
        _prefer(m_month, today.month);
    }
    _fill_period_choices(
        m_week, diary::available_weeks(moments, period_value(m_year), period_value(m_month)),
        diary::week_label, diary::ALL_WEEKS);
    if (first_filling) {
        _prefer(m_week, today.week);
    }
    m_period_preset = true;
}

void DiaryPage::_restart_period_preset(std::optional<LocalDateTime> today) {
    ensure_built();
    m_today = today;
    m_period_preset = false;
    // Back to the unrestricted entries first: _prefer() leaves a field alone when today's value is
    // not offered, and the old choice would then survive. Blocked, so that the one refresh() below
    // does the work of up to three.
    for (QComboBox* field : {m_year, m_month, m_week}) {
        const QSignalBlocker blocker(field);
        field->setCurrentIndex(0);
    }
    refresh();
}

// The order matters: the period fields come first, as they may lose a choice whose entries are
// gone, then the sessions they select, then the rows.
void DiaryPage::fill() {
    // The period fields need only the days with entries, and the table only the chosen
    // period's entries: a diary of years is never read whole for one week.
    const QList<QDate> practice_days = m_repository.practice_days();
    QList<LocalDateTime> moments;
    moments.reserve(practice_days.size());
    for (const QDate& day : practice_days) {
        moments.append({day, QTime(0, 0)});
    }
    _refill_period_filters(moments);

    const std::optional<int> year = period_value(m_year);
    const std::optional<int> month = period_value(m_month);
    const std::optional<int> week = period_value(m_week);
    QList<PracticeSession> sessions;
    if (!year && !month && !week) {
        sessions = m_repository.list_practice_sessions();
    } else {
        // The period's newest and oldest day bound what is read; the days between that lie
        // outside it (a week number met in January and in December) are sorted out below.
        std::optional<QDate> newest;
        std::optional<QDate> oldest;
        // The days must come newest first: value_or() keeps the first day that matches, while
        // oldest is overwritten until the last. Matches on 9, 7 and 3 March give newest 9 and
        // oldest 3 March. With no match nothing is read and the table stays empty.
        for (const LocalDateTime& day : moments) {
            if (diary::in_period(day, year, month, week)) {
                newest = newest.value_or(day.date);
                oldest = day.date;
            }
        }
        if (newest) {
            sessions = m_repository.list_practice_sessions_between(*oldest, *newest);
        }
    }
    // These pointers lead into sessions, which must therefore stay unchanged until the rows are
    // written.
    QList<const PracticeSession*> kept;
    int total_minutes = 0;
    for (const PracticeSession& session : sessions) {
        if (diary::in_period(session.practiced_at, year, month, week)) {
            kept.append(&session);
            total_minutes += session.duration_minutes;
        }
    }
    m_total->setText(TOTAL_PREFIX + diary::format_hours(total_minutes));

    // Days as runs of the newest-first list: [first, end) per day.
    QList<std::pair<qsizetype, qsizetype>> days;
    // A change of date starts a new run, any other entry extends the last. Three sessions dated 9,
    // 9 and 7 March give [0, 2) and [2, 3), and with a header for each day 5 rows.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (i == 0 || kept.at(i)->practiced_at.date != kept.at(i - 1)->practiced_at.date) {
            days.append({i, i + 1});
        } else {
            days.last().second = i + 1;
        }
    }

    // The clip buttons need each shown piece's title and number of attachments: one read of
    // the counts instead of a lookup per row.
    const QHash<qint64, int> attachment_counts = m_repository.attachment_counts();
    m_songs.clear();
    for (const PracticeSession* session : kept) {
        if (!m_songs.contains(session->song_id)) {
            m_songs.insert(session->song_id,
                           Song{.id = session->song_id,
                                .title = session->full_title(),
                                .attachment_count = attachment_counts.value(session->song_id)});
        }
    }

    const int row_count = int(days.size() + kept.size());
    const bool lazy_buttons = row_count > EAGER_BUTTON_ROWS;
    table_pages::TableFill fill(m_table);
    m_table->clearSpans();
    m_table->setRowCount(0);
    m_row_songs.clear();
    // While the rows exist and m_row_songs is still empty, the sizes differ and
    // _add_visible_buttons() does nothing, should the view report rows in between. The resize
    // below fills in 0, the mark for a row without a piece.
    m_table->setRowCount(row_count);
    fill.begin_cells();
    m_row_songs.resize(row_count, 0);

    int row = 0;
    for (const auto& [first, end] : days) {
        // The header shows the day's sum and its number of different pieces: 20 minutes on one
        // piece, 10 on another and 15 on the first again give 45 minutes and 2 pieces.
        int minutes = 0;
        QSet<qint64> pieces;
        for (qsizetype i = first; i < end; ++i) {
            minutes += kept.at(i)->duration_minutes;
            pieces.insert(kept.at(i)->song_id);
        }
        _add_day_header(row++, kept.at(first)->practiced_at, minutes, int(pieces.size()));
        for (qsizetype i = first; i < end; ++i) {
            _fill_row(row, *kept.at(i), !lazy_buttons);
            if (m_songs.contains(kept.at(i)->song_id)) {
                m_row_songs[row] = kept.at(i)->song_id;
            }
            ++row;
        }
    }
    if (lazy_buttons) {
        // Rows are not measured one by one here: every row gets the height of a row with a
        // clip button, so that buttons added while scrolling never change a row's height.
        m_table->verticalHeader()->setDefaultSectionSize(_button_row_height());
        _add_visible_buttons();
    } else {
        m_table->resizeRowsToContents();
    }
}

// A header row is one cell spanning all 11 columns. It gets no session id and its row keeps 0 in
// m_row_songs, which is how opening, the row menu and the clip buttons pass over it. Without the
// selectable flag it cannot be selected either.
void DiaryPage::_add_day_header(int row, const LocalDateTime& moment, int minutes, int song_count) {
    auto* item = new QTableWidgetItem(diary::format_diary_day(moment, minutes, song_count));
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setForeground(theme::current().HEADING);
    item->setBackground(theme::current().PANEL_SOFT);
    item->setFlags(Qt::ItemIsEnabled);
    m_table->setItem(row, DATE_COLUMN, item);
    m_table->setSpan(row, DATE_COLUMN, 1, COLUMN_COUNT);
}

void DiaryPage::_fill_row(int row, const PracticeSession& session, bool with_button) {
    auto* time = new QTableWidgetItem(session.practiced_at.time.toString(TIME_FORMAT));
    // The session id travels in the time cell; _session_at() reads it back from there.
    time->setData(Qt::UserRole, session.id);
    m_table->setItem(row, DATE_COLUMN, time);
    m_table->setItem(row, SONG_COLUMN, new QTableWidgetItem(session.full_title()));
    m_table->setItem(row, DURATION_COLUMN,
                     new QTableWidgetItem(u"%1 Min."_s.arg(session.duration_minutes)));
    m_table->setItem(row, TEMPO_COLUMN,
                     new QTableWidgetItem(u"%1 BPM"_s.arg(session.practiced_bpm)));
    const std::array<bool, 5> progress = session.progress();
    // progress() must list the stages in the order of the column headers: stage 0 lands in column
    // 4, Melodie, and stage 4 in column 8, Fehlerfrei.
    for (int stage = 0; stage < 5; ++stage) {
        m_table->setItem(row, FIRST_PROGRESS_COLUMN + stage,
                         table_pages::_checkbox_item(progress[stage], false));
    }
    auto* notes = new QTableWidgetItem(session.notes);
    notes->setToolTip(plain_tooltip(session.notes));
    m_table->setItem(row, NOTES_COLUMN, notes);
    const auto song = m_songs.constFind(session.song_id);
    if (song != m_songs.cend()) {
        m_table->setItem(row, ACTION_COLUMN,
                         table_pages::_attachments_item(
                             attachments::attachments_name(song->title, song->attachment_count)));
        if (with_button) {
            m_table->setCellWidget(row, ACTION_COLUMN, _attachment_button_cell(*song));
        }
    }
}

int DiaryPage::_button_row_height() {
    // Measured on the first day's header and entry row, the entry row with its clip button, just
    // as a small diary measures every row.
    const int entry_row = 1;
    // Row 0 is a day header and row 1 the first entry, so this row gets its button ahead of the
    // others. _add_visible_buttons() later finds it and adds no second one.
    if (m_table->rowCount() > entry_row && m_row_songs.at(entry_row) != 0 &&
        m_table->cellWidget(entry_row, ACTION_COLUMN) == nullptr) {
        m_table->setCellWidget(entry_row, ACTION_COLUMN,
                               _attachment_button_cell(m_songs.value(m_row_songs.at(entry_row))));
    }
    int height = 0;
    for (int row = 0; row <= entry_row && row < m_table->rowCount(); ++row) {
        m_table->resizeRowToContents(row);
        height = std::max(height, m_table->rowHeight(row));
    }
    return height;
}

void DiaryPage::_add_visible_buttons() {
    const int count = m_table->rowCount();
    // Up to EAGER_BUTTON_ROWS rows, _fill_row() has already made the buttons; a differing size
    // means that a fill is under way.
    if (count <= EAGER_BUTTON_ROWS || m_row_songs.size() != count) {
        return;
    }
    const auto rows = table_pages::rows_in_view(m_table, BUTTON_ROW_MARGIN);
    if (!rows) {
        return;
    }
    const auto [first, last] = *rows;
    for (int row = first; row <= last; ++row) {
        const qint64 song_id = m_row_songs.at(row);
        if (song_id == 0 || m_table->cellWidget(row, ACTION_COLUMN) != nullptr) {
            continue;
        }
        const auto song = m_songs.constFind(song_id);
        if (song != m_songs.cend()) {
            m_table->setCellWidget(row, ACTION_COLUMN, _attachment_button_cell(*song));
        }
    }
}

std::optional<qint64> DiaryPage::_session_at(int row) {
    ensure_built();
    const QTableWidgetItem* item = m_table->item(row, DATE_COLUMN);
    if (item == nullptr) {
        return std::nullopt;
    }
    const QVariant data = item->data(Qt::UserRole);
    if (!data.isValid()) {
        return std::nullopt;
    }
    return data.toLongLong();
}

// m_row_songs answers this without a read from the repository. A header row holds 0 and is
// ignored, as is a row number outside the list.
void DiaryPage::_open_attachments(int row) {
    if (row >= 0 && row < m_row_songs.size() && m_row_songs.at(row) != 0) {
        Q_EMIT attachments_requested(m_row_songs.at(row));
    }
}

void DiaryPage::open_row(int row, int column) {
    if (column == ACTION_COLUMN) {
        return;
    }
    const std::optional<qint64> id = _session_at(row);
    if (!id) {
        return;
    }
    // The entry is read anew by its id, as the row holds only texts made from it. If the read
    // fails or finds no entry, no signal is sent.
    std::optional<PracticeSession> session;
    if (!store_errors::warn_on_failure(this, practice_dialog::EDIT_ENTRY_TITLE,
                                       [&] { session = m_repository.practice_session(*id); }) ||
        !session) {
        return;
    }
    Q_EMIT entry_requested(*session);
}

void DiaryPage::show_row_menu(const QPoint& position) {
    const int row = m_table->rowAt(position.y());
    if (row < 0) {
        return;
    }
    // Id and title are taken before the menu opens, and deletion works with these two rather than
    // with the row.
    const std::optional<qint64> id = _session_at(row);
    if (!id) {
        return;
    }
    const QTableWidgetItem* title = m_table->item(row, SONG_COLUMN);
    const QString song_title = title != nullptr ? title->text() : QString();
    switch (table_pages::ask_row_action(m_table, position)) {
    case table_pages::RowAction::Edit:
        open_row(row, DATE_COLUMN);
        break;
    case table_pages::RowAction::Attachments:
        _open_attachments(row);
        break;
    case table_pages::RowAction::Delete:
        delete_practice_session(*id, song_title);
        break;
    case table_pages::RowAction::SheetMusic:
    case table_pages::RowAction::None:
        break;
    }
}

void DiaryPage::delete_practice_session(qint64 session_id, const QString& title) {
    if (!prompts::ask(this, DELETE_SESSION_TITLE, practice_dialog::delete_entry_question(title))) {
        return;
    }
    // The store's notice of change refreshes every page that shows the entry.
    store_errors::warn_on_failure(this, DELETE_SESSION_FAILED_TITLE,
                                  [&] { m_repository.delete_practice_session(session_id); });
}

// Renews just the selection colours. The day headers take theirs from theme::current() as they are
// written, so they change with the next fill.
void DiaryPage::theme_changed() {
    table_pages::_set_readable_selection_colors(m_table);
}

} // namespace taktstube
