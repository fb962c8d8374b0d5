// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/page.h"
#include "app/common/prompts.h"
#include "app/common/table_pages.h"
#include "app/diary/diary_page.h"
#include "app/library/library_page.h"
#include "app/settings.h"
#include "app/window/main_window.h"
#include "core/repository.h"
#include "look/theme.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Tests the main window's library page, and the diary page where the two share behaviour, against
// a real SongRepository on a database in a temporary folder. Before each test run a fresh store
// gets the same five songs, a piece with two parts and two single pieces, and the tests refer to
// them by the ids kept in the fixture. A test first writes the settings and store entries it needs
// and then builds the window, which picks them up as it starts. From there it drives widgets with
// calls, clicks and keys, and checks both what the tables show and what the store holds. Functions
// ending in _data supply the rows that the function of the same name fetches.
SongFields piece(const QString& title, const QString& category,
                 std::optional<qint64> parent = std::nullopt) {
    return {.title = title,
            .status = u"Lerne ich"_s,
            .current_bpm = 90,
            .target_bpm = 150,
            .parent_id = parent,
            .category = category};
}

// Reads top to bottom in shown order, so comparing the result checks the order as well as the
// texts. Every cell of the column must hold an item: item() gives null for an empty cell or one
// with just a cell widget, and it is dereferenced here.
QStringList column_texts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        texts.append(table->item(row, column)->text());
    }
    return texts;
}

// Looks for the song id kept under Qt::UserRole in the first column's items, so it works whatever
// order the rows are in. Gives -1 when no row has the id; stale_highlight() passes the result
// straight to item(), so there the song must be in the shown table.
int row_of(const QTableWidget* table, qint64 id) {
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(Qt::UserRole).toLongLong() == id) {
            return row;
        }
    }
    return -1;
}

} // namespace

// Qt Test makes one object of this class for the whole run. Anything a test must not inherit from
// the one before is therefore rebuilt in init() and dropped in cleanup().
class TestLibrary : public QObject {
    Q_OBJECT

private:
    // Declared before the store, which keeps its database inside this folder: members are
    // destroyed in reverse order, so the store goes first here too, as it does in cleanup().
    std::unique_ptr<testing::TemporaryFolder> m_folder;
    std::unique_ptr<SongRepository> m_store;
    // Ids given out by add_song(), assigned anew by each init(). They are not yet set for the
    // current run when a _data function is called.
    qint64 m_walzer = 0;
    qint64 m_part_b = 0;
    qint64 m_part_a = 0;
    qint64 m_polka = 0;
    qint64 m_loose = 0;

    // The window refers to m_store rather than owning it, so it must be gone before cleanup()
    // resets the store. Each test holds it in a local variable, which is destroyed even when a
    // failed check returns early. Call this after settings and store entries are in place.
    std::unique_ptr<MainWindow> window() { return std::make_unique<MainWindow>(*m_store); }

    // The library's or the diary's table, in view and with the keyboard's focus.
    QTableWidget* shown_table(MainWindow& main, bool diary) {
        main.page_tabs()->setCurrentIndex(diary ? 2 : 0);
        main.show();
        // Keyboard focus takes effect only in an active window, so the key presses that follow
        // depend on this wait. QVERIFY returns without a value and cannot be used in a function
        // with a result; null reports the timeout instead, and the callers verify it.
        if (!QTest::qWaitForWindowActive(&main)) {
            return nullptr;
        }
        QTableWidget* table = diary ? main.diary_table() : main.library_table();
        table->setFocus();
        return table;
    }

    // Adds a session on the day that many days before today, always at 18:30. stale_highlight()
    // expects exactly that time in the tooltip, so change both together.
    void practise(qint64 id, int days_ago) {
        const QDate day = QDate::currentDate().addDays(-days_ago);
        m_store->add_practice_session({.song_id = id,
                                       .practiced_at = {day, QTime(18, 30)},
                                       .duration_minutes = 20,
                                       .practiced_bpm = 90});
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the settings are already switched over when init()
    // clears them.
    void initTestCase() { testing::use_private_settings(); }

    // Runs before every data row, not just once per test function, so each row starts from the
    // same five songs.
    void init() {
        // Drops the open category or the stale threshold that an earlier run stored; the next
        // window would otherwise open on another tab or highlight other rows.
        QSettings().clear();
        m_folder = std::make_unique<testing::TemporaryFolder>();
        m_store = std::make_unique<SongRepository>(m_folder->database_path());
        m_walzer = m_store->add_song(piece(u"Wiener Walzer"_s, u"Walzer"_s));
        // The piece must be stored first, since its id is the parent here. Part B goes in before
        // part A, so a table that merely kept the order of insertion would fail the expected "Teil
        // A", "Teil B".
        m_part_b = m_store->add_song(piece(u"Teil B"_s, u"Walzer"_s, m_walzer));
        m_part_a = m_store->add_song(piece(u"Teil A"_s, u"Walzer"_s, m_walzer));
        m_polka = m_store->add_song(piece(u"Annenpolka"_s, u"Polka"_s));
        m_loose = m_store->add_song(piece(u"Zwischenspiel"_s, NO_CATEGORY));
    }

    void cleanup() {
        // The store goes before the folder that holds its database file.
        m_store.reset();
        m_folder.reset();
    }

    // The kept widths must be those of Qt's own measure, whatever rows it takes: all of a
    // hidden table, or those in view and around them up to the header's precision, skipping
    // hidden rows; and they must follow changed cells, fonts, cell widgets and spans.
    void content_sized_columns_measure_as_qt_does() {
        // Qt's own measure, for comparison.
        struct Table : ContentSizedTable {
            using ContentSizedTable::ContentSizedTable;
            // Naming the base class bypasses the override in ContentSizedTable, so this is Qt's
            // result for the same table in the same state. QTableView's version is protected,
            // hence the subclass.
            int qt_measure(int column) const { return QTableView::sizeHintForColumn(column); }
        };
        Table table(300, 4);
        // With 300 rows and a limit of 40, a shown table is measured only in part, and the result
        // depends on the scroll position. If rows 100 to 140 were the ones measured, the first
        // column would be as wide as 141 letters (row 140) and the third as wide as 200 (row 100).
        table.horizontalHeader()->setResizeContentsPrecision(40);
        table.resize(500, 300);
        for (int row = 0; row < table.rowCount(); ++row) {
            // Texts growing down the first column and shrinking down the third: the widest of
            // the rows measured tells which was the last and which the first.
            auto* growing = new QTableWidgetItem(QString(u'x').repeated(1 + row));
            if (row % 5 == 0) {
                growing->setForeground(Qt::red);
            }
            table.setItem(row, 0, growing);
            table.setItem(row, 1, table_pages::_checkbox_item(row % 2 == 0, true));
            table.setItem(row, 2, new QTableWidgetItem(QString(u'x').repeated(300 - row)));
            if (row % 3 != 0) {
                table.setItem(row, 3,
                              new QTableWidgetItem(row == 150 ? u"Mitte der Liste"_s : u"Bass"_s));
            }
        }
        // Compares every column with Qt's measure taken in the same state. QVERIFY2 returns only
        // from the lambda, so the test carries on after a mismatch; the state and column in the
        // message tell which step it was.
        const auto same_as_qt = [&table](const char* state) {
            for (int column = 0; column < table.columnCount(); ++column) {
                const int expected = table.qt_measure(column);
                QVERIFY2(table.sizeHintForColumn(column) == expected,
                         qPrintable(u"%1, column %2"_s.arg(QLatin1String(state)).arg(column)));
            }
        };
        // Has to come before show(), as a hidden table is measured by a different choice of rows
        // than a shown one.
        same_as_qt("hidden");
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        same_as_qt("shown at the top");
        // Centring each row in turn moves the measured range over the whole table, including both
        // ends, where it is cut short. A width kept from the previous position would show up at
        // the next step.
        for (int row = 0; row < table.rowCount(); ++row) {
            table.scrollToItem(table.item(row, 0), QAbstractItemView::PositionAtCenter);
            same_as_qt(qPrintable(u"scrolled to row %1"_s.arg(row)));
        }
        // The loop ended at the last row. Going back to the middle brings the rows changed below,
        // 145 to 160, near the centre of the measured range.
        table.scrollToItem(table.item(150, 0), QAbstractItemView::PositionAtCenter);
        table.setRowHidden(145, true);
        table.setRowHidden(150, true);
        same_as_qt("rows hidden");
        // 450 wide letters exceed every other text in the column, so a width kept from before the
        // change cannot match.
        table.item(160, 0)->setText(QString(u'W').repeated(450));
        same_as_qt("text changed");
        QFont larger = table.font();
        larger.setPointSize(larger.pointSize() + 6);
        table.setFont(larger);
        same_as_qt("font changed");
        // The table takes ownership of the button, so it is not deleted here.
        auto* wide = new QPushButton(u"eine breite Schaltfläche"_s);
        table.setCellWidget(155, 3, wide);
        same_as_qt("cell widget placed");
        // The cell now covers all four columns of its row. What its long text adds to each column
        // is left to Qt's measure, which gives the expected value; no rule for spans is written
        // down here.
        table.setSpan(152, 0, 1, 4);
        table.item(152, 0)->setText(QString(u'W').repeated(500));
        same_as_qt("spanning cell");
        // A precision of -1 lifts the limit, so rows far out of view count again.
        table.horizontalHeader()->setResizeContentsPrecision(-1);
        same_as_qt("every row");

        // A refill whose cells are set quietly still reaches the measure and the header.
        table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        table.setRowCount(20);
        same_as_qt("fewer rows");
        {
            // Lives only within these braces, so the fill has ended before the widths are
            // compared.
            table_pages::TableFill fill(&table);
            fill.begin_cells();
            for (int row = 0; row < table.rowCount(); ++row) {
                table.setItem(row, 0, new QTableWidgetItem(QString(u'M').repeated(60 + row)));
            }
        }
        same_as_qt("refilled");
        // The header may resize its section later from the event loop, so this retries while
        // events are processed. The widest cell has 79 letters (60 + 19), far more than the
        // header's own label, so the contents alone decide the width.
        QTRY_COMPARE(table.columnWidth(0), table.qt_measure(0));
    }

    void fills_rows_in_library_order() {
        auto main = window();
        QTableWidget* table = main->library_table();
        // The parts follow their piece with an arrow, A before B although init() stored B first.
        QCOMPARE(column_texts(table, 0),
                 (QStringList{u"Annenpolka"_s, u"Wiener Walzer"_s, u"↳ Teil A"_s, u"↳ Teil B"_s,
                              u"Zwischenspiel"_s}));
        // The dash in the last row stands for the piece stored with NO_CATEGORY.
        QCOMPARE(column_texts(table, 1),
                 (QStringList{u"Polka"_s, u"Walzer"_s, u"Walzer"_s, u"Walzer"_s, u"–"_s}));
        // Row 1 is "Wiener Walzer"; the numbers are the current and target tempo set by piece().
        QCOMPARE(table->item(1, 3)->text(), u"90 → 150"_s);
        // Row 2 is a part, and only there is the category explained; the piece above it has no
        // tooltip.
        QCOMPARE(table->item(2, 1)->toolTip(), u"Teile liegen in der Kategorie ihres Stücks."_s);
        QVERIFY(table->item(1, 1)->toolTip().isEmpty());
        QCOMPARE(table->item(0, 4)->text(), u"noch nie"_s);
        QVERIFY(table->cellWidget(0, LibraryPage::ACTION_COLUMN) != nullptr);

        QTabBar* tabs = main->category_tab_bar();
        // "Alle" comes first, followed by seven categories. Categories without songs keep their
        // tab, such as the last one with its count of 0.
        QCOMPARE(tabs->count(), 8);
        // Pieces and parts are counted apart: one waltz with two parts is no three waltzes.
        QCOMPARE(tabs->tabText(0), u"Alle (3 + 2)"_s);
        QCOMPARE(tabs->tabToolTip(0), u"3 Stücke und 2 Teile"_s);
        // Without parts the "+ n" is left out of the label, and the tooltip mentions pieces alone.
        QCOMPARE(tabs->tabText(1), u"Polka (1)"_s);
        QCOMPARE(tabs->tabToolTip(1), u"1 Stück"_s);
        QCOMPARE(tabs->tabText(2), u"Walzer (1 + 2)"_s);
        QCOMPARE(tabs->tabText(7), u"Stimmung (0)"_s);

        // Parts stay with their piece; a piece without category shows only under "Alle".
        tabs->setCurrentIndex(2);
        QCOMPARE(column_texts(table, 0),
                 (QStringList{u"Wiener Walzer"_s, u"↳ Teil A"_s, u"↳ Teil B"_s}));
        // Changing the tab stores the category at once, by its name and not by its index.
        QCOMPARE(QSettings().value(app::OPEN_CATEGORY_SETTING).toString(), u"Walzer"_s);
        tabs->setCurrentIndex(0);
        // "Alle" is stored as no category. QCOMPARE takes a null and an empty QString as equal, so
        // an empty value and an absent one both pass.
        QCOMPARE(QSettings().value(app::OPEN_CATEGORY_SETTING).toString(), QString());
    }

    void stored_tab_opens_again() {
        // Must be set before the window is built, since that is when the stored category is read.
        // "Polka" is tab 1 and holds a single song.
        QSettings().setValue(app::OPEN_CATEGORY_SETTING, u"Polka"_s);
        auto main = window();
        QCOMPARE(main->category_tab_bar()->currentIndex(), 1);
        QCOMPARE(main->library_table()->rowCount(), 1);
        QCOMPARE(main->current_category(), std::optional<QString>(u"Polka"_s));
    }

    // An empty collection says where to begin, in the words of the button that does it; the
    // first piece takes the hint away.
    void empty_collection_shows_where_to_begin_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("hint");
        QTest::addRow("library") << 0
                                 << u"Noch keine Stücke. Lege mit „Neues Stück / Teil“ Dein erstes "
                                    "Stück an."_s;
        QTest::addRow("practice")
            << 1 << u"Noch keine Stücke. Lege Dein erstes Stück unter „Meine Stücke“ an."_s;
    }

    void empty_collection_shows_where_to_begin() {
        QFETCH(int, page);
        QFETCH(QString, hint);
        // The fixture's store already has five songs, so this test opens an empty one of its own.
        // The order of declaration matters: the window is destroyed first, then the store, then
        // the folder.
        testing::TemporaryFolder folder;
        SongRepository empty(folder.database_path());
        MainWindow main(empty);
        main.page_tabs()->setCurrentIndex(page);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The hints name the tab and the button as they read.
        QCOMPARE(main.page_tabs()->tabText(0), u"Meine Stücke"_s);
        bool named = false;
        // One matching button is enough. Only the end of its text is compared, so something may
        // stand before the words.
        for (const QPushButton* button : main.library_page()->findChildren<QPushButton*>()) {
            named |= button->text().endsWith(u"Neues Stück / Teil"_s);
        }
        QVERIFY(named);

        // Gives the label only while it can be seen, so null covers both a missing and a hidden
        // hint. A child is visible only in a shown window on the current page, hence the setup
        // above.
        const auto shown_hint = [&main, page]() -> QLabel* {
            auto* label = main.page_tabs()->widget(page)->findChild<QLabel*>(EMPTY_HINT_NAME);
            return label != nullptr && label->isVisible() ? label : nullptr;
        };
        QVERIFY(shown_hint() != nullptr);
        QCOMPARE(shown_hint()->text(), hint);
        QCOMPARE(shown_hint()->textFormat(), Qt::PlainText);

        // Added to the store directly, past the window, which has to hear of it from the store it
        // was built on. The retry below leaves time for the page to update.
        empty.add_song(piece(u"Annenpolka"_s, u"Polka"_s));
        QTRY_VERIFY(shown_hint() == nullptr);
    }

    void attachment_count_in_tooltip() {
        // The polka is the first row, so the count belongs in its tooltip; the next row has no
        // attachment and so no tooltip.
        m_store->add_attachment({.song_id = m_polka, .filename = u"noten.png"_s, .content = "x"});
        auto main = window();
        QCOMPARE(main->library_table()->item(0, 0)->toolTip(), u"1 Anhang"_s);
        QVERIFY(main->library_table()->item(1, 0)->toolTip().isEmpty());
    }

    void stale_highlight_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("days_ago");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        // The limit itself does not count as stale: with a threshold of 14, 15 days are
        // highlighted and 14 are not. A threshold of 0 turns the highlight off, even after 200
        // days.
        QTest::addRow("15 days over 14") << 14 << 15 << u"vor 15 Tagen"_s << true;
        QTest::addRow("14 days at 14") << 14 << 14 << u"vor 14 Tagen"_s << false;
        QTest::addRow("off") << 0 << 200 << u"vor 200 Tagen"_s << false;
        QTest::addRow("threshold 1") << 1 << 2 << u"vor 2 Tagen"_s << true;
        QTest::addRow("today") << 14 << 0 << u"heute"_s << false;
        QTest::addRow("yesterday") << 14 << 1 << u"gestern"_s << false;
    }

    void stale_highlight() {
        QFETCH(int, threshold);
        QFETCH(int, days_ago);
        QFETCH(QString, text);
        QFETCH(bool, stale);
        // Threshold and session are both set before the window is built, so its first fill already
        // uses them.
        QSettings().setValue(app::STALE_AFTER_SETTING, threshold);
        practise(m_polka, days_ago);
        auto main = window();
        const QTableWidgetItem* cell =
            main->library_table()->item(0, LibraryPage::LAST_PRACTICED_COLUMN);
        QCOMPARE(cell->text(), text);
        // The date in day.month.year form with the fixed time from practise(); a stale cell adds a
        // second line to it.
        const QString when =
            QDate::currentDate().addDays(-days_ago).toString(u"dd.MM.yyyy"_s) + u" 18:30"_s;
        if (stale) {
            QCOMPARE(cell->foreground().color(), theme::current().ERROR_TEXT);
            QCOMPARE(cell->toolTip(), when + u"\nLiegt länger als %1 Tage."_s.arg(threshold));
        } else {
            // An item without a colour of its own has a brush of style NoBrush, whose colour means
            // nothing, so the style is checked first. Any brush other than the error colour is
            // accepted.
            QVERIFY(cell->foreground().style() == Qt::NoBrush ||
                    cell->foreground().color() != theme::current().ERROR_TEXT);
            QCOMPARE(cell->toolTip(), when);
        }
        // Never practised is never highlighted.
        const QTableWidgetItem* never = main->library_table()->item(
            row_of(main->library_table(), m_loose), LibraryPage::LAST_PRACTICED_COLUMN);
        QVERIFY(never->toolTip().isEmpty());
    }

    void search_rows_and_hint_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("hint");
        // Upper and lower case do not matter. The piece is listed so that its part has a place to
        // stand, but only the part counts as a hit: two rows, "1 Treffer".
        QTest::addRow("one part")
            << u"teil a"_s << QStringList{u"Wiener Walzer"_s, u"↳ Teil A"_s}
            << u"Suche „teil a“ – 1 Treffer. Gesucht wird in allen Schubladen. Zum Bearbeiten: "
               u"Doppelklick, Eingabetaste oder Rechtsklick."_s;
        // The hint quotes the query without the blanks around it.
        QTest::addRow("no hit") << u" xyz "_s << QStringList{}
                                << u"Suche „xyz“ – kein Treffer. Gesucht wird in allen "
                                   u"Schubladen."_s;
        // Nothing is searched for, so the open "Polka" tab applies again and the usual hint
        // returns.
        QTest::addRow("blank counts as none")
            << u"   "_s << QStringList{u"Annenpolka"_s}
            << u"Zum Bearbeiten: Doppelklick, Eingabetaste oder Rechtsklick. Teile stehen "
               u"eingerückt unter ihrem Stück."_s;
    }

    void search_rows_and_hint() {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        QFETCH(QString, hint);
        auto main = window();
        main->category_tab_bar()->setCurrentIndex(1); // Polka: a search ignores it
        main->library_search_field()->setText(query);
        QCOMPARE(column_texts(main->library_table(), 0), titles);
        QCOMPARE(main->library_hint()->text(), hint);
    }

    void tab_change_empties_search() {
        auto main = window();
        main->show();
        QLineEdit* search = main->library_search_field();
        search->setText(u"teil"_s);
        // Both parts match, and their piece is shown above them: three rows.
        QCOMPARE(main->library_table()->rowCount(), 3);
        auto* clear_button = search->findChild<QToolButton*>();
        QVERIFY(clear_button != nullptr);
        // Named for a screen reader, which would otherwise find a nameless button.
        QCOMPARE(QAccessible::queryAccessibleInterface(clear_button)->text(QAccessible::Name),
                 u"Suche leeren"_s);
        // The button fades in, so its opacity reaches 1 only after some turns of the event loop.
        QTRY_COMPARE(clear_button->property("opacity").toDouble(), 1.0);

        main->category_tab_bar()->setCurrentIndex(1);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(column_texts(main->library_table(), 0), QStringList{u"Annenpolka"_s});
        // The emptied field hides its ✕ like one emptied by hand.
        QTRY_COMPARE(clear_button->property("opacity").toDouble(), 0.0);
    }

    void check_box_click_area_data() {
        QTest::addColumn<int>("dx");      // beside the box's edge, 0 for its centre
        QTest::addColumn<int>("dy_edge"); // -1 above the box, +1 below, 0 inside
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("toggles");
        QTest::addRow("on the box") << 0 << 0 << int(Qt::LeftButton) << true;
        // The area that reacts reaches beyond the box sideways: 9 px from the edge still toggles,
        // 12 px no longer does. Above and below, 2 px are already too far.
        QTest::addRow("9 px beside, right") << 9 << 0 << int(Qt::LeftButton) << true;
        QTest::addRow("9 px beside, left") << -9 << 0 << int(Qt::LeftButton) << true;
        QTest::addRow("12 px beside") << 12 << 0 << int(Qt::LeftButton) << false;
        QTest::addRow("above") << 0 << -1 << int(Qt::LeftButton) << false;
        QTest::addRow("below") << 0 << 1 << int(Qt::LeftButton) << false;
        QTest::addRow("right click") << 0 << 0 << int(Qt::RightButton) << false;
    }

    void check_box_click_area() {
        QFETCH(int, dx);
        QFETCH(int, dy_edge);
        QFETCH(int, button);
        QFETCH(bool, toggles);
        // Two stages start ticked and the others not, so a click that wrote wrong values for its
        // neighbours would be noticed below. "Fehlerfrei" starts unticked.
        m_store->update_song_progress(m_polka, {.melody = true, .memorized = true});
        auto main = window();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTableWidget* table = main->library_table();
        const int column = LibraryPage::FIRST_PROGRESS_COLUMN + 4; // "Fehlerfrei"
        // The box needs free space above and below within its own cell, or there would be no point
        // to click for the "above" and "below" rows.
        table->setRowHeight(0, 40);
        const QModelIndex index = table->model()->index(0, column);
        auto* delegate = qobject_cast<CentredCheckDelegate*>(table->itemDelegateForColumn(column));
        QVERIFY(delegate != nullptr);
        // Rebuilds the style option for this cell, so that the delegate reports the box where it
        // lies in the table. visualRect() uses viewport coordinates, which is why the click
        // further down goes to the viewport.
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.widget = table;
        option.rect = table->visualRect(index);
        const QRect box = delegate->_indicator_rect(option, index);
        QVERIFY(box.height() > 0 && box.height() + 4 < option.rect.height());
        QPoint point = box.center();
        // The sign of dx picks the edge it is counted from: 9 means 9 px past the right edge, -9
        // means 9 px before the left one, and 0 keeps the centre.
        point.setX(dx > 0 ? box.right() + dx : dx < 0 ? box.left() + dx : point.x());
        if (dy_edge < 0) {
            point.setY(box.top() - 2);
        } else if (dy_edge > 0) {
            point.setY(box.bottom() + 2);
        }
        // The point must lie in the same cell. Outside it, a click without effect would say
        // nothing about the area around the box.
        QVERIFY(option.rect.contains(point));
        QTest::mouseClick(table->viewport(), Qt::MouseButton(button), {}, point);

        // Read back from the store, so a tick that is only drawn in the table does not pass.
        const Song song = *m_store->song(m_polka);
        // The stage started unticked, so its value now equals whether the click toggled it.
        QCOMPARE(song.error_free, toggles);
        // The other stages are stored as they were shown.
        QVERIFY(song.melody && song.memorized && !song.bass && !song.melody_and_bass);
        QCOMPARE(table->item(0, column)->checkState(), toggles ? Qt::Checked : Qt::Unchecked);
    }

    // The space bar ticks a stage where a click may, with the same store write; the diary's
    // boxes show what was reached then and stay as they are.
    void space_ticks_a_stage_cell_data() {
        QTest::addColumn<bool>("diary");
        QTest::addColumn<bool>("ticked_before");
        QTest::addColumn<bool>("ticked_after");
        QTest::addRow("library, ticks") << false << false << true;
        QTest::addRow("library, unticks") << false << true << false;
        QTest::addRow("diary, read only") << true << true << true;
    }

    void space_ticks_a_stage_cell() {
        QFETCH(bool, diary);
        QFETCH(bool, ticked_before);
        QFETCH(bool, ticked_after);
        // Song and session start with the same value for the stage, so the library and the diary
        // show the same tick before the key is pressed.
        m_store->update_song_progress(m_polka, {.melody = ticked_before, .memorized = true});
        m_store->add_practice_session({.song_id = m_polka,
                                       .practiced_at = LocalDateTime::now(),
                                       .duration_minutes = 20,
                                       .practiced_bpm = 90,
                                       .melody = ticked_before});
        auto main = window();
        QTableWidget* table = shown_table(*main, diary);
        QVERIFY(table != nullptr);
        // The library's first row is the polka, the diary's first entry follows its day.
        const int row = diary ? 1 : 0;
        const int column =
            diary ? DiaryPage::FIRST_PROGRESS_COLUMN : LibraryPage::FIRST_PROGRESS_COLUMN;
        table->setCurrentCell(row, column);
        QTest::keyClick(table, Qt::Key_Space);

        QCOMPARE(table->item(row, column)->checkState() == Qt::Checked, ticked_after);
        const Song song = *m_store->song(m_polka);
        // In the diary the key must leave the song as it was; in the library the new value must
        // have reached the store.
        QCOMPARE(song.melody, diary ? ticked_before : ticked_after);
        QVERIFY(song.memorized && !song.bass);
        // The session keeps what was reached when it was recorded, even when the stage is ticked
        // in the library.
        QCOMPARE(m_store->list_practice_sessions().first().melody, ticked_before);
        // Told as a box that can be ticked where it can be.
        QAccessibleInterface* cell =
            QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(row, column);
        QCOMPARE(bool(cell->state().checkable), !diary);
        QCOMPARE(bool(cell->state().checked), ticked_after);
    }

    // Tab and Shift+Tab leave a table at once, whichever cell is current; Ctrl+Tab goes on to
    // the next page.
    void tab_leaves_the_table_data() {
        QTest::addColumn<bool>("diary");
        QTest::addColumn<int>("modifiers");
        QTest::addRow("library, Tab") << false << int(Qt::NoModifier);
        QTest::addRow("library, Shift+Tab") << false << int(Qt::ShiftModifier);
        QTest::addRow("library, Ctrl+Tab") << false << int(Qt::ControlModifier);
        QTest::addRow("diary, Tab") << true << int(Qt::NoModifier);
        QTest::addRow("diary, Shift+Tab") << true << int(Qt::ShiftModifier);
        QTest::addRow("diary, Ctrl+Tab") << true << int(Qt::ControlModifier);
    }

    void tab_leaves_the_table() {
        QFETCH(bool, diary);
        QFETCH(int, modifiers);
        // Without a session the diary would have no entry row to start from.
        practise(m_polka, 0);
        auto main = window();
        QTableWidget* table = shown_table(*main, diary);
        QVERIFY(table != nullptr);
        const int page = main->page_tabs()->currentIndex();
        table->setCurrentCell(diary ? 1 : 2, 2);
        const QModelIndex cell = table->currentIndex();

        QTest::keyClick(table, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(table->currentIndex(), cell);
        // The table is left along with its page, so only the change of page is checked and the
        // focus checks below are skipped.
        if (modifiers == Qt::ControlModifier) {
            QCOMPARE(main->page_tabs()->currentIndex(), page + 1);
            return;
        }
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // The focus must not land on a widget inside the table either, such as a button in one of
        // its cells. A failure names the class of the widget that got it.
        QVERIFY2(focused != table && !table->isAncestorOf(focused),
                 focused->metaObject()->className());
        // Backwards, the page's button before the table.
        if (modifiers == Qt::ShiftModifier) {
            auto* button = qobject_cast<QPushButton*>(focused);
            QVERIFY(button != nullptr);
            QVERIFY(button->text().endsWith(diary ? u"Neue Übeeinheit eintragen"_s
                                                  : u"Neues Stück / Teil"_s));
        }
    }

    // A row's attachments open from the keyboard: Enter or the space bar on its "Anhänge"
    // cell, Ctrl+Shift+A anywhere in the row, or the row menu's entry that names those keys.
    void keys_open_a_rows_attachments_data() {
        QTest::addColumn<bool>("diary");
        QTest::addColumn<QString>("way");
        // Two tables times four ways gives eight rows, each named after both.
        for (const bool diary : {false, true}) {
            for (const QString& way :
                 {u"Enter"_s, u"Leertaste"_s, u"Strg+Umschalt+A"_s, u"Zeilenmenü"_s}) {
                QTest::addRow("%s, %s", diary ? "diary" : "library", qPrintable(way))
                    << diary << way;
            }
        }
    }

    void keys_open_a_rows_attachments() {
        QFETCH(bool, diary);
        QFETCH(QString, way);
        practise(m_polka, 0);
        m_store->add_attachment({.song_id = m_polka, .filename = u"noten.png"_s, .content = "x"});
        auto main = window();
        QTableWidget* table = shown_table(*main, diary);
        QVERIFY(table != nullptr);
        const int row = diary ? 1 : 0;
        const int attachments_column =
            diary ? DiaryPage::ACTION_COLUMN : LibraryPage::ACTION_COLUMN;
        // The cell under the clip button says what the button says.
        QCOMPARE(QAccessible::queryAccessibleInterface(table)
                     ->tableInterface()
                     ->cellAt(row, attachments_column)
                     ->text(QAccessible::Name),
                 u"Anhänge von Annenpolka: 1"_s);

        QString opened;
        // Must be called before whatever opens the dialog. A modal dialog blocks its caller in an
        // event loop of its own; the timer fires inside that loop, notes the title and rejects the
        // dialog so that the caller can go on. If no dialog is open by then, the text stays empty.
        const auto watch = [&opened] {
            QTimer::singleShot(0, [&opened] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    opened = dialog->windowTitle();
                    dialog->reject();
                }
            });
        };
        if (way == u"Zeilenmenü"_s) {
            QString shortcut;
            // The menu blocks its caller too, so the steps inside it are queued before
            // show_row_menu() is called. If no menu comes up, the shortcut stays empty and the
            // comparison after the call fails.
            QTimer::singleShot(0, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr) {
                    return;
                }
                for (QAction* action : menu->actions()) {
                    if (action->text() == u"&Anhänge öffnen"_s) {
                        shortcut = action->shortcut().toString();
                        // Return triggers the active entry, so the one found by its text is made
                        // active first.
                        menu->setActiveAction(action);
                    }
                }
                // Queued just before the key press, since triggering the entry opens the dialog,
                // which then needs a watcher of its own.
                watch();
                QTest::keyClick(menu, Qt::Key_Return);
            });
            const QPoint position = table->visualRect(table->model()->index(row, 1)).center();
            if (diary) {
                main->diary_page()->show_row_menu(position);
            } else {
                main->library_page()->show_row_menu(position);
            }
            QCOMPARE(shortcut, u"Ctrl+Shift+A"_s);
        } else {
            const bool on_cell = way != u"Strg+Umschalt+A"_s;
            // Enter and the space bar work on the attachments cell only, while the shortcut is
            // tried from column 1 to show that any cell in the row will do.
            table->setCurrentCell(row, on_cell ? attachments_column : 1);
            watch();
            if (way == u"Enter"_s) {
                QTest::keyClick(table, Qt::Key_Return);
            } else if (way == u"Leertaste"_s) {
                QTest::keyClick(table, Qt::Key_Space);
            } else {
                QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
            }
        }
        QCOMPARE(opened, u"Annenpolka"_s);
    }

    void opening_a_row_for_editing() {
        auto main = window();
        QString seen;
        const auto watch = [&seen] {
            QTimer::singleShot(0, [&seen] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    seen = dialog->windowTitle();
                    dialog->reject();
                }
            });
        };
        watch();
        main->library_page()->open_row(0, LibraryPage::ACTION_COLUMN);
        // Lets the watcher run out while nothing is open. One still waiting would otherwise fire
        // during a later step.
        QTest::qWait(20);
        QVERIFY(seen.isEmpty());
        watch();
        main->library_page()->open_row(0, LibraryPage::STATUS_COLUMN);
        // No wait is needed here: open_row() returns only after the watcher has noted the title
        // and rejected the dialog.
        QCOMPARE(seen, u"Stück / Teil bearbeiten"_s);

        // A piece deleted elsewhere (another store on the same file, whose change this window
        // does not hear of) opens nothing.
        seen.clear();
        // The temporary store is closed again at the end of this statement. The window's table
        // still lists the polka, so row 0 now stands for a song that is gone.
        SongRepository(m_store->database_path()).delete_song(m_polka);
        watch();
        main->library_page()->open_row(0, LibraryPage::TITLE_COLUMN);
        QTest::qWait(20);
        QVERIFY(seen.isEmpty());
    }

    void deleting_asks_first_data() {
        // An index rather than an id, because Qt Test calls this function before init() has stored
        // the songs for the run.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("extra");
        QTest::addRow("piece with parts")
            << 0 << u"\n\nDazu gehören 2 Teile, die mitgelöscht werden."_s;
        QTest::addRow("part") << 1 << QString();
        QTest::addRow("piece without parts") << 2 << QString();
    }

    void deleting_asks_first() {
        QFETCH(int, which);
        QFETCH(QString, extra);
        const QList<std::pair<qint64, QString>> targets{
            {m_walzer, u"Wiener Walzer"_s}, {m_part_a, u"Teil A"_s}, {m_polka, u"Annenpolka"_s}};
        const auto [id, title] = targets.at(which);
        auto main = window();
        prompts::Script script;
        // Answers are used in order: the first deletion is refused, the second confirmed.
        script.answers = {false, true};
        // Has to stay alive through both deletions, and the script it works on has to outlive it,
        // which the order of declaration ensures.
        prompts::ScriptedPrompts scripted(script);

        main->delete_song(id, title);
        QVERIFY(m_store->song(id).has_value());
        main->delete_song(id, title);
        QVERIFY(!m_store->song(id).has_value());

        // One question per call: a refusal is not asked again, and a confirmed deletion asks
        // nothing further about the parts.
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.at(0).title, u"Stück löschen?"_s);
        QCOMPARE(script.shown.at(0).text,
                 u"Möchtest Du „%1“ wirklich löschen?\n\nAuch alle zugehörigen Tagebucheinträge "
                 u"und Anhänge werden gelöscht."_s.arg(title) +
                     extra);
        // With the "Alle" tab open, the table must match the store after the deletion. Deleting
        // the waltz takes its two parts along, which leaves 2 of the 5 songs.
        QCOMPARE(main->library_table()->rowCount(), int(m_store->list_songs().size()));
    }

    void format_waited_in_words_data() {
        QTest::addColumn<int>("days_ago");
        QTest::addColumn<QString>("text");
        QTest::addRow("today") << 0 << u"heute"_s;
        QTest::addRow("yesterday") << 1 << u"gestern"_s;
        QTest::addRow("nine") << 9 << u"vor 9 Tagen"_s;
        QTest::addRow("tomorrow") << -1 << u"morgen"_s;
        QTest::addRow("later") << -3 << u"in 3 Tagen"_s;
    }

    void format_waited_in_words() {
        QFETCH(int, days_ago);
        QFETCH(QString, text);
        // A fixed day keeps the result independent of when the test runs. 9 days back is 30 June,
        // giving "vor 9 Tagen"; -3 gives 12 July, "in 3 Tagen".
        const QDate today(2026, 7, 9);
        Song song;
        // A new Song has no last practice yet, which has wording of its own instead of a number of
        // days.
        QCOMPARE(table_pages::format_waited(song, today), u"noch nie"_s);
        // One minute before midnight shows that calendar days are counted, not spans of 24 hours:
        // 23:59 on the day before is already "gestern".
        song.last_practiced_at = LocalDateTime{today.addDays(-days_ago), QTime(23, 59)};
        QCOMPARE(table_pages::format_waited(song, today), text);
    }
};

// Supplies main() with the application object the widgets need. The class is declared in a source
// file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestLibrary)
#include "test_library.moc"
