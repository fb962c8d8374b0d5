// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/main_window.h"
#include "app/progress/progress_page.h"
#include "core/repository.h"
#include "look/charts.h"
#include "look/widgets.h"
#include "test_support.h"

#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// The order here is the order of the expected lists below: total time, sessions, songs with parts,
// error-free, first day. Changing it means changing each of those lists.
QStringList tile_values(ProgressPage& page) {
    return {page.total_time_tile()->value(), page.session_tile()->value(),
            page.song_tile()->value(), page.error_free_tile()->value(), page.since_tile()->value()};
}

} // namespace

class TestProgressPage : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    // Qt Test runs this before every test function. The exact counts below hold only if each test
    // starts from an empty store.
    void init() { m_fixture.open(); }

    // Runs after every test, also after a failed one. The pages and windows are locals of the
    // tests, so they are gone before the store is closed.
    void cleanup() { m_fixture.close(); }

    // A new page shows dashes until refresh() reads the store. After that, zeros mean "nothing
    // practised", and only the first day keeps its dash, since there is no date to show.
    void an_empty_store() {
        ProgressPage page(m_fixture.store());
        QCOMPARE(page.total_time_tile()->caption(), u"Übezeit insgesamt"_s);
        QCOMPARE(page.since_tile()->caption(), u"dabei seit"_s);
        QCOMPARE(tile_values(page), QStringList(5, u"–"_s));

        page.refresh();
        QCOMPARE(tile_values(page), (QStringList{u"0 min"_s, u"0"_s, u"0 + 0"_s, u"0"_s, u"–"_s}));
        // The chart has its twelve weeks even without a single session, each with zero minutes.
        QCOMPARE(page.weekly_chart()->weeks().size(), std::size_t(12));
        for (const WeeklyPractice& week : page.weekly_chart()->weeks()) {
            QCOMPARE(week.minutes, 0);
        }
    }

    // Three songs and two parts give "3 + 2". The only error-free entry is a part, so parts count
    // in that tile. The two sessions add up to 30 + 31 = 61 minutes, shown as "1 h 1 min".
    void a_filled_store() {
        const qint64 walzer = m_fixture.store().add_song(
            {.title = u"Zillertaler Walzer"_s, .current_bpm = 100, .category = u"Walzer"_s});
        m_fixture.store().add_song({.title = u"Teil A"_s, .current_bpm = 100, .parent_id = walzer});
        m_fixture.store().add_song(
            {.title = u"Teil B"_s, .current_bpm = 100, .error_free = true, .parent_id = walzer});
        const qint64 polka =
            m_fixture.store().add_song({.title = u"Annamirl Polka"_s, .current_bpm = 90});
        m_fixture.store().add_song({.title = u"Boarischer"_s, .current_bpm = 90});

        const qint64 earliest = m_fixture.store().add_practice_session(
            {.song_id = polka,
             .practiced_at = *LocalDateTime::from_iso(u"2025-02-03T10:00"_s),
             .duration_minutes = 30,
             .practiced_bpm = 90});
        // Read once and used for both the session and the expected date, so the two agree even if
        // midnight passes during the test.
        const LocalDateTime now = LocalDateTime::now().to_minute();
        m_fixture.store().add_practice_session(
            {.song_id = walzer, .practiced_at = now, .duration_minutes = 31, .practiced_bpm = 100});

        ProgressPage page(m_fixture.store());
        page.refresh();
        QCOMPARE(tile_values(page),
                 (QStringList{u"1 h 1 min"_s, u"2"_s, u"3 + 2"_s, u"1"_s, u"03.02.2025"_s}));
        QCOMPARE(page.weekly_chart()->weeks().size(), std::size_t(12));
        // The last entry is the current week. It holds only today's 31 minutes, while the older
        // session counts in the total alone.
        QCOMPARE(page.weekly_chart()->weeks().back().minutes, 31);

        // With the earliest session gone, the first day has to move on to the remaining one, so it
        // cannot be a date remembered from the previous refresh.
        m_fixture.store().delete_practice_session(earliest);
        page.refresh();
        QCOMPARE(page.since_tile()->value(), now.date.toString(u"dd.MM.yyyy"_s));
        QCOMPARE(page.total_time_tile()->value(), u"31 min"_s);
    }

    void the_main_window_shows_and_refreshes_it() {
        const qint64 polka =
            m_fixture.store().add_song({.title = u"Annamirl Polka"_s, .current_bpm = 90});
        MainWindow window(m_fixture.store());
        ProgressPage* page = window.progress_page();
        QCOMPARE(window.page_tabs()->widget(3), page);
        QCOMPARE(window.page_tabs()->tabText(3), u"Fortschritt"_s);
        // A page out of view is filled when it is shown.
        QCOMPARE(page->song_tile()->value(), u"–"_s);
        // Changing the tab is what fills the page; no refresh is called here.
        window.page_tabs()->setCurrentWidget(page);
        QCOMPARE(page->song_tile()->value(), u"1 + 0"_s);

        m_fixture.store().add_practice_session({.song_id = polka,
                                                .practiced_at = LocalDateTime::now().to_minute(),
                                                .duration_minutes = 60,
                                                .practiced_bpm = 90});
        // The page is in view by now, so refresh_all() reaches it. Sixty minutes read "1 h",
        // without a minutes part.
        window.refresh_all();
        QCOMPARE(page->total_time_tile()->value(), u"1 h"_s);
    }
};

QTEST_MAIN(TestProgressPage)
#include "test_progress_page.moc"
