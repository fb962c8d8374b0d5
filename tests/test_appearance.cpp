// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"
#include "app/startup.h"
#include "app/library/library_page.h"
#include "app/practice/practice_page.h"
#include "app/window/main_window.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_timer_card.h"
#include "app/window/stale_after_dialog.h"
#include "app/practice/suggestion_card.h"
#include "core/repository.h"
#include "look/theme.h"
#include "test_support.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Checks how the main window and its stale-highlight dialog react to changed settings and a
// changed palette. Before each test or data row, init resets the settings and the theme and fills
// a fresh store with one song; the test then builds its window on that store, and cleanup removes
// the window before the store is closed. The helpers up here read the result from the widgets
// themselves: the checkable entries of the menu titled "&Ansicht", a cell of the library table,
// the colour of an icon. The dialog is answered by a timer that must be queued before the dialog
// is opened.
QList<QAction*> appearance_entries(MainWindow& window) {
    for (QAction* menu_action : window.menuBar()->actions()) {
        if (menu_action->text() == u"&Ansicht"_s) {
            QList<QAction*> entries;
            for (QAction* action : menu_action->menu()->actions()) {
                if (action->isCheckable()) {
                    entries.append(action);
                }
            }
            return entries;
        }
    }
    return {};
}

// Collects the palette names kept in the actions' data, not their visible labels. A list is
// returned so that a second tick left behind, or none, shows up in the comparison.
QStringList checked_entries(MainWindow& window) {
    QStringList names;
    for (QAction* action : appearance_entries(window)) {
        if (action->isChecked()) {
            names.append(action->data().toString());
        }
    }
    return names;
}

// Answers the stale-highlight dialog as soon as it is shown.
void answer_stale_dialog(std::function<void(StaleAfterDialog&)> answer) {
    // The timer fires once an event loop runs again, which is the dialog's own loop if the caller
    // queues this first. The answer is captured by copy because this function has returned by
    // then.
    QTimer::singleShot(0, [answer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Hidden top-level widgets are in the list too, so visibility decides which dialog is
            // the open one.
            if (auto* dialog = qobject_cast<StaleAfterDialog*>(widget);
                dialog && dialog->isVisible()) {
                answer(*dialog);
                return;
            }
        }
        // Inside the lambda this records the failure and leaves only the lambda; the test slot
        // carries on.
        QFAIL("the stale-highlight dialog did not open");
    });
}

// The colour of the most opaque pixel.
QRgb drawn_colour(const QImage& image) {
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Edges drawn with smoothing are partly transparent, so the strongest alpha leads to
            // the true drawing colour. Among equals the first pixel wins, and an image with
            // nothing drawn gives black.
            if (pixel.alpha() > best.alpha()) {
                best = pixel;
            }
        }
    }
    best.setAlpha(255);
    return best.rgb();
}

// Finds the row by its title, so the tests do not depend on the sorting. The result is null if no
// row has that title; the callers use it directly and so must ask for the song that init adds.
QTableWidgetItem* waited_cell(MainWindow& window, const QString& title) {
    QTableWidget* table = window.library_table();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, LibraryPage::TITLE_COLUMN)->text() == title) {
            return table->item(row, LibraryPage::LAST_PRACTICED_COLUMN);
        }
    }
    return nullptr;
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    // Built on the store in m_fixture, so it has to be gone before the fixture closes. Declared
    // after the fixture, it is also destroyed first.
    std::unique_ptr<MainWindow> m_window;

    // Called by the tests rather than by init, so a test can do without a window. The reference is
    // good until close_window or the next call.
    MainWindow& main_window() {
        m_window = std::make_unique<MainWindow>(m_fixture.store());
        return *m_window;
    }

    // Events still queued for the window are delivered while it is whole: the metronome's sound
    // player may run the event loop while the window is being taken apart.
    void close_window() {
        QCoreApplication::processEvents();
        m_window.reset();
    }

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        QSettings().clear();
        // The current palette is global and outlives a test, so the one chosen by the previous row
        // has to be undone. It must be set before the theme is applied to the application in the
        // next step.
        theme::use_palette(theme::DEFAULT_PALETTE);
        app::apply_theme_to_application();
        m_fixture.open();
        const qint64 polka = m_fixture.store().add_song({.title = u"Kreuzpolka"_s,
                                                         .status = u"Übe ich"_s,
                                                         .current_bpm = 90,
                                                         .target_bpm = 120,
                                                         .category = u"Polka"_s});
        // Four days lies between the two thresholds used below: not stale at the default of 14,
        // but stale at 3. Counting back from today keeps this true whenever the tests run.
        m_fixture.store().add_practice_session(
            {.song_id = polka,
             .practiced_at = {QDate::currentDate().addDays(-4), QTime(18, 0)},
             .duration_minutes = 20,
             .practiced_bpm = 90});
    }

    void cleanup() {
        // Window first, then store: the queued events delivered in close_window may still need the
        // store.
        close_window();
        m_fixture.close();
    }

    void stale_dialog_is_laid_out_as_a_small_form() {
        QWidget parent;
        // Opened with 0, the lowest value, for which the field shows words instead of a number;
        // from 7 on the plain digits must appear.
        StaleAfterDialog dialog(0, &parent);
        QCOMPARE(dialog.windowTitle(), u"Liegengeblieben hervorheben"_s);
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QSpinBox* days = dialog.days_field();
        QCOMPARE(days->minimum(), 0);
        // The same limits, 0 to 365, that the reader of the stored value applies in the settings
        // tests.
        QCOMPARE(days->maximum(), 365);
        QCOMPARE(days->text(), u"gar nicht hervorheben"_s);
        days->setValue(7);
        QCOMPARE(days->text(), u"7"_s);
        QCOMPARE(dialog.chosen_days(), 7);

        auto* hint = dialog.findChild<QLabel*>(u"pageHint"_s);
        // The pointer is tested first, so a missing hint fails the check instead of crashing it.
        QVERIFY(hint && hint->wordWrap());
        QVERIFY(hint->text().startsWith(u"Wurde ein Stück länger nicht geübt"_s));
        QStringList labels;
        for (QLabel* each : dialog.findChildren<QLabel*>()) {
            labels.append(each->text());
        }
        QVERIFY(labels.contains(u"Liegen geblieben ab (Tage)"_s));

        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text(), u"&Übernehmen"_s);
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        QCOMPARE(cancel->text(), u"&Abbrechen"_s);
        QCOMPARE(cancel->objectName(), u"secondaryButton"_s);
        QCOMPARE(dialog.layout()->contentsMargins(), QMargins(24, 20, 24, 20));
        QCOMPARE(dialog.layout()->spacing(), 14);
    }

    void stale_threshold_is_stored_and_recolours_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("highlighted");
        // With 0 the highlight is off altogether, so the four-day-old session must stay plain;
        // with 3 it is one day over the limit.
        QTest::addRow("off") << 0 << false;
        QTest::addRow("three days") << 3 << true;
    }

    void stale_threshold_is_stored_and_recolours() {
        QFETCH(int, days);
        QFETCH(bool, highlighted);
        MainWindow& window = main_window();
        QCOMPARE(window.stale_after(), 14);
        // Shows the state before the change: at 14 days the song is not marked, so a mark found
        // later comes from the new threshold.
        QVERIFY(!waited_cell(window, u"Kreuzpolka"_s)->toolTip().contains(u"Liegt länger"_s));

        // Has to be queued before ask_for_stale_after, which shows the dialog and gets its answer
        // from this lambda.
        answer_stale_dialog([days](StaleAfterDialog& dialog) {
            QCOMPARE(dialog.chosen_days(), 14);
            dialog.days_field()->setValue(days);
            dialog.accept();
        });
        window.ask_for_stale_after();

        QCOMPARE(QSettings().value(app::STALE_AFTER_SETTING).toInt(), days);
        QCOMPARE(window.stale_after(), days);
        // Looked up again, since an item fetched before the change may have been replaced if the
        // table was filled anew.
        QTableWidgetItem* cell = waited_cell(window, u"Kreuzpolka"_s);
        QCOMPARE(cell->toolTip().contains(u"Liegt länger als 3 Tage."_s), highlighted);
        // Compared with the expectation in both directions: the error colour must appear in the
        // row for 3 days and must be absent when the highlight is off.
        QCOMPARE(cell->foreground().color() == theme::current().ERROR_TEXT, highlighted);
    }

    void cancelling_the_stale_dialog_stores_nothing() {
        MainWindow& window = main_window();
        answer_stale_dialog([](StaleAfterDialog& dialog) {
            // The field is changed before the dialog is rejected. Had 3 been taken over, the
            // four-day-old session would be marked, which the tooltip check at the end rules out.
            dialog.days_field()->setValue(3);
            dialog.reject();
        });
        window.ask_for_stale_after();
        // Asks for the key itself, because reading a value would not tell an absent setting from a
        // default.
        QVERIFY(!QSettings().contains(app::STALE_AFTER_SETTING));
        QVERIFY(!waited_cell(window, u"Kreuzpolka"_s)->toolTip().contains(u"Liegt länger"_s));
    }

    void switching_the_appearance_stores_ticks_and_recolours_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("current");
        QTest::addRow("ahorn") << u"ahorn"_s << u"ahorn"_s;
        QTest::addRow("nachtblau") << u"nachtblau"_s << u"nachtblau"_s;
        QTest::addRow("the one in use") << u"nussholz"_s << u"nussholz"_s;
        // Palette names are case-sensitive. The unknown "Ahorn" leads to the default nussholz, and
        // that name, not the one asked for, is stored and ticked.
        QTest::addRow("unknown name") << u"Ahorn"_s << u"nussholz"_s;
    }

    void switching_the_appearance_stores_ticks_and_recolours() {
        QFETCH(QString, chosen);
        QFETCH(QString, current);
        MainWindow& window = main_window();
        // From here the window is brought into a state unlike its initial one, with other tabs,
        // search texts and both clocks running, so that anything a switch resets is noticed below.
        window.page_tabs()->setCurrentIndex(2);
        window.category_tab_bar()->setCurrentIndex(1);
        window.library_search_field()->setText(u"polka"_s);
        auto* metronome = window.practice_page()->metronome_card();
        auto* clock = window.practice_page()->timer_card();
        auto* suggestions = window.practice_page()->suggestion_card();
        QVERIFY(metronome && clock && suggestions);
        metronome->toggle();
        clock->toggle();
        suggestions->search_field()->setText(u"kreuz"_s);
        // Goes to a different palette first, so that the switch under test is a real change even
        // for the default. For the unknown name it also shows that the fallback is nussholz and
        // not the palette in use, nachtblau.
        window.use_appearance(u"nachtblau"_s == chosen ? u"ahorn"_s : u"nachtblau"_s);

        window.use_appearance(chosen);

        // Fetched after the switch, so the colours below are those of the new palette.
        const theme::Palette& palette = theme::current();
        QCOMPARE(palette.name, current);
        QCOMPARE(QSettings().value(app::APPEARANCE_SETTING).toString(), current);
        QCOMPARE(checked_entries(window), QStringList({current}));
        QCOMPARE(qApp->styleSheet(), theme::stylesheet());
        QCOMPARE(qApp->palette().color(QPalette::Window),
                 theme::application_palette().color(QPalette::Window));

        // Looks at the table itself, since a widget with colours of its own does not simply follow
        // the application's palette.
        QCOMPARE(window.library_table()->palette().color(QPalette::Highlight), palette.SELECTION);
        auto* header = window.findChild<QWidget*>(u"titleHeader"_s);
        QVERIFY(header);
        QStringList title_styles;
        for (QLabel* label : header->findChildren<QLabel*>()) {
            title_styles.append(label->styleSheet());
        }
        // The styles are joined because it does not matter which label of the header carries the
        // title colour.
        QVERIFY(title_styles.join(u' ').contains(palette.HEADER_TITLE.name()));

        // Nothing the user set up is lost.
        QCOMPARE(window.page_tabs()->currentIndex(), 2);
        QCOMPARE(window.category_tab_bar()->currentIndex(), 1);
        QCOMPARE(window.library_search_field()->text(), u"polka"_s);
        QVERIFY(metronome->is_running());
        QVERIFY(clock->is_running());
        QCOMPARE(suggestions->search_field()->text(), u"kreuz"_s);
        // Toggled a second time to stop it, so no beat sounds while the window is taken down.
        metronome->toggle();

        // The tab icons are drawn anew in the muted text colour of the palette now in use.
        const QImage icon = window.page_tabs()
                                ->tabIcon(1)
                                .pixmap(QSize(18, 18), QIcon::Normal, QIcon::Off)
                                .toImage();
        QCOMPARE(drawn_colour(icon), palette.TEXT_MUTED.rgb());
    }
};

// Widgets need a QApplication, which this macro creates, unlike the guiless one used for tests
// without windows.
QTEST_MAIN(TestAppearance)
#include "test_appearance.moc"
