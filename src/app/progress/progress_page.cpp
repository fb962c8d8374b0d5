// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progress/progress_page.h"

#include "core/diary.h"
#include "core/repository.h"
#include "look/charts.h"
#include "look/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Shows the practice totals as a row of five tiles above a chart of the weekly practice time. The
// constructor only gives the base class the title, the icon and the kinds of change that concern
// the page. build() creates the widgets and fill() writes the repository's figures into them, so
// build() has to come first.
const QString SINCE_FORMAT = u"dd.MM.yyyy"_s;
const QString PROGRESS_TITLE = u"Fortschritt"_s;

} // namespace

ProgressPage::ProgressPage(SongRepository& repository, QWidget* parent)
    : Page(PROGRESS_TITLE, PROGRESS_TITLE, u"chart"_s,
           Changes(Change::Songs) | Change::Stages | Change::Sessions | Change::Appearance, parent)
    , m_repository(repository) {}

// The tile pointers are set in build(), so this and the other accessors make sure that it has run
// before handing one out.
StatTile* ProgressPage::total_time_tile() {
    ensure_built();
    return m_total_time;
}

StatTile* ProgressPage::session_tile() {
    ensure_built();
    return m_sessions;
}

StatTile* ProgressPage::song_tile() {
    ensure_built();
    return m_songs;
}

StatTile* ProgressPage::error_free_tile() {
    ensure_built();
    return m_error_free;
}

StatTile* ProgressPage::since_tile() {
    ensure_built();
    return m_since;
}

WeeklyPracticeChart* ProgressPage::weekly_chart() {
    ensure_built();
    return m_weekly_chart;
}

void ProgressPage::build() {
    m_total_time = new StatTile(progress_page::TOTAL_TIME_CAPTION);
    m_sessions = new StatTile(progress_page::SESSIONS_CAPTION);
    m_songs = new StatTile(progress_page::SONGS_CAPTION);
    m_error_free = new StatTile(progress_page::ERROR_FREE_CAPTION);
    m_since = new StatTile(progress_page::SINCE_CAPTION);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The same stretch for every tile shares the width evenly, whatever the length of their
    // values.
    for (StatTile* tile : {m_total_time, m_sessions, m_songs, m_error_free, m_since}) {
        tiles->addWidget(tile, 1);
    }

    // Created without a parent, like the other widgets here; the layouts they are added to place
    // them under the content widget.
    auto* card = new Card;
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(22, 20, 22, 22);
    card_layout->setSpacing(12);
    auto* title = new QLabel(progress_page::WEEKLY_TITLE);
    title->setObjectName(u"cardTitle"_s);
    auto* hint = new QLabel(progress_page::WEEKLY_HINT);
    hint->setObjectName(u"pageHint"_s);
    hint->setWordWrap(true);
    m_weekly_chart = new WeeklyPracticeChart;
    card_layout->addWidget(title);
    card_layout->addWidget(hint);
    card_layout->addWidget(m_weekly_chart);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);
    layout->addLayout(tiles);
    layout->addWidget(card);
    // Takes up spare height, so tiles and card stay at the top on a tall window.
    layout->addStretch();

    set_scrolling_content(content);
}

void ProgressPage::fill() {
    // Both reads first: a failing one leaves the page as it was.
    const PracticeTotals totals = m_repository.practice_totals();
    const QList<WeeklyPractice> weeks = m_repository.weekly_practice_minutes();
    m_total_time->set_value(diary::format_minutes(totals.total_minutes));
    m_sessions->set_value(QString::number(totals.session_count));
    // Pieces and parts are counted apart: 12 pieces with 3 parts read "12 + 3", not 15.
    m_songs->set_value(u"%1 + %2"_s.arg(totals.song_count).arg(totals.part_count));
    m_error_free->set_value(QString::number(totals.error_free_count));
    // Without a first practice date the tile shows its placeholder for an empty value.
    m_since->set_value(totals.first_practiced_at
                           ? totals.first_practiced_at->date.toString(SINCE_FORMAT)
                           : STAT_TILE_EMPTY_VALUE);

    // The chart takes a std::vector while the repository delivers a QList, hence the copy.
    m_weekly_chart->set_weeks(std::vector<WeeklyPractice>(weeks.cbegin(), weeks.cend()));
}

} // namespace taktstube
