// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diary.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::diary {

namespace {

// Sorts practice moments into years, months and weeks and words counts, durations and days in
// German. The available_ functions each hand collect a function that takes one number from a date;
// collect filters with in_period, so a list offers just the values that occur within the chosen
// year and month. Nothing is kept between calls, and the clock is read only by current_period when
// it is given no time.
const QString SEPARATOR = u" · "_s;

// Collects one number per matching moment, distinct and sorted.
template <typename Compare>
QList<int> collect(const QList<LocalDateTime>& moments, std::optional<int> year,
                   std::optional<int> month, int (*value)(const QDate&)) {
    // The set drops duplicates and sorts in one go: with std::greater, the years 2025, 2026, 2025
    // come out as 2026, 2025.
    std::set<int, Compare> values;
    for (const LocalDateTime& moment : moments) {
        if (in_period(moment, year, month))
            values.insert(value(moment.date));
    }
    return QList<int>(values.begin(), values.end());
}

// collect takes a plain function pointer, which a member function such as QDate::year cannot be.
int year_of(const QDate& date) {
    return date.year();
}
int month_of(const QDate& date) {
    return date.month();
}
int week_of(const QDate& date) {
    return iso_week(date);
}

} // namespace

QString month_name(int month) {
    // Months count from 1 and the list from 0; a number outside the list gives an empty string.
    if (month < 1 || month > MONTH_NAMES.size())
        return {};
    return MONTH_NAMES.at(month - 1);
}

QString week_label(int week) {
    return u"KW %1"_s.arg(week);
}

QString song_count_label(qint64 count) {
    return count == 1 ? u"1 Stück"_s : u"%1 Stücke"_s.arg(count);
}

int iso_week(const QDate& date) {
    return date.weekNumber();
}

int iso_week(const LocalDateTime& moment) {
    return iso_week(moment.date);
}

Period current_period(std::optional<LocalDateTime> now) {
    const QDate date = now ? now->date : QDate::currentDate();
    // Year and month follow the calendar, the week follows ISO: 1 January 2027 gives 2027, 1 and
    // 53. in_period compares the same way, so a moment always lies in its own period.
    return {date.year(), date.month(), iso_week(date)};
}

bool in_period(const LocalDateTime& moment, std::optional<int> year, std::optional<int> month,
               std::optional<int> week) {
    const QDate& date = moment.date;
    // An absent filter accepts everything and the given ones must all match; a week without a year
    // therefore matches that week in every year.
    if (year && date.year() != *year)
        return false;
    if (month && date.month() != *month)
        return false;
    if (week && iso_week(date) != *week)
        return false;
    return true;
}

QList<int> available_years(const QList<LocalDateTime>& moments) {
    return collect<std::greater<int>>(moments, std::nullopt, std::nullopt, year_of);
}

QList<int> available_months(const QList<LocalDateTime>& moments, std::optional<int> year) {
    return collect<std::less<int>>(moments, year, std::nullopt, month_of);
}

QList<int> available_weeks(const QList<LocalDateTime>& moments, std::optional<int> year,
                           std::optional<int> month) {
    return collect<std::less<int>>(moments, year, month, week_of);
}

QString format_minutes(int minutes) {
    if (minutes < 60)
        return u"%1 min"_s.arg(minutes);
    // 95 minutes give "1 h 35 min", 120 give "2 h".
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return u"%1 h"_s.arg(hours);
    return u"%1 h %2 min"_s.arg(hours).arg(rest);
}

QString format_hours(double minutes) {
    // Halves go up (1.25 h → 1.3 h), so no banker's rounding here. A little practice never
    // reads as none: what rounds to nothing shows as the smallest step.
    const double hours =
        std::max(std::floor(minutes / 60.0 * 10.0 + 0.5) / 10.0, minutes > 0 ? 0.1 : 0.0);
    // One decimal is always written, so the point stops the loop before it reaches a whole
    // number's own zeros: 600 minutes go from "10.0" over "10." to "10 h". 75 minutes give "1,3
    // h", and 2 minutes "0,1 h".
    QString text = QString::number(hours, 'f', 1);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    text.replace(u'.', u',');
    return text + u" h"_s;
}

QString format_diary_day(const LocalDateTime& moment, std::optional<int> minutes,
                         std::optional<int> song_count) {
    const QDate& date = moment.date;
    // dayOfWeek counts from 1 for Monday, so WEEKDAYS has to begin with Monday.
    QString text = WEEKDAYS.value(date.dayOfWeek() - 1) + u", "_s + date.toString(u"dd.MM.yy");
    // Each part brings its own separator, so an absent one leaves no gap: 3 songs and 95 minutes
    // add " · 3 Stücke · 1 h 35 min".
    if (song_count)
        text += SEPARATOR + song_count_label(*song_count);
    if (minutes)
        text += SEPARATOR + format_minutes(*minutes);
    return text;
}

} // namespace taktstube::diary
