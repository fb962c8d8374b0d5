// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_dialog.h"
#include "app/settings.h"
#include "app/window/help.h"
#include "app/window/main_window.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "app/practice/practice_timer_card.h"
#include "app/diary/diary_page.h"
#include "app/diary/practice_dialog.h"
#include "app/library/song_dialog.h"
#include "app/window/stale_after_dialog.h"
#include "app/practice/suggestion_card.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/widgets.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// Opens the program's windows at fixed pixel sizes and checks that texts, buttons and cards fit,
// line up and stay put. Qt Test calls init() before and cleanup() after each data row, so each row
// works on a freshly filled store and cleared settings; a function ending in _data supplies the
// rows for its namesake. Layouts settle over several passes of the event loop, so the checks wait
// with QTRY macros or qWait before they measure. This title doubles as a key: tests find the long
// piece by comparing with it.
const QString LONG_TITLE =
    u"Alte Ausseer Polka vom Grundlsee mit Zwischenspiel in D-Dur und langem Schluss"_s;

using MakeWindow = std::function<std::unique_ptr<QWidget>(SongRepository&, MainWindow&)>;

// The distance is the sum of both axis offsets, so (1,1) passes and (2,1) fails. Some slack is
// needed because QRect::center() rounds to whole pixels and windows of odd and even size cannot
// share an exact centre.
bool near(const QPoint& a, const QPoint& b) {
    return (a - b).manhattanLength() <= 2;
}

// Runs `inside` on the modal dialog that `open` shows, then closes that dialog.
void inspect_modal(const std::function<void()>& open, const std::function<void(QDialog&)>& inside) {
    // Stays false when the callback never reaches its end, because a QVERIFY that fails inside the
    // lambda leaves only the lambda and not this function.
    bool inspected = false;
    // Queued before open() is called, as open() blocks in the dialog's own event loop and the
    // callback has to run inside that loop. The lambda refers to locals of this function, so
    // `open` must not return before the dialog is closed.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        inside(*dialog);
        inspected = true;
        // Ends the dialog's event loop, which lets open() return. A failed check within `inside`
        // leaves just that function, so the dialog is still closed here.
        dialog->reject();
    });
    open();
    QVERIFY(inspected);
}

// The whole of `widget` lies in the visible part of the scroll area around it.
bool shown_whole(const QWidget* widget, const QScrollArea* scroll) {
    // Positions are taken relative to the viewport, so scrolling changes them: a widget at y 580
    // and 30 high ends at 610 and fails in a viewport 600 high. The viewport has to be an ancestor
    // of `widget` for mapTo() to work.
    const QRect area(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(area);
}

// The size of `widget` once its layout has stopped changing it; a slow build needs longer.
QSize settled_size(const QWidget* widget) {
    QSize size = widget->size();
    // Two equal readings 100 ms apart count as settled. After 50 rounds, about five seconds, the
    // last reading is returned as it is, without a failure.
    for (int round = 0; round < 50; ++round) {
        QTest::qWait(100);
        if (widget->size() == size) {
            break;
        }
        size = widget->size();
    }
    return size;
}

// Clicks "Bearbeiten" in the suggestion row of `title`.
void edit_from_suggestion(MainWindow& main, const QString& title) {
    // The practice page is filled when it is first shown.
    main.page_tabs()->setCurrentIndex(1);
    auto* card = main.findChild<SuggestionCard*>();
    for (QWidget* row : card->row_widgets()) {
        const auto* label = row->findChild<QLabel*>(u"suggestionTitle"_s);
        // Rows without a title label are passed over rather than treated as an error; if no row
        // matches, the QFAIL at the end reports it.
        if (label == nullptr || label->text() != title) {
            continue;
        }
        for (QPushButton* button : row->findChildren<QPushButton*>()) {
            if (button->text() == SuggestionCard::EDIT_BUTTON_TEXT) {
                button->click();
                // Leaves at once, so that neither loop goes on over the widgets after the click's
                // handlers have run.
                return;
            }
        }
    }
    QFAIL("no suggestion row for this title");
}

} // namespace

// Test data columns keep their values in QVariant, which needs the type known to Qt's meta-type
// system. The alias is required here: the comma in the function signature would split the macro's
// argument in two.
Q_DECLARE_METATYPE(MakeWindow)

class TestWindowLayout : public QObject {
    Q_OBJECT

private:
    // Opened in init() and closed in cleanup(). The windows are locals of the test functions, so
    // they are destroyed before the store is closed.
    testing::StoreFixture m_fixture;
    // The id of the piece titled LONG_TITLE, set anew for each data row because the store is
    // filled again.
    qint64 m_long = 0;

    // The main window at the given size, centred on the screen.
    std::unique_ptr<MainWindow> main_window(const QSize& size) {
        // Size and position are set before show(), so the window need not move afterwards. show()
        // does not wait for the window to appear; callers wait for visibility or exposure
        // themselves.
        auto window = std::make_unique<MainWindow>(m_fixture.store());
        window->resize(size);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // On the 1920x1080 screen the centre is (959,539), so a window of 1400x820 gets its top
        // left corner at (259,129).
        window->move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
        window->show();
        return window;
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to come before the first init(), which clears whatever settings are active at that
        // moment.
        testing::use_private_settings();
        // The sizes in the tests are written for exactly this screen, up to a window height of
        // 1050. If the check fails, Qt Test does not run the test functions.
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
    }

    void init() {
        // Drops the appearance that an earlier row stored, so that rows do not depend on their
        // order.
        QSettings().clear();
        m_fixture.open();
        // Tempos of three digits, as a brisk polka or march has them, take the most room beside
        // the title.
        m_long = m_fixture.store().add_song(
            {.title = LONG_TITLE, .current_bpm = 168, .target_bpm = 200, .category = u"Polka"_s});
        // The id is kept because the next piece names this one as its parent, so the parent must
        // be added first.
        const qint64 walzer = m_fixture.store().add_song(
            {.title = u"Wiener Walzer"_s, .current_bpm = 144, .category = u"Walzer"_s});
        m_fixture.store().add_song(
            {.title = u"Einleitung"_s, .current_bpm = 100, .parent_id = walzer});
        m_fixture.store().add_song(
            {.title = u"Zillertal Marsch"_s, .current_bpm = 112, .category = u"Marsch"_s});
    }

    void cleanup() { m_fixture.close(); }

    void practice_page_fits_its_window_data() {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QSize>("size");
        // Whether the clock and the metronome are to be seen whole without scrolling.
        QTest::addColumn<bool>("tools_in_view");
        // Builds three rows for each palette, so two palettes would give six. The palette name is
        // part of the row name and shows which appearance failed.
        for (const QString& appearance : theme::palette_names()) {
            QTest::addRow("%s, start size", qPrintable(appearance))
                << appearance << QSize(1400, 820) << false;
            QTest::addRow("%s, smallest size", qPrintable(appearance))
                << appearance << QSize(1200, 650) << false;
            // Only this height demands both cards in view; at 820 and 650 the page may scroll
            // vertically to reach them.
            QTest::addRow("%s, taller window", qPrintable(appearance))
                << appearance << QSize(1400, 900) << true;
        }
    }

    void practice_page_fits_its_window() {
        QFETCH(QString, appearance);
        QFETCH(QSize, size);
        QFETCH(bool, tools_in_view);
        // Stored before the main window is built, so that the window starts with this appearance.
        QSettings().setValue(app::APPEARANCE_SETTING, appearance);
        const auto main = main_window(size);
        main->page_tabs()->setCurrentIndex(1);
        auto* scroll = main->page_tabs()->currentWidget()->findChild<QScrollArea*>();
        QTRY_VERIFY(scroll->isVisible());
        // Visibility comes before the last layout pass, so the page gets a little more time before
        // it is measured.
        QTest::qWait(50);
        // What the content needs at the least, against the room it gets, so that a failure says
        // by how much the page misses.
        const int needed = scroll->widget()->minimumSizeHint().width();
        const int visible_right = scroll->viewport()->width();
        QVERIFY2(needed <= visible_right,
                 qPrintable(u"needs %1 of %2 pixels"_s.arg(needed).arg(visible_right)));
        // A maximum of 0 means there is no sideways scroll range at all, whatever the policy for
        // showing the bar.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        for (QPushButton* button : scroll->widget()->findChildren<QPushButton*>()) {
            // Hidden buttons may carry a stale geometry from before their layout, so they are not
            // measured.
            if (button->isVisible()) {
                // Maps the point just past the button's right edge. A button at x 1000 with width
                // 120 gives 1120, which still passes in a viewport of exactly 1120.
                const int right = button->mapTo(scroll->viewport(), QPoint(button->width(), 0)).x();
                QVERIFY2(right <= visible_right, qPrintable(button->text()));
            }
        }
        // The long title gives way, whole in its tooltip; short ones stay as they are.
        auto* card = main->findChild<SuggestionCard*>();
        // init() adds four pieces and parts, but the card is expected to show three rows; another
        // piece in init() may change this number.
        QCOMPARE(card->row_widgets().size(), 3);
        for (QWidget* row : card->row_widgets()) {
            auto* title = row->findChild<ElidedLabel*>(u"suggestionTitle"_s);
            QVERIFY(title != nullptr);
            const bool whole = title->shown_text() == title->text();
            // Checks both directions: a shortened title must offer its full text, and a title
            // shown whole must have no tooltip.
            QCOMPARE(title->toolTip(), whole ? QString() : title->text());
            if (title->text() == LONG_TITLE) {
                // Holds for the wide windows too, so the long title must be too wide for the card
                // at each size tested.
                QVERIFY(title->shown_text().endsWith(u'…'));
            } else if (title->text().size() <= ELIDED_LABEL_MINIMUM_LETTERS) {
                // Titles above the letter limit other than LONG_TITLE may go either way; the
                // tooltip check above still covers them.
                QVERIFY(whole);
            }
        }
        if (tools_in_view) {
            // The cards have to be in view without scrolling, so the page must still stand at its
            // top when they are measured.
            QCOMPARE(scroll->verticalScrollBar()->value(), 0);
            // Both casts are needed because a braced list must have one common element type.
            for (const QWidget* card :
                 {static_cast<QWidget*>(main->practice_page()->timer_card()),
                  static_cast<QWidget*>(main->practice_page()->metronome_card())}) {
                // Used for the failure message alone; shown_whole() computes the same rectangle
                // for the check itself.
                const QRect area(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
                QVERIFY2(shown_whole(card, scroll),
                         qPrintable(u"%1,%2 %3x%4 in %5x%6"_s.arg(area.x())
                                        .arg(area.y())
                                        .arg(area.width())
                                        .arg(area.height())
                                        .arg(scroll->viewport()->width())
                                        .arg(scroll->viewport()->height())));
            }
        }
    }

    // The banner gives a low window's height to the pages, down to a band with the title alone,
    // and the title always has the room of its letters.
    void banner_gives_way_in_low_windows_data() {
        QTest::addColumn<int>("window_height");
        // The greatest banner height allowed in this row; the lower bound,
        // TITLE_HEADER_SLIM_HEIGHT, is the same for each row.
        QTest::addColumn<int>("most");
        QTest::addColumn<bool>("subtitle");
        QTest::addRow("smallest window") << 650 << 60 << false;
        QTest::addRow("taller window") << 900 << 120 << true;
        QTest::addRow("window of a full screen") << 1050 << 160 << true;
    }

    void banner_gives_way_in_low_windows() {
        QFETCH(int, window_height);
        QFETCH(int, most);
        QFETCH(bool, subtitle);
        const auto main = main_window(QSize(1400, window_height));
        auto* banner = main->findChild<TitleHeader*>();
        // Confirms that the window really got the requested height, since the limits for the
        // banner only make sense at that height.
        QTRY_COMPARE(main->height(), window_height);
        // Waits for the upper bound, as the banner may shrink only after the first layout; the
        // lower bound is then checked on the settled height.
        QTRY_VERIFY(banner->height() <= most);
        QVERIFY(banner->height() >= TITLE_HEADER_SLIM_HEIGHT);
        QCOMPARE(banner->subtitle_label()->isVisible(), subtitle);
        const QLabel* title = banner->title_label();
        // Compares the font's line height with the label's height, so letters would be cut if this
        // failed. The message gives the label's height first and the needed height second.
        QTRY_VERIFY2(
            title->fontMetrics().height() <= title->height(),
            qPrintable(
                u"%1 of %2 pixels"_s.arg(title->height()).arg(title->fontMetrics().height())));
    }

    // Every category tab stays in sight, none behind scroll arrows; the counts of a large
    // collection (here written in by hand) may only shorten the texts.
    void category_tabs_fit_the_smallest_window_data() {
        QTest::addColumn<bool>("large");
        QTest::addRow("small collection") << false;
        QTest::addRow("large collection") << true;
    }

    void category_tabs_fit_the_smallest_window() {
        QFETCH(bool, large);
        const auto main = main_window(QSize(1200, 650));
        QTabBar* tabs = main->category_tab_bar();
        QTRY_VERIFY(tabs->isVisible());
        if (large) {
            for (int tab = 0; tab < tabs->count(); ++tab) {
                // Keeps the text up to the first space and appends large counts, so a tab reading
                // "Polka (1 + 0)" becomes "Polka (1234 + 567)". The bar is already visible, so it
                // has to adapt to texts that grow later.
                tabs->setTabText(tab, tabs->tabText(tab).section(u' ', 0, 0) + u" (1234 + 567)"_s);
            }
        }
        // Tabs follow one another along the bar, so the last one lying inside means the row ends
        // within it. The wait allows for the relayout after the texts change.
        QTRY_VERIFY(tabs->rect().contains(tabs->tabRect(tabs->count() - 1)));
        // QTabBar keeps its scroll arrows as child tool buttons even when they are not needed, so
        // the test asks for visibility and not for their existence.
        for (const QToolButton* arrow : tabs->findChildren<QToolButton*>()) {
            QVERIFY(!arrow->isVisible());
        }
    }

    // The titles get the width they need; the notes, often empty, take what is left. A title
    // too long for the window gives way instead of pushing the table wider than its view.
    void diary_titles_take_the_room_they_need_data() {
        QTest::addColumn<bool>("long_title");
        QTest::addRow("short titles") << false;
        QTest::addRow("a long title") << true;
    }

    void diary_titles_take_the_room_they_need() {
        QFETCH(bool, long_title);
        SongRepository& store = m_fixture.store();
        QList<qint64> practised;
        for (const Song& song : store.list_songs()) {
            // Short-title rows leave out just the long piece; with `long_title` set, each listed
            // piece gets a session.
            if (song.title != LONG_TITLE || long_title) {
                practised.append(song.id);
            }
        }
        for (const qint64 id : practised) {
            // All sessions fall on today and carry no notes, so the notes column has nothing of
            // its own to ask room for.
            store.add_practice_session({.song_id = id,
                                        .practiced_at = {QDate::currentDate(), QTime(9, 30)},
                                        .duration_minutes = 20,
                                        .practiced_bpm = 100});
        }
        const auto main = main_window(QSize(1200, 650));
        main->page_tabs()->setCurrentIndex(2);
        QTableWidget* table = main->diary_table();
        QTRY_VERIFY(table->isVisible());
        // One row more than there are sessions: with three sessions on this single day the table
        // must have four.
        QCOMPARE(table->rowCount(), 1 + practised.size());
        const QHeaderView* header = table->horizontalHeader();
        // These are functions and not stored numbers because the QTRY macros evaluate their
        // expressions again and again until the layout has settled.
        const auto notes_width = [header] { return header->sectionSize(DiaryPage::NOTES_COLUMN); };
        const auto title_width = [header] { return header->sectionSize(DiaryPage::SONG_COLUMN); };
        const auto right_edge = [header] {
            return header->sectionViewportPosition(DiaryPage::ACTION_COLUMN) +
                   header->sectionSize(DiaryPage::ACTION_COLUMN);
        };
        // Equality rules out both faults at once: columns wider than the view and an empty strip
        // to the right of the last column.
        QTRY_COMPARE(right_edge(), table->viewport()->width());
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        // QTableView redeclares sizeHintForColumn() as protected, while it is public in
        // QAbstractItemView, so the call goes through the base class.
        const QAbstractItemView* view = table;
        if (long_title) {
            // The notes must have shrunk to their minimum before the title may get less than its
            // contents ask for.
            QTRY_COMPARE(notes_width(), DiaryPage::NOTES_MINIMUM_WIDTH);
            QVERIFY(title_width() < view->sizeHintForColumn(DiaryPage::SONG_COLUMN));
        } else {
            // With short titles the column holds its widest entry in full and still leaves the
            // notes more than their minimum.
            QTRY_VERIFY(title_width() >= view->sizeHintForColumn(DiaryPage::SONG_COLUMN));
            QVERIFY(notes_width() > DiaryPage::NOTES_MINIMUM_WIDTH);
        }
    }

    void metronome_card_keeps_its_size_while_running() {
        const auto main = main_window(QSize(1400, 820));
        main->page_tabs()->setCurrentIndex(1);
        auto* metronome = main->findChild<MetronomeWidget*>();
        QTRY_VERIFY(metronome->isVisible());
        // Both sizes are read after the layout has come to rest; a reading during the first layout
        // would differ for reasons unrelated to the metronome.
        const QSize stopped = settled_size(metronome);
        metronome->toggle();
        const QSize running = settled_size(metronome);
        // Stopped before the comparison, because a failing QCOMPARE returns at once and would
        // leave the metronome running.
        metronome->toggle();
        QCOMPARE(running, stopped);
    }

    void song_dialog_shows_the_whole_form_data() {
        QTest::addColumn<bool>("from_suggestion");
        QTest::addRow("new piece") << false;
        QTest::addRow("from a suggestion") << true;
    }

    void song_dialog_shows_the_whole_form() {
        QFETCH(bool, from_suggestion);
        const auto main = main_window(QSize(1400, 820));
        // A long title among the parent choices must not widen the form.
        inspect_modal(
            [&] {
                if (from_suggestion) {
                    edit_from_suggestion(*main, u"Zillertal Marsch"_s);
                } else {
                    main->open_new_song_dialog();
                }
            },
            [](QDialog& dialog) {
                // The cast to a reference throws if another kind of dialog opened, so the checks
                // below cannot run on the wrong window.
                auto& song_dialog = dynamic_cast<NewSongDialog&>(dialog);
                auto* scroll = dialog.findChild<QScrollArea*>();
                // With both scroll ranges at zero the form fits the dialog completely, in width
                // and in height.
                QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
                QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
                for (int stage = 0; stage < 5; ++stage) {
                    QVERIFY2(shown_whole(song_dialog.stage_box(stage), scroll),
                             qPrintable(song_dialog.stage_box(stage)->text()));
                }
                QVERIFY(shown_whole(song_dialog.status_chooser(), scroll));
                // The drop-down lists keep to the dialog's width.
                QVERIFY(song_dialog.status_chooser()->width() < dialog.width());
                QVERIFY(song_dialog.parent_chooser()->width() < dialog.width());
            });
    }

    void buttons_line_up_with_the_form_data() {
        QTest::addColumn<bool>("existing");
        QTest::addRow("new piece") << false;
        QTest::addRow("edited piece") << true;
    }

    void buttons_line_up_with_the_form() {
        QFETCH(bool, existing);
        const auto main = main_window(QSize(1400, 820));
        SongDialogOptions options;
        if (existing) {
            // Copies the piece into the options. The dereference relies on init() having added it
            // under this id.
            options.song = *m_fixture.store().song(m_long);
        }
        // A local object with a parent: it is declared after `main` and so destroyed first, which
        // removes it from the parent before the parent deletes its children.
        NewSongDialog dialog(m_fixture.store(), main.get(), options);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Gives x in the dialog's coordinates, since the buttons and the form fields may sit in
        // different containers whose own coordinates cannot be compared.
        const auto left = [&dialog](const QWidget* widget) {
            return widget->mapTo(&dialog, QPoint(0, 0)).x();
        };
        const auto* form = dialog.title_field()->parentWidget()->findChild<QFormLayout*>();
        const QWidget* label = form->labelForField(dialog.title_field());
        // The save button starts where the label column starts, not where the input fields start.
        QCOMPARE(left(dialog.save_button()), left(label));
        if (existing) {
            // The delete button is aligned by its right edge: one at x 300 and 90 wide fits a
            // title field at 120 and 270 wide, as both end at 390.
            QCOMPARE(left(dialog.delete_button()) + dialog.delete_button()->width(),
                     left(dialog.title_field()) + dialog.title_field()->width());
        }
    }

    void windows_open_centred_with_their_real_size_data() {
        // The rows hold factories and not windows, because the data function runs before there is
        // a main window to serve as parent.
        QTest::addColumn<MakeWindow>("make");
        QTest::addRow("attachments window")
            << MakeWindow([](SongRepository& store, MainWindow& main) {
                   // Relies on a piece with id 1 existing in the freshly filled store. The main
                   // window is the parent, while the returned pointer owns the dialog.
                   return std::make_unique<AttachmentDialog>(store, *store.song(1), &main);
               });
        QTest::addRow("stale-highlight dialog")
            << MakeWindow([](SongRepository&, MainWindow& main) {
                   return std::make_unique<StaleAfterDialog>(14, &main);
               });
        QTest::addRow("new piece") << MakeWindow([](SongRepository& store, MainWindow& main) {
            return std::make_unique<NewSongDialog>(store, &main);
        });
        QTest::addRow("edited piece") << MakeWindow([](SongRepository& store, MainWindow& main) {
            return std::make_unique<NewSongDialog>(store, &main,
                                                   SongDialogOptions{.song = *store.song(1)});
        });
        QTest::addRow("practice entry") << MakeWindow([](SongRepository& store, MainWindow& main) {
            return std::make_unique<PracticeDialog>(store, &main);
        });
        QTest::addRow("help") << MakeWindow(
            [](SongRepository&, MainWindow& main) { return std::make_unique<HelpDialog>(&main); });
    }

    void windows_open_centred_with_their_real_size() {
        QFETCH(MakeWindow, make);
        // Each window is built anew for both main window sizes. `window` is declared after `main`
        // and so is destroyed before its parent.
        for (const QSize& size : {QSize(1400, 820), QSize(1200, 650)}) {
            const auto main = main_window(size);
            const std::unique_ptr<QWidget> window = make(m_fixture.store(), *main);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The geometry leaves out the window frame, on both sides of the comparison below.
            const QRect placed = window->geometry();
            QVERIFY2(near(placed.center(), main->geometry().center()),
                     qPrintable(u"%1,%2 %3x%4"_s.arg(placed.x())
                                    .arg(placed.y())
                                    .arg(placed.width())
                                    .arg(placed.height())));
            QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(placed));
            // Nothing moves or grows once the window is up.
            QTest::qWait(50);
            // An exact comparison, unlike the centring check: a late layout pass that shifts the
            // window by one pixel fails here.
            QCOMPARE(window->geometry(), placed);
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
