// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/practice_clock.h"

#include <QTest>

using namespace taktstube;
using namespace taktstube::practice_clock;

// Checks the practice clock's arithmetic with plain numbers for the present moment, so no test has
// to wait for time to pass. A ClockState begins as STOPPED or is built by hand, goes through start
// and pause, which return a new state, and is then read as seconds or minutes. Whole seconds of
// finished stretches are carried along in the state, and a running stretch is measured from its
// start. The two tests with a _data partner run once per row of that partner's table.
class TestPracticeClock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stopped_clock_shows_no_time() {
        QVERIFY(!is_running(STOPPED));
        QCOMPARE(elapsed_seconds(STOPPED, 5000.0), 0);
        QCOMPARE(minutes_on_the_clock(STOPPED, 5000.0), 0);
        // Called without a time, the result is still 0, because a stopped clock has no stretch to
        // measure.
        QCOMPARE(elapsed_seconds(STOPPED), 0);
    }

    void running_stretches_add_up_without_their_fractions() {
        const ClockState running = start(STOPPED, 1000.0);
        QVERIFY(is_running(running));
        QCOMPARE(running.before, 0);
        QCOMPARE(elapsed_seconds(running, 1059.9), 59);

        const ClockState paused = pause(running, 1059.9);
        QVERIFY(!is_running(paused));
        // Pausing banks 59 of the 59.9 seconds and drops the fraction for good.
        QCOMPARE(paused.before, 59);
        QCOMPARE(elapsed_seconds(paused, 9999.0), 59);

        const ClockState again = start(paused, 2000.0);
        // The new stretch of 30.2 s counts as 30, and 59 + 30 = 89.
        QCOMPARE(elapsed_seconds(again, 2030.2), 89);
        QCOMPARE(pause(again, 2000.5).before, 59);
    }

    void transitions_keep_a_state_that_is_already_there() {
        const ClockState running = start(STOPPED, 1000.0);
        // A second start must keep the first starting point, or the 500 seconds already run would
        // be lost.
        QCOMPARE(start(running, 1500.0), running);
        const ClockState paused = pause(running, 1100.0);
        QCOMPARE(pause(paused, 1200.0), paused);
        QCOMPARE(pause(STOPPED, 1200.0), STOPPED);
    }

    void clock_set_back_never_counts_backwards() {
        const ClockState running =
            start(ClockState{.before = 30, .started_at = std::nullopt}, 1000.0);
        // The stretch would be -10 seconds here. It counts as 0, so the 30 banked seconds stay
        // untouched.
        QCOMPARE(elapsed_seconds(running, 990.0), 30);
        QCOMPARE(pause(running, 990.0).before, 30);
        QCOMPARE(elapsed_seconds(start(STOPPED, 1000.0), 990.0), 0);
        QCOMPARE(minutes_on_the_clock(start(STOPPED, 1000.0), 990.0), 0);
    }

    void standby_counts_as_practice() {
        // Only the two wall-clock points matter, however long nothing looked at the clock.
        const ClockState running = start(STOPPED, 1000.0);
        QCOMPARE(elapsed_seconds(running, 1000.0 + 3 * 3600), 3 * 3600);
    }

    void recorded_minutes_round_to_nearest_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("minutes");

        // Exact halves go to the even minute: 150 s is 2.5 and gives 2, 210 s is 3.5 and gives 4.
        // The result is at least 1, even for 0 seconds.
        const QList<std::pair<qint64, int>> cases = {{0, 1},   {29, 1},  {30, 1},   {89, 1},
                                                     {90, 2},  {149, 2}, {150, 2},  {151, 3},
                                                     {210, 4}, {270, 4}, {3600, 60}};
        for (const auto& [seconds, minutes] : cases)
            QTest::addRow("%lld s", seconds) << seconds << minutes;
    }

    void recorded_minutes_round_to_nearest() {
        QFETCH(qint64, seconds);
        QTEST(recorded_minutes(seconds), "minutes");
    }

    void minutes_offered_by_the_clock_data() {
        QTest::addColumn<double>("now");
        QTest::addColumn<int>("minutes");

        // Below one full second the clock offers 0, although recorded_minutes(0) gives 1.
        QTest::addRow("first second not complete") << 1000.9 << 0;
        QTest::addRow("one second") << 1001.0 << 1;
        QTest::addRow("twenty seconds") << 1020.0 << 1;
        QTest::addRow("ninety seconds") << 1090.0 << 2;
        QTest::addRow("half an hour") << 2800.0 << 30;
    }

    void minutes_offered_by_the_clock() {
        QFETCH(double, now);
        QTEST(minutes_on_the_clock(start(STOPPED, 1000.0), now), "minutes");
    }
};

QTEST_GUILESS_MAIN(TestPracticeClock)
#include "test_practice_clock.moc"
