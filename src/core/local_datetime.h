// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <compare>
#include <optional>
#include <string_view>

namespace taktstube {

// A wall-clock date and time without zone. Practice and attachment times are kept like this so
// that a time inside a daylight-saving gap is neither shifted nor lost: nothing here ever passes
// through the system time zone.
struct LocalDateTime {
    QDate date;
    QTime time;

    bool is_valid() const { return date.isValid() && time.isValid(); }

    // The current local wall-clock time (read once from the system clock).
    static LocalDateTime now();
    // Parses an ISO 8601 date-time ("2026-07-09T19:30", with optional seconds and fraction,
    // or a blank instead of "T"); absent when the text is no such value.
    static std::optional<LocalDateTime> from_iso(QStringView text);
    // The same from UTF-8 bytes, as the database hands them out.
    static std::optional<LocalDateTime> from_iso(std::string_view utf8);

    // "YYYY-MM-DDTHH:MM" — seconds are cut, not rounded.
    QString to_iso_minutes() const;
    // "YYYY-MM-DDTHH:MM:SS".
    QString to_iso_seconds() const;

    // Same value, seconds and milliseconds cut.
    LocalDateTime to_minute() const;
    // Seconds from this value to `later`, counted on the plain calendar (no zone).
    qint64 seconds_to(const LocalDateTime& later) const;

    friend bool operator==(const LocalDateTime& a, const LocalDateTime& b) = default;
    friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b);
};

// The given day, else today. Unlike value_or(QDate::currentDate()), the clock and the system
// time zone are only asked when no day is given: a page asks once and passes the day on to
// thousands of rows.
inline QDate day_or_today(const std::optional<QDate>& day) {
    return day ? *day : QDate::currentDate();
}

} // namespace taktstube
