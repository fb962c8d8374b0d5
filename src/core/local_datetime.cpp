#include "core/local_datetime.h"

#include <QDateTime>

namespace taktstube {

LocalDateTime LocalDateTime::now() {
    const QDateTime current = QDateTime::currentDateTime();
    return {current.date(), current.time()};
}

std::optional<LocalDateTime> LocalDateTime::from_iso(QStringView text) {
    text = text.trimmed();
    if (text.size() < 16) {
        return std::nullopt;
    }
    const QChar separator = text.at(10);
    if (separator != u'T' && separator != u' ') {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text.first(10).toString(), Qt::ISODate);
    QStringView rest = text.sliced(11);
    QTime time;
    if (rest.size() == 5) {
        time = QTime::fromString(rest.toString(), u"HH:mm");
    } else if (rest.size() == 8) {
        time = QTime::fromString(rest.toString(), u"HH:mm:ss");
    } else if (rest.size() > 9 && rest.at(8) == u'.') {
        time = QTime::fromString(rest.first(8).toString(), u"HH:mm:ss");
        bool ok = false;
        const QString fraction = rest.sliced(9).toString();
        const int millis = (fraction + QStringLiteral("00")).left(3).toInt(&ok);
        if (ok) {
            time = time.addMSecs(millis);
        } else {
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
    return date.daysTo(later.date) * 86400 + time.secsTo(later.time);
}

std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    if (a.date != b.date) {
        return a.date < b.date ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.time != b.time) {
        return a.time < b.time ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

} // namespace taktstube
