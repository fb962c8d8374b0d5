// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/wheel_guard.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// One notch down, delivered where the pointer is as a real mouse's: only those pass through
// Qt's focus-by-wheel and travel on to the parents when left unaccepted.
void turn_the_wheel_over(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent turn(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&turn);
    // sendEvent() would mark the turn as the program's own; notify() keeps it the mouse's.
    qApp->notify(widget, &turn);
}

// What the value of a tempo box or a drop-down list reads.
int value_of(QWidget* control) {
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        return spin->value();
    return qobject_cast<QComboBox*>(control)->currentIndex();
}

} // namespace

class TestWheelGuard : public QObject {
    Q_OBJECT

    testing::StoreFixture m_fixture;

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        guard_the_wheel(*qApp);
    }
    void init() { m_fixture.open(); }
    void cleanup() { m_fixture.close(); }

    void scrolling_the_practice_page_leaves_its_controls_alone_data() {
        QTest::addColumn<QString>("control");
        QTest::addRow("tempo box") << u"tempo"_s;
        QTest::addRow("rhythm list") << u"rhythm"_s;
    }
    void scrolling_the_practice_page_leaves_its_controls_alone() {
        QFETCH(QString, control);
        QSettings settings;
        PracticePage page(m_fixture.store(), settings);
        page.resize(900, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.refresh());
        MetronomeWidget* metronome = page.metronome_card();
        QWidget* target = control == u"tempo"_s ? static_cast<QWidget*>(metronome->tempo_box())
                                                : metronome->rhythm_chooser();
        auto* scroll = page.findChild<QScrollArea*>();
        QVERIFY(scroll != nullptr);
        scroll->ensureWidgetVisible(target);
        QScrollBar* bar = scroll->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        const int before = value_of(target);
        const int scrolled_from = bar->value();

        // The pointer rests on the box's text, or on the list itself.
        auto* line = target->findChild<QLineEdit*>();
        turn_the_wheel_over(line != nullptr ? static_cast<QWidget*>(line) : target);
        QCOMPARE(value_of(target), before);
        QVERIFY(!target->hasFocus());
        QVERIFY(bar->value() > scrolled_from);

        // Chosen by click or Tab, the control takes the wheel.
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        const int scrolled_to = bar->value();
        turn_the_wheel_over(line != nullptr ? static_cast<QWidget*>(line) : target);
        QVERIFY(value_of(target) != before);
        QCOMPARE(bar->value(), scrolled_to);
    }
};

QTEST_MAIN(TestWheelGuard)
#include "test_wheel_guard.moc"
