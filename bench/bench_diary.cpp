// SPDX-License-Identifier: GPL-3.0-or-later
// Times the diary and progress pages on generated diaries of 5,000, 20,000 and 50,000 practice
// sessions over five years (offscreen): refresh_diary on one week and on the whole diary, beside
// the floor of filling the same number of rows with plain items, and the progress page's refresh.
#include "app/diary/diary_page.h"
#include "app/window/main_window.h"
#include "app/progress/progress_page.h"
#include "app/common/table_pages.h"
#include "collection.h"
#include "core/diary.h"
#include "core/repository.h"
#include "core/sqlite.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Sessions are dealt out to the songs in turn (i % SONG_COUNT), so with 5,000 sessions a song has
// 83 or 84 entries.
constexpr int SONG_COUNT = 60;
// An odd number, so that the median is one measured middle value: with 7 runs, the fourth smallest
// time.
constexpr int RUNS = 7;
const QDate FIRST_DAY(2022, 1, 1);
const QDate LAST_DAY(2026, 12, 31);
// The week the page shows holds the same entries in every diary, four a day, so that the
// diaries differ only in their history around it.
const QDate SHOWN_WEEK(2026, 7, 6);
// Thursday, 9 July 2026: a day in the middle of the shown week, which starts on a Monday.
const QDate SHOWN_DAY = SHOWN_WEEK.addDays(3);
// Seven days of four entries. fill_diary places them with a division by 4, so this number and that
// divisor must change together.
constexpr int SHOWN_WEEK_SESSIONS = 28;

// Each step includes the events it leaves behind (deferred column sizing, painting).
double median_ms(const std::function<void()>& step, bool with_events = true, int runs = RUNS) {
    // Sorting and taking the middle keeps a single slow run, such as the first, from setting the
    // figure. `runs` must be at least 1, as an empty list has no middle element.
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        if (with_events) {
            QApplication::processEvents();
        }
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Writes the songs through the store, then session_count rows in two parts: a history spread
// evenly over the five years, and the last 28 rows in the shown week. It needs more than 28
// sessions for there to be a history.
void fill_diary(SongRepository& store, int session_count) {
    QList<qint64> songs;
    for (int i = 0; i < SONG_COUNT; ++i) {
        songs.append(store.add_song({.title = u"Stück Nr. %1"_s.arg(i + 1),
                                     .current_bpm = 90,
                                     .target_bpm = 150,
                                     .category = SONG_CATEGORIES.at(i % SONG_CATEGORIES.size())}));
    }
    // One transaction for all rows; the store's own insert would commit each one to disk.
    sqlite::Connection connection = sqlite::Connection::open(store.database_path());
    // The songs are already stored at this point. SQLite lets one connection write at a time, so
    // adding them through the store while this transaction is writing would run into its lock.
    sqlite::Transaction transaction(connection);
    sqlite::Statement insert = connection.prepare(R"sql(
        INSERT INTO practice_sessions (song_id, practiced_at, duration_minutes, practiced_bpm,
                                       notes, melody, bass, melody_and_bass, memorized,
                                       error_free)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
    )sql");
    // Both ends count: 1825 days lie between the two dates, which makes 1826 days to fill.
    const qint64 days = FIRST_DAY.daysTo(LAST_DAY) + 1;
    const int spread = session_count - SHOWN_WEEK_SESSIONS;
    for (int i = 0; i < session_count; ++i) {
        // For 5,000 sessions spread is 4972: row 0 falls on the first day, and row 4971 gives 4971
        // * 1826 / 4972 = 1825, the last day. The remaining 28 rows give (i - spread) / 4 from 0
        // to 6, one step for each weekday.
        QDate day = i < spread ? FIRST_DAY.addDays(i * days / spread)
                               : SHOWN_WEEK.addDays((i - spread) / 4);
        // History that lands in the shown week moves to the week before. Otherwise a larger diary
        // would have more rows to show there, and the sizes could no longer be compared.
        if (i < spread && day >= SHOWN_WEEK && day < SHOWN_WEEK.addDays(7))
            day = day.addDays(-7);
        const LocalDateTime moment{day, QTime(8 + i % 13, (i * 7) % 60)};
        insert
            .bind_all(songs.at(i % SONG_COUNT), moment.to_iso_minutes(), 10 + i % 50, 80 + i % 40,
                      i % 3 == 0 ? u"Takt %1 sauber spielen"_s.arg(i % 32) : QString(), i % 2 == 0,
                      i % 3 == 0, i % 5 == 0, i % 7 == 0, i % 11 == 0)
            .run();
        // A statement that has run must be reset before SQLite accepts new values for it.
        insert.reset();
    }
    // Other connections, the store's among them, see the rows only after the commit.
    transaction.commit();
}

// The same number of rows filled with plain text items only, the columns held still while filling
// as the page does: the floor of any fill.
void plain_fill(QTableWidget& table, const QList<PracticeSession>& sessions, int rows) {
    table_pages::TableFill fill(&table);
    // Dropping the rows first makes each run create all its items anew, like the first one.
    // `sessions` must not be empty, as the titles are picked with a modulo of its size.
    table.setRowCount(0);
    table.setRowCount(rows);
    fill.begin_cells();
    for (int row = 0; row < rows; ++row) {
        const QString text = sessions.at(row % sessions.size()).song_title;
        for (int column = 0; column < DiaryPage::COLUMN_COUNT; ++column) {
            table.setItem(row, column, new QTableWidgetItem(text));
        }
    }
    // Rows of one height, as a long diary has them: measuring every row is no floor.
    if (rows <= DiaryPage::EAGER_BUTTON_ROWS) {
        // Fills up to that limit still measure their rows, so the floor for a short list includes
        // this cost.
        table.resizeRowsToContents();
    }
}

// Sets the three period fields to their first entry without telling the page, so the caller has to
// refresh the diary afterwards. The blocked signals keep the change of each field from starting
// work outside the timed step.
void choose_all(MainWindow& window) {
    for (QComboBox* field :
         {window.diary_year_field(), window.diary_month_field(), window.diary_week_field()}) {
        const QSignalBlocker blocker(field);
        field->setCurrentIndex(0);
    }
}

// What main compares between the diary sizes: the median for one week in milliseconds, painting
// included, and the rows it showed.
struct Figures {
    double week = 0;
    int week_rows = 0;
};

// Builds a diary of its own in a temporary folder and times the steps in a fixed order: the week
// comes before choose_all widens the period, and the row counts of both refreshes are needed for
// the floors. The folder is declared first, so it is removed last, after the window and the store
// are gone.
Figures run(int session_count, QTextStream& out) {
    QTemporaryDir folder;
    SongRepository store(folder.filePath(u"bench.db"_s));
    fill_diary(store, session_count);
    const QList<PracticeSession> sessions = store.list_practice_sessions();

    MainWindow window(store);
    // Qt does not paint hidden widgets, so the page is brought to the front before refreshes are
    // timed with their painting.
    window.page_tabs()->setCurrentIndex(2);
    window.show();
    QApplication::processEvents();
    out << "\ndiary: " << sessions.size() << " sessions from " << FIRST_DAY.toString(Qt::ISODate)
        << " to " << LAST_DAY.toString(Qt::ISODate) << ", medians of " << RUNS << " runs, "
        << bench::load_average() << "\n";

    const double list = median_ms([&store] { (void)store.list_practice_sessions(); });
    out << u"list_practice_sessions:        %1 ms\n"_s.arg(list, 0, 'f', 1);

    // A fixed moment inside the shown week keeps the period independent of the day on which the
    // benchmark runs.
    window.diary_page()->_restart_period_preset(LocalDateTime{SHOWN_DAY, QTime(12, 0)});
    Figures figures;
    figures.week = median_ms([&window] { window.refresh_diary(); });
    // The events these runs leave behind are handled in the next timed step. They burden its first
    // run, which the median absorbs.
    const double week_alone = median_ms([&window] { window.refresh_diary(); }, false);
    figures.week_rows = window.diary_table()->rowCount();
    out << u"refresh_diary, one week (%1): %2 ms, %3 rows (%4 ms before painting)\n"_s
               .arg(window.diary_week_field()->currentText())
               .arg(figures.week, 0, 'f', 1)
               .arg(figures.week_rows)
               .arg(week_alone, 0, 'f', 1);

    choose_all(window);
    const double everything = median_ms([&window] { window.refresh_diary(); });
    const int rows = window.diary_table()->rowCount();
    out << u"refresh_diary, everything:     %1 ms, %2 rows\n"_s.arg(everything, 0, 'f', 1)
               .arg(rows);

    QTableWidget plain(0, DiaryPage::COLUMN_COUNT);
    plain.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The same size as the page's table, so that painting covers a like area.
    plain.resize(window.diary_table()->size());
    plain.show();
    const double floor = median_ms([&] { plain_fill(plain, sessions, rows); });
    out << u"floor, plain items, same rows: %1 ms (ratio %2, target 2: %3)\n"_s
               .arg(floor, 0, 'f', 1)
               .arg(everything / floor, 0, 'f', 2)
               .arg(everything <= 2 * floor ? u"met"_s : u"MISSED"_s);
    const double week_floor = median_ms([&] { plain_fill(plain, sessions, figures.week_rows); });
    out << u"floor, plain items, week rows: %1 ms\n"_s.arg(week_floor, 0, 'f', 1);
    // Hidden, so that its painting does not count in the steps that follow.
    plain.hide();

    // Events are processed at the bottom too. Without that, the two moves would merge and the end
    // of the table would never be painted; the return to the top is painted by the processEvents
    // in median_ms.
    const double scroll = median_ms([&window] {
        QTableWidget* table = window.diary_table();
        table->scrollToBottom();
        QApplication::processEvents();
        table->scrollToTop();
    });
    out << u"scroll to the end and back:    %1 ms\n"_s.arg(scroll, 0, 'f', 1);

    const double progress = median_ms([&window] { window.progress_page()->refresh(); });
    out << u"progress page refresh:         %1 ms\n"_s.arg(progress, 0, 'f', 1);
    out.flush();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const Figures small = run(5000, out);
    const Figures middle = run(20000, out);
    const Figures large = run(50000, out);
    out << u"\none week at 20,000 sessions: %1 ms, target 30 ms: %2\n"_s.arg(middle.week, 0, 'f', 1)
               .arg(middle.week < 30 ? u"met"_s : u"MISSED"_s);
    // A ratio above 1 means the longer history slows the week down: 12 ms beside 10 ms prints
    // 1.20. No verdict is printed here.
    out << u"one week at 50,000 beside 5,000 sessions: %1 ms / %2 ms = %3 (target: no slower)\n"_s
               .arg(large.week, 0, 'f', 1)
               .arg(small.week, 0, 'f', 1)
               .arg(large.week / small.week, 0, 'f', 2);
    out << bench::load_average() << "\n";
    return 0;
}
