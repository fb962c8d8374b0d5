// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/repository_internal.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QFile>
#include <QtTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

// Checks the small conversions between stored values and the records built from them: categories,
// times, songs, attachments and error messages. The row readers get their rows from constant
// SELECTs on an in-memory database, so no table or schema is involved and each test decides which
// columns exist. Apart from the settings redirected at the start the tests share no state and can
// run in any order. Only the attachment test touches the disk, because a linked file's size and
// availability are read from there.
class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    // Surrounding blanks are dropped, then the name must match a known category exactly, including
    // its case. Whatever does not match gives an empty text instead of an error.
    void clean_category_data() {
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<QString>("expected");
        QTest::addRow("blanks around") << std::optional(u"  Walzer \t"_s) << u"Walzer"_s;
        QTest::addRow("exact") << std::optional(u"Stimmung"_s) << u"Stimmung"_s;
        QTest::addRow("lower case") << std::optional(u"walzer"_s) << QString();
        QTest::addRow("unknown") << std::optional(u"Jodler"_s) << QString();
        QTest::addRow("empty") << std::optional(QString()) << QString();
        QTest::addRow("absent") << std::optional<QString>() << QString();
    }

    void clean_category() {
        QFETCH(std::optional<QString>, given);
        QFETCH(QString, expected);
        // A null and an empty QString compare equal, so this does not tell the two apart.
        QCOMPARE(repository::_clean_category(given), expected);
    }

    // A missing value and an empty text both mean no time. Seconds are optional and count as 0
    // when left out.
    void optional_datetime() {
        QCOMPARE(repository::_optional_datetime(std::nullopt), std::nullopt);
        QCOMPARE(repository::_optional_datetime(QString()), std::nullopt);
        QCOMPARE(repository::_optional_datetime(u"2026-07-09T19:30"_s),
                 (LocalDateTime{QDate(2026, 7, 9), QTime(19, 30)}));
        QCOMPARE(repository::_optional_datetime(u"2026-07-09T19:30:59"_s),
                 (LocalDateTime{QDate(2026, 7, 9), QTime(19, 30, 59)}));
    }

    void parsing_stored_times_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<LocalDateTime>>("expected");
        // Wraps the value in an optional, because QtTest insists that the streamed type is exactly
        // that of the column.
        const auto at = [](int hour, int minute, int second = 0, int millis = 0) {
            return std::optional(
                LocalDateTime{QDate(2026, 7, 9), QTime(hour, minute, second, millis)});
        };
        QTest::addRow("minutes") << u"2026-07-09T19:30"_s << at(19, 30);
        QTest::addRow("seconds") << u"2026-07-09T19:30:59"_s << at(19, 30, 59);
        QTest::addRow("blank for T") << u"2026-07-09 19:30"_s << at(19, 30);
        // The digits after the point are a decimal fraction: .25 is 250 ms, not 25.
        QTest::addRow("fraction") << u"2026-07-09T19:30:59.25"_s << at(19, 30, 59, 250);
        QTest::addRow("blanks around") << u" 2026-07-09T19:30 "_s << at(19, 30);
        // Typed for the column; a bare `std::nullopt` would not fit it.
        const std::optional<LocalDateTime> none;
        // The shape alone is not enough: day and hour must exist too, so 30 February and hour 24
        // are refused rather than carried over into the next month or day.
        QTest::addRow("no such day") << u"2026-02-30T19:30"_s << none;
        QTest::addRow("no such hour") << u"2026-07-09T24:00"_s << none;
        QTest::addRow("letter for digit") << u"2026-07-0xT19:30"_s << none;
        // Number parsers commonly accept "+9" as 9, so each place has to be checked for being a
        // digit.
        QTest::addRow("sign for digit") << u"2026-07-+9T19:30"_s << none;
        QTest::addRow("other separator") << u"2026-07-09_19:30"_s << none;
        QTest::addRow("date only") << u"2026-07-09"_s << none;
        // The umlaut takes two bytes in UTF-8, so this input has 16 characters as text but 17 as
        // bytes. Both readers must still refuse it.
        QTest::addRow("umlaut") << u"2026-07-0ÄT19:30"_s << none;
    }

    // Text and the database's UTF-8 bytes read alike.
    void parsing_stored_times() {
        QFETCH(QString, stored);
        QFETCH(std::optional<LocalDateTime>, expected);
        QCOMPARE(LocalDateTime::from_iso(stored), expected);
        // Kept in a variable because the string view below only points into it.
        const QByteArray utf8 = stored.toUtf8();
        QCOMPARE(LocalDateTime::from_iso(std::string_view(utf8.constData(), utf8.size())),
                 expected);
    }

    // Counts calendar days, not spans of 24 hours: practice at 23:59 is one day ago on the next
    // date. A song never practised gives no value, and a day before the practice gives a negative
    // one, -2 from the 8th back to the 6th.
    void days_since_practice() {
        Song song;
        QCOMPARE(song.days_since_practice(QDate(2026, 7, 9)), std::nullopt);
        song.last_practiced_at = LocalDateTime{QDate(2026, 7, 8), QTime(23, 59)};
        QCOMPARE(song.days_since_practice(QDate(2026, 7, 9)), 1);
        QCOMPARE(song.days_since_practice(QDate(2026, 7, 8)), 0);
        QCOMPARE(song.days_since_practice(QDate(2026, 7, 6)), -2);
        // Without an argument the count runs up to today.
        QCOMPARE(song.days_since_practice(),
                 song.last_practiced_at->date.daysTo(QDate::currentDate()));
    }

    void total_hours() {
        // No practice gives 0, and parts of an hour are kept: 45 / 60 = 0.75.
        QCOMPARE(PracticeTotals{}.total_hours(), 0.0);
        QCOMPARE(PracticeTotals{.total_minutes = 45}.total_hours(), 0.75);
        QCOMPARE(PracticeTotals{.total_minutes = 90}.total_hours(), 1.5);
    }

    // The row lacks category, last practice, practice count and uid. Reading it must fall back to
    // defaults rather than fail.
    void song_from_row_without_aggregates() {
        sqlite::Connection connection = sqlite::Connection::open(u":memory:"_s);
        sqlite::Statement row = connection.prepare(
            "SELECT 4 AS id, 'Zither' AS title, 'Kann ich' AS status, 96 AS current_bpm, "
            "120 AS target_bpm, 'a' AS notes, 2 AS melody, 0 AS bass, 1 AS melody_and_bass, "
            "0 AS memorized, -1 AS error_free");
        // The statement has to stand on a row before its columns can be read.
        QVERIFY(row.step());
        const Song song = repository::_song_from_row(row);
        QCOMPARE(song.id, 4);
        QCOMPARE(song.title, u"Zither"_s);
        QCOMPARE(song.current_bpm, 96);
        // Any value other than 0 counts as done, -1 included: 2, 0, 1, 0, -1 become true, false,
        // true, false, true.
        QCOMPARE(song.progress(), (std::array<bool, 5>{true, false, true, false, true}));
        QVERIFY(!song.is_part());
        QCOMPARE(song.category, NO_CATEGORY);
        QCOMPARE(song.last_practiced_at, std::nullopt);
        QCOMPARE(song.practice_count, 0);
        QVERIFY(song.uid.isEmpty());
    }

    // One statement is run three times with a different source path. The row always says 3 bytes
    // and the file holds 5, so the size shows which of the two was used.
    void attachment_from_row() {
        testing::TemporaryFolder folder;
        const QString linked = folder.file(u"video.mp4"_s);
        {
            QFile file(linked);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("12345");
        }
        sqlite::Connection connection = sqlite::Connection::open(u":memory:"_s);
        sqlite::Statement row =
            connection.prepare("SELECT 1 AS id, 2 AS song_id, 'x' AS filename, '' AS caption, "
                               "'2026-07-01T10:00:07' AS added_at, ?1 AS source_path, NULL AS uid, "
                               "3 AS byte_size");

        // Without a source path the attachment is embedded: its size comes from the row, it is
        // always available and it has no path.
        row.bind(1, QString()).step();
        const Attachment embedded = repository::_attachment_from_row(row);
        QCOMPARE(embedded.byte_size, 3);
        QVERIFY(!embedded.is_linked());
        QVERIFY(embedded.is_available());
        QCOMPARE(embedded.path(), std::nullopt);
        QCOMPARE(embedded.added_at, (LocalDateTime{QDate(2026, 7, 1), QTime(10, 0, 7)}));
        QVERIFY(embedded.uid.isEmpty());

        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        row.reset();
        row.bind(1, linked).step();
        const Attachment present = repository::_attachment_from_row(row);
        // For a linked file the size on disk wins over the 3 in the row.
        QCOMPARE(present.byte_size, 5);
        QVERIFY(present.is_linked());
        QCOMPARE(present.path(), linked);

        // A vanished file: size 0, unavailable, and available again once it is back.
        QVERIFY(QFile::rename(linked, linked + u".weg"_s));
        row.reset();
        row.bind(1, linked).step();
        const Attachment missing = repository::_attachment_from_row(row);
        QCOMPARE(missing.byte_size, 0);
        QVERIFY(missing.is_linked());
        QVERIFY(!missing.is_available());
        QVERIFY(QFile::rename(linked + u".weg"_s, linked));
        // Still the record read while the file was away, so availability is looked up on each call
        // and not remembered.
        QVERIFY(missing.is_available());
    }

    // A BackupError must be catchable as InvalidArgument without losing its text. The umlaut-free
    // wording still has to come back whole through both `message` and the UTF-8 of `what`.
    void failures_carry_their_message() {
        const QString text = u"Der Zeitraum muss mindestens eine Woche sein."_s;
        try {
            throw BackupError(text);
        } catch (const InvalidArgument& error) {
            QCOMPARE(error.message(), text);
            QCOMPARE(QString::fromUtf8(error.what()), text);
        }
        QCOMPARE(DatabaseError(u"disk I/O error"_s).message(), u"disk I/O error"_s);
    }
};

// None of this needs widgets, so no display is required.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
