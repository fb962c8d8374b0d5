// SPDX-License-Identifier: GPL-3.0-or-later
// The whole practice flow without the mouse: Tab reaches every control of every page and leaves
// every table, and each of the window's keys does what the help says.
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "app/practice/practice_timer_card.h"
#include "app/practice/suggestion_card.h"
#include "app/window/main_window.h"
#include "core/repository.h"
#include "demo_collection.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QTableWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

QString described(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + u' ' +
           widget->accessibleName();
}

// The line edit of a spin box or an editable combo box is a child widget of its own, but to the
// user it is one control with its box. The search starts at the parent, so the box itself does not
// count as an inner part.
bool is_inner_part(const QWidget* widget) {
    for (const QObject* above = widget->parent(); above != nullptr; above = above->parent()) {
        if (qobject_cast<const QAbstractSpinBox*>(above) || qobject_cast<const QComboBox*>(above))
            return true;
    }
    return false;
}

// The controls of `page` a Tab should reach.
QList<QWidget*> tab_stops(const QWidget* page) {
    QList<QWidget*> stops;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // isVisible() is false for widgets on a page that is not in front. The focus policy is
        // tested as a bit, because StrongFocus and WheelFocus include TabFocus.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
            !is_inner_part(widget))
            stops.append(widget);
    }
    // The order is that of the child widgets, not the Tab order, which only walk() can tell.
    return stops;
}

// The widgets the focus visits from `start` by presses of `key`, until it comes back round.
QList<QWidget*> walk(QWidget* start, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    start->setFocus(Qt::TabFocusReason);
    // Read back from the application rather than taken from `start`, because a widget with a focus
    // proxy passes the focus on.
    QList<QWidget*> visited{QApplication::focusWidget()};
    // The limit ends a walk that never returns to its first widget, such as A, B, C, B, C and so
    // on. Its last widget then occurs more than once, which the caller can check.
    for (int press = 0; press < 400; ++press) {
        // keyClick sends the key to the widget it is given, so the focus has to be looked up anew
        // for each press.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QWidget* now = QApplication::focusWidget();
        if (now == visited.first())
            break;
        visited.append(now);
    }
    return visited;
}

// The class of the modal window that `action` opens; the window is closed again.
QString window_opened_by(const std::function<void()>& action) {
    QString opened;
    QTimer watch;
    // A dialog run with exec() keeps `action` from returning. The timer still fires inside the
    // dialog's own event loop and can close it from there.
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The meta-object's name includes the namespace, so the result reads
            // "taktstube::HelpDialog".
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    // Has to run before `action`, which may block until the window is closed.
    watch.start();
    action();
    // Leaves time for about two more ticks, in case the window appeared without blocking `action`.
    // If none appears, the result stays empty.
    QTest::qWait(50);
    return opened;
}

} // namespace

// Each test function and data row gets a fresh store, fresh settings and a new window from init(),
// as the tests change tempo, page and running state. Keys go through press() to whatever has the
// focus, as they would from a real keyboard.
class TestKeyboard : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    std::unique_ptr<MainWindow> m_main;

    MainWindow& main() { return *m_main; }
    MetronomeWidget* metronome() { return main().practice_page()->metronome_card(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget();
        // The window takes the key only if nothing has the focus; otherwise the focused widget
        // gets it first, so its own use of a key is tested too.
        QTest::keyClick(target != nullptr ? target : m_main.get(), key, modifiers);
    }

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        // Must come before the window is built, so that nothing an earlier test stored, such as a
        // tempo, can reach the new one. initTestCase has already switched to private settings, so
        // only those are cleared.
        QSettings().clear();
        m_fixture.open();
        testing::fill_demo_collection(m_fixture.store());
        m_main = std::make_unique<MainWindow>(m_fixture.store());
        m_main->show();
        QApplication::setActiveWindow(m_main.get());
        // QApplication::focusWidget() is null while no window of the program is active, and walk()
        // depends on it.
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }

    void cleanup() {
        // The window was built on the store, so it has to go before the store is closed.
        m_main.reset();
        m_fixture.close();
    }

    void tab_reaches_every_control_and_leaves_tables_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // Four pages in two directions make eight rows; going backwards finds controls that hold
        // the focus only on Shift+Tab.
        for (int page = 0; page < 4; ++page) {
            QTest::addRow("page %d, Tab", page) << page << Qt::KeyboardModifiers{};
            QTest::addRow("page %d, Shift+Tab", page)
                << page << Qt::KeyboardModifiers{Qt::ShiftModifier};
        }
    }

    void tab_reaches_every_control_and_leaves_tables() {
        QFETCH(int, page);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        main().show_page(page);
        // A page built now shows its widgets once the events are through.
        QCoreApplication::processEvents();
        QWidget* shown = main().page_tabs()->currentWidget();
        const QList<QWidget*> stops = tab_stops(shown);
        QVERIFY(!stops.isEmpty());
        // A full round passes every stop whichever one it begins with, so the first child found
        // will do.
        const QList<QWidget*> visited = walk(stops.first(), Qt::Key_Tab, modifiers);
        for (QWidget* stop : stops)
            QVERIFY2(visited.contains(stop), qPrintable(described(stop)));
        // A table is one stop: the next press leaves it.
        for (qsizetype i = 1; i < visited.size(); ++i) {
            if (qobject_cast<QAbstractItemView*>(visited[i]))
                QVERIFY(visited[i - 1] != visited[i]);
        }
        // Fails if the walk ran to its limit in a ring that leaves out the first widget, since its
        // last widget then occurs repeatedly.
        QVERIFY(visited.count(visited.last()) == 1);
    }

    void practice_page_reads_in_order() {
        main().show_page(1);
        QCoreApplication::processEvents();
        PracticePage* page = main().practice_page();
        const QList<QWidget*> visited = walk(metronome()->tempo_box(), Qt::Key_Tab);
        const QList<QWidget*> row =
            tab_stops(page->suggestion_card()->row_widgets().first());
        // Only the relative order counts; other controls may stand between these. The row is
        // represented by its first control alone.
        const QList<QWidget*> order{metronome()->tempo_box(), metronome()->start_button(),
                                    metronome()->save_sound_button(),
                                    page->timer_card()->start_button(),
                                    page->suggestion_card()->search_field(), row.value(0),
                                    page->save_button()};
        // Starts at -1 so that index 0 passes. A control never visited also has -1, which is not
        // greater than `last`, and so it fails in the same check.
        qsizetype last = -1;
        for (QWidget* widget : order) {
            // walk() records the widget that really took the focus, which is the proxy where there
            // is one; the widget itself is tried if the proxy was not visited.
            QWidget* control = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
            const qsizetype at = visited.indexOf(control) >= 0 ? visited.indexOf(control)
                                                               : visited.indexOf(widget);
            QVERIFY2(at > last, qPrintable(described(widget)));
            last = at;
        }
    }

    void window_keys_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QKeyCombination>("keys");
        // The effect selects the check in window_keys(): a fixed phrase, "page" or "tempo" with a
        // number, or else the class name of the window that must open.
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+Space starts the metronome anywhere")
            << 0 << (Qt::CTRL | Qt::Key_Space) << u"metronome running"_s;
        QTest::newRow("Ctrl+U starts the clock") << 2 << (Qt::CTRL | Qt::Key_U) << u"clock running"_s;
        QTest::newRow("Ctrl+2 shows the practice page") << 0 << (Qt::CTRL | Qt::Key_2) << u"page 1"_s;
        QTest::newRow("Ctrl+4 shows the progress page") << 1 << (Qt::CTRL | Qt::Key_4) << u"page 3"_s;
        QTest::newRow("Ctrl+F in the library") << 0 << (Qt::CTRL | Qt::Key_F) << u"library search"_s;
        QTest::newRow("Ctrl+F on the practice page")
            << 1 << (Qt::CTRL | Qt::Key_F) << u"suggestion search"_s;
        QTest::newRow("Ctrl+N opens a new piece") << 2 << (Qt::CTRL | Qt::Key_N)
                                                  << u"taktstube::NewSongDialog"_s;
        QTest::newRow("Ctrl+E opens a new entry") << 0 << (Qt::CTRL | Qt::Key_E)
                                                  << u"taktstube::PracticeDialog"_s;
        QTest::newRow("F1 opens the help") << 3 << QKeyCombination(Qt::Key_F1) << u"taktstube::HelpDialog"_s;
        QTest::newRow("Ctrl+Q quits") << 0 << (Qt::CTRL | Qt::Key_Q) << u"closed"_s;
        // The practice page's own keys, with the focus on the page.
        QTest::newRow("Space starts the metronome") << 1 << QKeyCombination(Qt::Key_Space)
                                                    << u"metronome running"_s;
        // The four tempo rows assume a start at 70: one beat up or down gives 71 and 69, and with
        // Shift five give 75 and 65. Changing START_BPM means changing them.
        QTest::newRow("plus") << 1 << QKeyCombination(Qt::Key_Plus) << u"tempo 71"_s;
        QTest::newRow("Shift+plus") << 1 << (Qt::SHIFT | Qt::Key_Plus) << u"tempo 75"_s;
        QTest::newRow("minus") << 1 << QKeyCombination(Qt::Key_Minus) << u"tempo 69"_s;
        QTest::newRow("Shift+minus") << 1 << (Qt::SHIFT | Qt::Key_Minus) << u"tempo 65"_s;
    }

    void window_keys() {
        QFETCH(int, page);
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, effect);
        main().show_page(page);
        // Makes sure the tempo rows are measured from the start value and not from a remembered
        // one.
        QCOMPARE(metronome()->tempo_box()->value(), MetronomeWidget::START_BPM);
        // Ctrl+N, Ctrl+E and F1 would otherwise hang in their dialogs. For the other keys this
        // returns an empty string and costs only the short wait.
        const QString opened =
            window_opened_by([&] { press(keys.key(), keys.keyboardModifiers()); });

        if (effect == u"metronome running") {
            QVERIFY(metronome()->is_running());
            // The same key must also stop the metronome, from the same page and focus.
            press(keys.key(), keys.keyboardModifiers());
            QVERIFY(!metronome()->is_running());
        } else if (effect == u"clock running") {
            QVERIFY(main().practice_page()->timer_card()->is_running());
        } else if (effect.startsWith(u"page ")) {
            // mid(5) skips "page " with its space, so "page 3" gives 3; "tempo 71" needs mid(6)
            // further down.
            QCOMPARE(main().page_tabs()->currentIndex(), effect.mid(5).toInt());
        } else if (effect == u"library search") {
            QCOMPARE(QApplication::focusWidget(), main().library_search_field());
        } else if (effect == u"suggestion search") {
            QCOMPARE(QApplication::focusWidget(),
                     main().practice_page()->suggestion_card()->search_field());
        } else if (effect == u"closed") {
            // The window is only hidden; the object stays alive until cleanup() deletes it.
            QVERIFY(!main().isVisible());
        } else if (effect.startsWith(u"tempo ")) {
            QCOMPARE(metronome()->tempo_box()->value(), effect.mid(6).toInt());
        } else {
            // Reached with a class name as the effect. If no window opened, `opened` is empty and
            // the comparison fails.
            QCOMPARE(opened, effect);
        }
    }

    void the_practice_flow_needs_no_mouse() {
        // The demo collection may bring its own entries, so the test counts one more than before
        // and not an absolute number.
        const qsizetype entries = m_fixture.store().list_practice_sessions().size();
        press(Qt::Key_2, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // The search field, then the first suggestion's "Tempo ins Metronom".
        press(Qt::Key_F, Qt::ControlModifier);
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        const int suggested = metronome()->tempo_box()->value();
        // Shows that Space really pressed the suggestion's button. It needs demo data whose first
        // suggestion has a tempo other than START_BPM.
        QVERIFY(suggested != MetronomeWidget::START_BPM);
        // The focus is still on that button, where a plain Space would press it again; the Ctrl
        // keys reach the clock and the metronome without moving the focus.
        press(Qt::Key_U, Qt::ControlModifier);
        press(Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(main().practice_page()->timer_card()->is_running());
        QVERIFY(metronome()->is_running());
        // Plus means nothing to a button, so it must reach the page from there.
        press(Qt::Key_Plus);
        QCOMPARE(metronome()->tempo_box()->value(), suggested + 1);
        press(Qt::Key_Space, Qt::ControlModifier);
        press(Qt::Key_U, Qt::ControlModifier);
        QVERIFY(!metronome()->is_running());

        // "Eintragen" of the same row, and the form saved by its mnemonic.
        press(Qt::Key_Tab);
        // Set up before the form opens, because the Space below may not return until the form is
        // closed. If no form appeared, nothing is sent and the count below never rises.
        QTimer::singleShot(100, [] {
            QWidget* form = QApplication::activeModalWidget();
            if (form != nullptr)
                QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
        });
        press(Qt::Key_Space);
        // Polls for a while instead of comparing once, as the entry may be stored only after the
        // key press has been handled.
        QTRY_COMPARE(m_fixture.store().list_practice_sessions().size(), entries + 1);
        // What a window manager does once the form is gone.
        QApplication::setActiveWindow(m_main.get());
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));

        press(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(main().page_tabs()->currentIndex(), 2);
        QVERIFY(!main().diary_table()->findItems(
                    m_fixture.store().list_practice_sessions().first().full_title(),
                    Qt::MatchExactly).isEmpty());
    }

    void tapping_sets_the_tempo() {
        main().show_page(1);
        press(Qt::Key_T);
        QTest::qWait(400);
        press(Qt::Key_T);
        // Two taps 400 ms apart: 150 BPM, less whatever a busy machine adds to the wait.
        QVERIFY(metronome()->tempo_box()->value() > 100);
        // The wait lasts at least 400 ms and 60000 / 400 is 150, so a delay can only lower the
        // result. The bound of 100 above allows for a gap of just under 600 ms.
        QVERIFY(metronome()->tempo_box()->value() <= 150);
        // The button taps the same way.
        QTest::qWait(2100);
        QTest::mouseClick(metronome()->tap_button(), Qt::LeftButton);
        // A gap of 750 ms is 80 BPM, and a longer one is slower still. As the value was above 100
        // before, a result below 100 can only come from the button's taps.
        QTest::qWait(750);
        QTest::mouseClick(metronome()->tap_button(), Qt::LeftButton);
        QVERIFY(metronome()->tempo_box()->value() < 100);
    }

    void keys_typed_into_a_field_stay_there() {
        main().show_page(1);
        QLineEdit* search = main().practice_page()->suggestion_card()->search_field();
        search->setFocus();
        // Holds three of the page's own keys: T taps, Space starts the metronome and plus raises
        // the tempo. In a text field they must arrive as characters and do nothing else.
        QTest::keyClicks(search, u"t +"_s);
        QCOMPARE(search->text(), u"t +"_s);
        QVERIFY(!metronome()->is_running());
        QCOMPARE(metronome()->tempo_box()->value(), MetronomeWidget::START_BPM);
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
