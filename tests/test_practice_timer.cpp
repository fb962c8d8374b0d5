// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/practice_timer_card.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// A card on a wall clock that moves only when the test says so.
struct ClockedCard {
    // The card's clock function captures a copy of this pointer, so both sides read the same
    // double and a change made through `now` reaches the card at its next reading. It has to be
    // declared before `card`, whose initialiser uses it.
    std::shared_ptr<double> now = std::make_shared<double>(1'700'000'000.0);
    PracticeTimerCard card{nullptr, [now = now] { return *now; }};

    // The explicit refresh takes the place of a timeout of the display timer, so no test has to
    // wait for real seconds. A negative value sets the clock back.
    void pass(double seconds) {
        *now += seconds;
        card.refresh_display();
    }
    QString shown() const { return card.display()->text(); }
};

} // namespace

// Each test builds its own ClockedCard, so no running time carries over from one test or data row
// to the next.
class TestPracticeTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    // Qt Test calls this before display_format() and runs that test once per row. The rows enclose
    // the change of format: 3599 s is still minutes and seconds, 3600 s brings in an hours field
    // without a leading zero, so 3725 = 3600 + 2 * 60 + 5 reads 1:02:05.
    void display_format_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::addRow("nothing") << qint64(0) << u"00:00"_s;
        QTest::addRow("one minute one") << qint64(61) << u"01:01"_s;
        QTest::addRow("last before the hour") << qint64(3599) << u"59:59"_s;
        QTest::addRow("one hour") << qint64(3600) << u"1:00:00"_s;
        QTest::addRow("hour and a bit") << qint64(3725) << u"1:02:05"_s;
        QTest::addRow("ten hours") << qint64(36000) << u"10:00:00"_s;
    }
    void display_format() {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(PracticeTimerCard::format_elapsed(seconds), expected);
        // The same through a running clock.
        ClockedCard clock;
        clock.card.toggle();
        // The extra 0.4 s must be cut off, not shown: 3599.4 s still reads 59:59. It also keeps
        // the difference of two large doubles from landing just below the whole second.
        clock.pass(static_cast<double>(seconds) + 0.4);
        QCOMPARE(clock.shown(), expected);
    }

    // One card goes through fresh, running, paused, running again, paused and reset. Every block
    // relies on the state left by the one before, so the steps cannot be reordered.
    void button_states_follow_the_state_table() {
        ClockedCard clock;
        PracticeTimerCard& card = clock.card;
        QCOMPARE(clock.shown(), u"00:00"_s);
        QCOMPARE(card.start_button()->text(), u"Uhr starten"_s);
        QVERIFY(card.start_button()->isEnabled());
        QVERIFY(!card.finish_button()->isEnabled());
        QVERIFY(!card.reset_button()->isEnabled());
        QCOMPARE(card.minutes_on_the_clock(), 0);

        QTest::mouseClick(card.start_button(), Qt::LeftButton);
        QCOMPARE(card.start_button()->text(), u"Uhr anhalten"_s);
        QVERIFY(card.display_timer()->isActive());
        QCOMPARE(card.display_timer()->interval(), 1000);
        // Enabled only with the first refresh that shows a full second.
        QVERIFY(!card.finish_button()->isEnabled());
        clock.pass(3.2);
        QCOMPARE(clock.shown(), u"00:03"_s);
        QVERIFY(card.finish_button()->isEnabled());
        // Resetting is offered only while the clock is paused, even though time has already been
        // counted.
        QVERIFY(!card.reset_button()->isEnabled());

        QTest::mouseClick(card.start_button(), Qt::LeftButton);
        QCOMPARE(card.start_button()->text(), u"Uhr starten"_s);
        QVERIFY(!card.display_timer()->isActive());
        QVERIFY(card.finish_button()->isEnabled());
        QVERIFY(card.reset_button()->isEnabled());
        // Paused: time stands still.
        clock.pass(100);
        QCOMPARE(clock.shown(), u"00:03"_s);

        // Going on from where it stood.
        card.toggle();
        // The stretches add up without the 100 s that passed during the pause: 3.2 + 60 = 63.2 s,
        // shown as 01:03.
        clock.pass(60);
        QCOMPARE(clock.shown(), u"01:03"_s);
        card.toggle();

        QTest::mouseClick(card.reset_button(), Qt::LeftButton);
        QCOMPARE(clock.shown(), u"00:00"_s);
        QVERIFY(!card.finish_button()->isEnabled());
        QVERIFY(!card.reset_button()->isEnabled());
        QCOMPARE(card.start_button()->text(), u"Uhr starten"_s);
    }

    // Elapsed time has to come from the difference of two clock readings. Counting timeouts of the
    // display timer would lose the standby. 7205 s are 2:00:05 and 120 minutes.
    void standby_counts() {
        ClockedCard clock;
        clock.card.toggle();
        // No display timeout ran during the standby; the next refresh shows the whole time.
        clock.pass(2 * 3600 + 5);
        QCOMPARE(clock.shown(), u"2:00:05"_s);
        QCOMPARE(clock.card.minutes_on_the_clock(), 120);
        QVERIFY(clock.card.is_running());
    }

    // The minutes are rounded, but never to zero: 20 s still gives 1. The half minutes fit
    // rounding whole seconds to the even neighbour: 90 s is 1.5 and gives 2, 150 s is 2.5 and
    // gives 2 as well, where rounding halves up would give 3.
    void finish_emits_minutes_and_keeps_the_time_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("minutes");
        QTest::addRow("paused at 1:29") << 89.0 << false << 1;
        QTest::addRow("paused at 1:30") << 90.0 << false << 2;
        QTest::addRow("paused at 0:20") << 20.0 << false << 1;
        QTest::addRow("running at 2:30") << 150.5 << true << 2;
        QTest::addRow("running at 12:00") << 720.0 << true << 12;
    }
    void finish_emits_minutes_and_keeps_the_time() {
        QFETCH(double, seconds);
        QFETCH(bool, running);
        QFETCH(int, minutes);
        ClockedCard clock;
        clock.card.toggle();
        clock.pass(seconds);
        // The paused rows stop the clock here; the others leave it running, so that finish() has
        // to stop it itself.
        if (!running)
            clock.card.toggle();
        QCOMPARE(clock.card.minutes_on_the_clock(), minutes);

        // The receiver sees the display standing still while its dialog runs.
        QString shown_during_dialog;
        // Starts as true so that the check below fails if the slot never runs.
        bool timer_during_dialog = true;
        // The slot runs inside the click, while the signal is being emitted, so it captures the
        // card's state at that very moment and not the state afterwards.
        connect(&clock.card, &PracticeTimerCard::practice_finished, this, [&] {
            shown_during_dialog = clock.shown();
            timer_during_dialog = clock.card.display_timer()->isActive();
        });
        QSignalSpy finished(&clock.card, &PracticeTimerCard::practice_finished);
        QTest::mouseClick(clock.card.finish_button(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), minutes);
        QVERIFY(!timer_during_dialog);
        QVERIFY(shown_during_dialog != u"00:00"_s);
        // Only the receiver knows whether the entry was saved; until then the time stays, paused.
        clock.pass(600);
        QCOMPARE(clock.shown(), shown_during_dialog);
        QVERIFY(!clock.card.is_running());
        QVERIFY(clock.card.finish_button()->isEnabled());
        QVERIFY(clock.card.reset_button()->isEnabled());
        QCOMPARE(clock.card.minutes_on_the_clock(), minutes);
    }

    // Covers both ways of having no full second: a clock never started and one running for 0.6 s.
    // The second call must leave the clock running instead of pausing it.
    void finish_without_time_does_nothing() {
        ClockedCard clock;
        QSignalSpy finished(&clock.card, &PracticeTimerCard::practice_finished);
        clock.card.finish();
        clock.card.toggle();
        clock.pass(0.6);
        clock.card.finish();
        QCOMPARE(finished.count(), 0);
        QVERIFY(clock.card.is_running());
    }

    // The clock ends up 3570 s before the start, and the display stops at zero instead of showing
    // a negative time.
    void wall_clock_set_back_never_counts_backwards() {
        ClockedCard clock;
        clock.card.toggle();
        clock.pass(30);
        clock.pass(-3600);
        QCOMPARE(clock.shown(), u"00:00"_s);
    }
};

QTEST_MAIN(TestPracticeTimer)
#include "test_practice_timer.moc"
