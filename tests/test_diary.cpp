// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diary.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::diary;

namespace {

// The time defaults to half past six in the evening, for the cases where only the day matters.
LocalDateTime at(int year, int month, int day, int hour = 18, int minute = 30) {
    return {QDate(year, month, day), QTime(hour, minute)};
}

} // namespace

class TestDiary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels() {
        QCOMPARE(month_name(1), u"Januar"_s);
        QCOMPARE(month_name(3), u"März"_s);
        QCOMPARE(month_name(12), u"Dezember"_s);
        // Numbers outside 1 to 12 give an empty name.
        QCOMPARE(month_name(0), QString());
        QCOMPARE(month_name(13), QString());
        QCOMPARE(week_label(28), u"KW 28"_s);
        // Only 1 takes the singular; zero counts as plural.
        QCOMPARE(song_count_label(1), u"1 Stück"_s);
        QCOMPARE(song_count_label(3), u"3 Stücke"_s);
        QCOMPARE(song_count_label(0), u"0 Stücke"_s);
    }

    void iso_week_around_new_year_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("week");

        QTest::addRow("Thursday 9 July 2026") << QDate(2026, 7, 9) << 28;
        QTest::addRow("Monday 1 December 2025") << QDate(2025, 12, 1) << 49;
        // ISO weeks start on Monday and belong to the year that holds their Thursday. This week's
        // Thursday is 1 January 2026, so it is week 1 although it starts in December; the Sunday
        // before it still lies in week 52.
        QTest::addRow("Monday 29 December 2025") << QDate(2025, 12, 29) << 1;
        QTest::addRow("Tuesday 30 December 2025") << QDate(2025, 12, 30) << 1;
        QTest::addRow("Sunday 28 December 2025") << QDate(2025, 12, 28) << 52;
        // The Thursday of this week is 31 December 2026, which makes it the 53rd week of 2026.
        // Week 1 of 2027 begins on the Monday after.
        QTest::addRow("Friday 1 January 2027") << QDate(2027, 1, 1) << 53;
        QTest::addRow("Sunday 3 January 2027") << QDate(2027, 1, 3) << 53;
        QTest::addRow("Monday 4 January 2027") << QDate(2027, 1, 4) << 1;
        QTest::addRow("Monday 1 January 2024") << QDate(2024, 1, 1) << 1;
        QTest::addRow("Tuesday 31 December 2024") << QDate(2024, 12, 31) << 1;
    }

    void iso_week_around_new_year() {
        QFETCH(QDate, date);
        QTEST(iso_week(date), "week");
        // One minute before midnight the overload for a moment must still give the week of the
        // plain date.
        QTEST(iso_week(LocalDateTime{date, QTime(23, 59)}), "week");
    }

    void current_period_of_a_moment() {
        QCOMPARE(current_period(at(2026, 7, 9)), (Period{2026, 7, 28}));
        // The year is that of the calendar, not the one the ISO week belongs to: 30 December 2025
        // gives 2025 together with week 1.
        QCOMPARE(current_period(at(2025, 12, 30)), (Period{2025, 12, 1}));
        const Period now = current_period();
        QCOMPARE(now.year, QDate::currentDate().year());
    }

    void in_period_by_calendar_and_week_number_data() {
        QTest::addColumn<LocalDateTime>("moment");
        QTest::addColumn<std::optional<int>>("year");
        QTest::addColumn<std::optional<int>>("month");
        QTest::addColumn<std::optional<int>>("week");
        QTest::addColumn<bool>("inside");

        using O = std::optional<int>;
        // A value left out does not restrict the result. The constant is typed because a test row
        // accepts only the exact type of its column, which a bare `std::nullopt` is not.
        const O none;
        QTest::addRow("2024 week 1, 1 January")
            << at(2024, 1, 1) << O(2024) << none << O(1) << true;
        // Year and week are tested separately, so 2024 with week 1 takes in the first days of
        // January as well as 30 and 31 December.
        QTest::addRow("2024 week 1, 30 December")
            << at(2024, 12, 30) << O(2024) << none << O(1) << true;
        QTest::addRow("2024 week 1, 31 December")
            << at(2024, 12, 31) << O(2024) << none << O(1) << true;
        // This day lies in the first ISO week of 2025, but its calendar year is 2024, so the year
        // 2025 leaves it out.
        QTest::addRow("2025 week 1, 30 December 2024")
            << at(2024, 12, 30) << O(2025) << none << O(1) << false;
        QTest::addRow("year only, inside") << at(2025, 6, 15) << O(2025) << none << none << true;
        QTest::addRow("year only, outside") << at(2024, 6, 15) << O(2025) << none << none << false;
        QTest::addRow("nothing given") << at(1999, 2, 3) << none << none << none << true;
        QTest::addRow("month without year") << at(2023, 7, 1) << none << O(7) << none << true;
        // The values given must hold together: year and week fit here, the month does not.
        QTest::addRow("other month") << at(2026, 7, 9) << O(2026) << O(6) << O(28) << false;
        QTest::addRow("all three") << at(2026, 7, 9) << O(2026) << O(7) << O(28) << true;
        QTest::addRow("other week") << at(2026, 7, 9) << O(2026) << O(7) << O(27) << false;
    }

    void in_period_by_calendar_and_week_number() {
        QFETCH(LocalDateTime, moment);
        QFETCH(std::optional<int>, year);
        QFETCH(std::optional<int>, month);
        QFETCH(std::optional<int>, week);
        QTEST(in_period(moment, year, month, week), "inside");
    }

    void available_periods() {
        QVERIFY(available_years({}).isEmpty());
        QVERIFY(available_months({}).isEmpty());
        QVERIFY(available_weeks({}).isEmpty());

        // The moments are out of order, and 3 February 2025 occurs twice at different hours, so
        // the lists below must sort and drop duplicates.
        const QList<LocalDateTime> moments = {at(2023, 5, 1), at(2025, 2, 3), at(2024, 11, 4),
                                              at(2025, 2, 3, 9), at(2024, 3, 8)};
        // Years come newest first, while months and weeks count upwards.
        QCOMPARE(available_years(moments), (QList<int>{2025, 2024, 2023}));
        QCOMPARE(available_months(moments, 2024), (QList<int>{3, 11}));
        // Without a year the months of all three years are merged into one list.
        QCOMPARE(available_months(moments), (QList<int>{2, 3, 5, 11}));
        QCOMPARE(available_months(moments, 2022), QList<int>{});
    }

    void weeks_straddling_new_year_data() {
        QTest::addColumn<QList<LocalDateTime>>("moments");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QList<int>>("weeks");

        const QList<LocalDateTime> december = {at(2025, 12, 30), at(2025, 12, 1)};
        // Weeks are sorted by number, not by date: 30 December lies in week 1 and so comes before
        // week 49 of 1 December.
        QTest::addRow("December 2025") << december << 2025 << 12 << QList<int>{1, 49};
        const QList<LocalDateTime> january = {at(2027, 1, 4), at(2027, 1, 1)};
        // Here 1 January lies in week 53 and 4 January in week 1, so the later day comes first.
        QTest::addRow("January 2027") << january << 2027 << 1 << QList<int>{1, 53};
        // One ISO week lying in two calendar years is offered under both.
        const QList<LocalDateTime> turn = {at(2025, 12, 30), at(2026, 1, 2)};
        QTest::addRow("turn, old year") << turn << 2025 << 12 << QList<int>{1};
        QTest::addRow("turn, new year") << turn << 2026 << 1 << QList<int>{1};
    }

    void weeks_straddling_new_year() {
        QFETCH(QList<LocalDateTime>, moments);
        QFETCH(int, year);
        QFETCH(int, month);
        QTEST(available_weeks(moments, year, month), "weeks");
    }

    void weeks_without_month_or_year() {
        const QList<LocalDateTime> moments = {at(2026, 7, 9), at(2025, 7, 10), at(2026, 3, 2)};
        // 9 July 2026 and 10 July 2025 both fall into week 28, which is listed once.
        QCOMPARE(available_weeks(moments), (QList<int>{10, 28}));
        QCOMPARE(available_weeks(moments, 2026), (QList<int>{10, 28}));
        // The month alone picks July of both years and drops week 10 in March.
        QCOMPARE(available_weeks(moments, std::nullopt, 7), (QList<int>{28}));
    }

    void format_minutes_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");

        QTest::addRow("0") << 0 << u"0 min"_s;
        QTest::addRow("45") << 45 << u"45 min"_s;
        QTest::addRow("59") << 59 << u"59 min"_s;
        // Whole hours drop the minutes, and less than an hour drops the hours.
        QTest::addRow("60") << 60 << u"1 h"_s;
        QTest::addRow("85") << 85 << u"1 h 25 min"_s;
        // 125 is 2 * 60 + 5; the rest is not padded with a zero.
        QTest::addRow("125") << 125 << u"2 h 5 min"_s;
        QTest::addRow("725") << 725 << u"12 h 5 min"_s;
    }

    void format_minutes() {
        QFETCH(int, minutes);
        // The namespace has to be spelled out: inside this class the plain name finds the test
        // method itself, which hides the function under test.
        QTEST(diary::format_minutes(minutes), "text");
    }

    void format_hours_data() {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("text");

        // Hours are rounded to one decimal with halves going up, and a zero after the comma is
        // dropped: 75 minutes are 1.25 h and give 1,3, while 597 are 9.95 h and give 10. Any time
        // above zero shows at least 0,1, so one minute (0.017 h) does not look like nothing.
        const QList<std::pair<double, QString>> cases = {
            {0, u"0 h"_s},    {1, u"0,1 h"_s},    {2, u"0,1 h"_s},    {3, u"0,1 h"_s},
            {5, u"0,1 h"_s},  {0.5, u"0,1 h"_s},
            {30, u"0,5 h"_s}, {45, u"0,8 h"_s},   {75, u"1,3 h"_s},   {120, u"2 h"_s},
            {600, u"10 h"_s}, {6000, u"100 h"_s}, {612, u"10,2 h"_s}, {597, u"10 h"_s},
        };
        for (const auto& [minutes, text] : cases)
            QTest::addRow("%g", minutes) << minutes << text;
    }

    void format_hours() {
        QFETCH(double, minutes);
        QTEST(diary::format_hours(minutes), "text");
    }

    void format_diary_day_data() {
        QTest::addColumn<LocalDateTime>("moment");
        QTest::addColumn<std::optional<int>>("minutes");
        QTest::addColumn<std::optional<int>>("songs");
        QTest::addColumn<QString>("text");

        using O = std::optional<int>;
        // Pieces and time follow the date, each behind its own dot. A value left out takes its dot
        // with it, as the cases below show.
        QTest::addRow("full") << at(2026, 7, 9) << O(85) << O(2)
                              << u"Donnerstag, 09.07.26 · 2 Stücke · 1 h 25 min"_s;
        QTest::addRow("one piece")
            << at(2026, 7, 6) << O(45) << O(1) << u"Montag, 06.07.26 · 1 Stück · 45 min"_s;
        QTest::addRow("date only") << at(2026, 7, 12) << O() << O() << u"Sonntag, 12.07.26"_s;
        QTest::addRow("minutes only")
            << at(2027, 1, 1) << O(60) << O() << u"Freitag, 01.01.27 · 1 h"_s;
    }

    void format_diary_day() {
        QFETCH(LocalDateTime, moment);
        QFETCH(std::optional<int>, minutes);
        QFETCH(std::optional<int>, songs);
        QTEST(diary::format_diary_day(moment, minutes, songs), "text");
    }
};

QTEST_GUILESS_MAIN(TestDiary)
#include "test_diary.moc"
