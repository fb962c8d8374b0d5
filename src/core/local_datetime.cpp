// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/local_datetime.h"

#include <QDateTime>

namespace taktstube {

namespace {

// Reads, writes and compares dates and times without a zone. Both from_iso overloads first ask
// shape_of whether the text has one of the two stored layouts; if so, from_fixed_form decides
// alone, otherwise the slower Qt parsing takes over. The two overloads of this helper return one
// code unit as a number, which lets the same templates read UTF-16 text and UTF-8 bytes without
// converting them first.
int code(QStringView text, qsizetype index) {
    return text.at(index).unicode();
}

// The cast keeps bytes above 0x7F positive where char is signed.
int code(std::string_view text, qsizetype index) {
    return static_cast<unsigned char>(text[static_cast<std::size_t>(index)]);
}

// The whole number written by `count` ASCII digits at `position`; -1 when one is no digit.
template <typename Text> int digits(const Text& text, qsizetype position, int count) {
    // Builds the number from the left: "2026" gives 2, 20, 202, 2026. The caller must make sure
    // the range lies inside the text; shape_of does so by its length check.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int c = code(text, position + i);
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Other does not mean invalid, only that the general parsing has to decide.
enum class Shape { Other, Minutes, Seconds };

// The two forms the store writes, "YYYY-MM-DDTHH:MM" and "YYYY-MM-DDTHH:MM:SS", are read digit by
// digit: the general parser costs more than everything else in reading a long diary.
template <typename Text> Shape shape_of(const Text& text, qsizetype size) {
    // Must come first: the separator checks below read fixed positions up to 16.
    if (size != 16 && size != 19) {
        return Shape::Other;
    }
    const auto at = [&](qsizetype i) { return code(text, i); };
    if (at(4) != '-' || at(7) != '-' || (at(10) != 'T' && at(10) != ' ') || at(13) != ':') {
        return Shape::Other;
    }
    if (size == 19 && at(16) != ':') {
        return Shape::Other;
    }
    return size == 16 ? Shape::Minutes : Shape::Seconds;
}

template <typename Text>
std::optional<LocalDateTime> from_fixed_form(const Text& text, Shape shape) {
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = shape == Shape::Seconds ? digits(text, 17, 2) : 0;
    // One test covers all six fields, since digits returns -1 only for a character that is no
    // digit.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits alone do not make a date: 2026-02-30 or 24:00 gets this far and is rejected here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return LocalDateTime{date, time};
}

} // namespace

LocalDateTime LocalDateTime::now() {
    // Read once for both parts, so midnight cannot fall between date and time.
    const QDateTime current = QDateTime::currentDateTime();
    return {current.date(), current.time()};
}

std::optional<LocalDateTime> LocalDateTime::from_iso(std::string_view utf8) {
    const Shape shape = shape_of(utf8, qsizetype(utf8.size()));
    if (shape != Shape::Other) {
        return from_fixed_form(utf8, shape);
    }
    return from_iso(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

std::optional<LocalDateTime> LocalDateTime::from_iso(QStringView text) {
    if (const Shape shape = shape_of(text, text.size()); shape != Shape::Other) {
        return from_fixed_form(text, shape);
    }
    text = text.trimmed();
    // 16 characters are the shortest full form, so the accesses at 10 and 11 below stay in range.
    if (text.size() < 16) {
        return std::nullopt;
    }
    const QChar separator = text.at(10);
    if (separator != u'T' && separator != u' ') {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text.first(10).toString(), Qt::ISODate);
    QStringView rest = text.sliced(11);
    // Starts out invalid, so a remainder that fits none of the lengths below is rejected at the
    // end.
    QTime time;
    if (rest.size() == 5) {
        time = QTime::fromString(rest.toString(), u"HH:mm");
    } else if (rest.size() == 8) {
        time = QTime::fromString(rest.toString(), u"HH:mm:ss");
    } else if (rest.size() > 9 && rest.at(8) == u'.') {
        time = QTime::fromString(rest.first(8).toString(), u"HH:mm:ss");
        bool ok = false;
        const QString fraction = rest.sliced(9).toString();
        // Padding makes "5" into "500", so .5 is 500 ms; "123456" is cut to 123, not rounded.
        const int millis = (fraction + QStringLiteral("00")).left(3).toInt(&ok);
        if (ok) {
            time = time.addMSecs(millis);
        } else {
            // An unreadable fraction discards the seconds already parsed, so the whole text is
            // refused.
            time = QTime();
        }
    }
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return LocalDateTime{date, time};
}

QString LocalDateTime::to_iso_minutes() const {
    return date.toString(Qt::ISODate) + u'T' + time.toString(u"HH:mm");
}

QString LocalDateTime::to_iso_seconds() const {
    return date.toString(Qt::ISODate) + u'T' + time.toString(u"HH:mm:ss");
}

LocalDateTime LocalDateTime::to_minute() const {
    return {date, QTime(time.hour(), time.minute())};
}

qint64 LocalDateTime::seconds_to(const LocalDateTime& later) const {
    // The time difference may be negative: from 23:59:30 to 00:00:30 the next day is 86400 - 86340
    // = 60 seconds.
    return date.daysTo(later.date) * 86400 + time.secsTo(later.time);
}

std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    // Times count only within the same day.
    if (a.date != b.date) {
        return a.date < b.date ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.time != b.time) {
        return a.time < b.time ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

} // namespace taktstube
