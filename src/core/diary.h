// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/local_datetime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace taktstube::diary {

inline const QString ALL_YEARS = QStringLiteral("Alle Jahre");
inline const QString ALL_MONTHS = QStringLiteral("Alle Monate");
inline const QString ALL_WEEKS = QStringLiteral("Alle Wochen");

// Index 0 is January.
inline const QStringList MONTH_NAMES = {
    QStringLiteral("Januar"),  QStringLiteral("Februar"),  QStringLiteral("März"),
    QStringLiteral("April"),   QStringLiteral("Mai"),      QStringLiteral("Juni"),
    QStringLiteral("Juli"),    QStringLiteral("August"),   QStringLiteral("September"),
    QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember"),
};

// Monday first, as the ISO week.
inline const QStringList WEEKDAYS = {
    QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
    QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
    QStringLiteral("Sonntag"),
};

// A calendar year, calendar month (1 … 12) and ISO week number (1 … 53).
struct Period {
    int year = 0;
    int month = 0;
    int week = 0;

    friend bool operator==(const Period&, const Period&) = default;
};

// The German month name of month 1 … 12; empty for any other number.
QString month_name(int month);
// "KW 28".
QString week_label(int week);
// "1 Stück", otherwise "{count} Stücke".
QString song_count_label(qint64 count);

// ISO 8601 week number (weeks start on Monday; week 1 holds the year's first Thursday).
int iso_week(const QDate& date);
int iso_week(const LocalDateTime& moment);

// Year, month and ISO week of `now` (default: the current local time).
Period current_period(std::optional<LocalDateTime> now = std::nullopt);

// Absent criteria always hold. The week criterion compares the week number only, never the
// week-based year: the last days of December may lie in week 1 and still belong to their year.
bool in_period(const LocalDateTime& moment, std::optional<int> year = std::nullopt,
               std::optional<int> month = std::nullopt, std::optional<int> week = std::nullopt);

// Distinct years, newest first.
QList<int> available_years(const QList<LocalDateTime>& moments);
// Distinct months of the given year (all years when absent), ascending.
QList<int> available_months(const QList<LocalDateTime>& moments,
                            std::optional<int> year = std::nullopt);
// Distinct ISO week numbers within the given year and month (each only when given), ascending.
QList<int> available_weeks(const QList<LocalDateTime>& moments,
                           std::optional<int> year = std::nullopt,
                           std::optional<int> month = std::nullopt);

// Durations for the diary, the progress tiles and the weekly chart.

// "45 min", "1 h", "1 h 25 min".
QString format_minutes(int minutes);
// Hours with at most one decimal and a decimal comma, halves rounded up: 75 → "1,3 h"; any
// minutes above none at least "0,1 h".
QString format_hours(double minutes);
// "Donnerstag, 09.07.26 · 2 Stücke · 1 h 25 min"; the count and the minutes only when given.
QString format_diary_day(const LocalDateTime& moment, std::optional<int> minutes = std::nullopt,
                         std::optional<int> song_count = std::nullopt);

} // namespace taktstube::diary
