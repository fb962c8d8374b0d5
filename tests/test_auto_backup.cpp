// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/auto_backup.h"
#include "core/repository.h"
#include "small_disk.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <ctime>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::auto_backup;
using testing::SmallDisk;
using testing::StoreFixture;

namespace {

// The parsed value is dereferenced without a check, so callers must pass text that from_iso can
// read.
LocalDateTime at(const QString& iso) {
    return *LocalDateTime::from_iso(QStringView(iso));
}

// "2026-07-19" stands for that day's usual start at 19:30.
LocalDateTime start(const QString& text) {
    // Only a bare date has ten characters. A longer text such as "2026-10-25T02:40" passes through
    // unchanged, so a row can name another time on that day.
    return at(text.size() == 10 ? text + u"T19:30"_s : text);
}

// Keeps the order of the moments, so comparing two of these lists checks the sorting as well, and
// a mismatch is reported as readable text.
QStringList iso(const QList<LocalDateTime>& moments) {
    QStringList texts;
    for (const LocalDateTime& moment : moments) {
        texts.append(moment.to_iso_minutes());
    }
    return texts;
}

// A year of starts at 19:30 from Monday 5 January 2026 up to `until`, but none during three
// weeks of summer holiday and over Christmas; on the nights the clocks change a start falls into
// the hour that is skipped or repeated, and on New Year's Day a late night adds a second one.
QList<LocalDateTime> simulated_year(const LocalDateTime& until) {
    // Both ends of each range are left out too. The single gap on 30 December makes the daily
    // history jump from 31 to 29 December, which shows that days without a backup are not counted.
    const auto skipped = [](const QDate& day) {
        return (day >= QDate(2026, 7, 20) && day <= QDate(2026, 8, 9)) ||
               (day >= QDate(2026, 12, 24) && day <= QDate(2026, 12, 26)) ||
               day == QDate(2026, 12, 30);
    };
    // Filled from oldest to newest, while the expected lists run from newest to oldest.
    QList<LocalDateTime> made;
    for (QDate day(2026, 1, 5); day <= until.date; day = day.addDays(1)) {
        if (skipped(day)) {
            continue;
        }
        QList<QTime> times{QTime(19, 30)};
        if (day == QDate(2026, 3, 29)) {
            // Replaces the usual start, so 02:30, a time the clocks skip that night, is the only
            // one of the day and has to be kept as such.
            times = {QTime(2, 30)};
        } else if (day == QDate(2026, 10, 25)) {
            // Prepending keeps the day in ascending order: 02:40, then 19:30.
            times.prepend(QTime(2, 40));
        } else if (day == QDate(2027, 1, 1)) {
            times.prepend(QTime(0, 5));
        }
        for (const QTime& time : times) {
            // The loop only limits the date, so the time has to be checked here. With `until` at
            // 2026-10-25T12:00, the start at 02:40 goes in and the one at 19:30 stays out.
            if (LocalDateTime{day, time} <= until) {
                made.append({day, time});
            }
        }
    }
    return made;
}

// Opening with WriteOnly empties an existing file first, so a second call for the same path
// replaces its content. A failing QVERIFY in a helper like this one returns from the helper only:
// the test is marked as failed, but its remaining lines still run.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden entries must be included because an unchecked copy has a name that starts with a dot.
// Without them a leftover copy would go unnoticed.
QStringList everything_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Overwrites every page after the first: the file still opens, its tables are garbage.
void damage(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray header = file.read(100);
    // The page size is a big-endian number in bytes 16 and 17, so 0x10 0x00 gives 4096. The casts
    // to uchar stop a byte above 0x7F from turning negative where char is signed.
    const int page_size = (uchar(header[16]) << 8) | uchar(header[17]);
    // With a single page there would be nothing to overwrite, and the test would go on with an
    // intact copy.
    QVERIFY(file.size() > page_size);
    // Reading the header left the position at byte 100, so it has to move to the second page. The
    // file keeps its length, and the first page stays as it was.
    QVERIFY(file.seek(page_size));
    file.write(QByteArray(int(file.size() - page_size), '\xAB'));
}

} // namespace

// Goes from the plain rules to the real work: first what to keep, when a backup is due and which
// names count, then listing a folder, and last make_backup on a real store with good, damaged and
// failing targets. Moments are passed in as arguments, so results do not hang on the day the tests
// run. A method ending in _data fills the rows which the method of the same name reads with
// QFETCH.
class TestAutoBackup : public QObject {
    Q_OBJECT

    StoreFixture m_fixture;

    // The length of the notes controls how large the database gets. Each ä takes two bytes in
    // UTF-8 and UTF-16 alike, so 12 songs with 2000 characters bring at least 48,000 bytes of
    // notes.
    void add_songs(int count, int notes_length = 20) {
        for (int i = 0; i < count; ++i) {
            m_fixture.store().add_song({.title = u"Stück %1"_s.arg(i),
                                        .status = u"Neu"_s,
                                        .current_bpm = 80,
                                        .target_bpm = 120,
                                        .notes = QString(notes_length, u'ä')});
        }
    }
    QString backup_folder() const { return folder_beside(m_fixture.store().database_path()); }
    // Empty stand-ins for automatic backups made at these times.
    void place_backups(const QList<LocalDateTime>& made) {
        // mkpath also succeeds when the folder is already there, so this can be called for a
        // folder in use.
        QVERIFY(QDir().mkpath(backup_folder()));
        for (const LocalDateTime& moment : made) {
            // One byte of content is enough, because these files are recognised by their names and
            // do not have to open as databases.
            write_file(QDir(backup_folder()).filePath(file_name(moment)), "x");
        }
    }
    // One backup at 19:30 on each day from `first` to New Year's Day 2027, placed in the folder.
    QList<LocalDateTime> place_daily_backups(QDate first) {
        QList<LocalDateTime> made;
        // The last day is included: starting on 1 December 2026 gives 31 + 1 = 32 backups.
        for (QDate day = first; day <= QDate(2027, 1, 1); day = day.addDays(1)) {
            made.append({day, QTime(19, 30)});
        }
        place_backups(made);
        return made;
    }
    // Leaves the order of list_backups untouched, so tests that compare this list check the
    // sorting too.
    QStringList listed() const {
        QList<LocalDateTime> made;
        for (const BackupFile& backup : list_backups(backup_folder())) {
            made.append(backup.made_at);
        }
        return iso(made);
    }

private Q_SLOTS:
    // Runs once before the other tests. Setting the variable is not enough by itself: tzset makes
    // the C library read it again.
    void initTestCase() {
        // Wall-clock times must come out the same in every zone; this one skips and repeats an
        // hour, so a detour through the system's zone would show.
        qputenv("TZ", "Europe/Vienna");
        ::tzset();
    }
    // Runs before each test and also before each data row. The failure rows depend on that, since
    // each of them puts something else in the place of the backup folder.
    void init() { m_fixture.open(); }
    void cleanup() { m_fixture.close(); }

    // Each list joins the newest backup of the last seven days that have one, the last four such
    // weeks and the last twelve such months, and a backup that fills several places appears once.
    // In the first row the days reach back to 23 December, the weeks add 20 and 13 December, and
    // the months add 30 November back to 28 February, 19 backups in all.
    void retention_keeps_newest_of_recent_days_weeks_and_months_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("kept");
        // 2 January 2027 lies in ISO week 53 of 2026, which began on 28 December.
        QTest::addRow("year change in week 53")
            << u"2027-01-02T23:59"_s
            << QStringList{u"2027-01-02"_s, u"2027-01-01"_s, u"2026-12-31"_s, u"2026-12-29"_s,
                           u"2026-12-28"_s, u"2026-12-27"_s, u"2026-12-23"_s, u"2026-12-20"_s,
                           u"2026-12-13"_s, u"2026-11-30"_s, u"2026-10-31"_s, u"2026-09-30"_s,
                           u"2026-08-31"_s, u"2026-07-19"_s, u"2026-06-30"_s, u"2026-05-31"_s,
                           u"2026-04-30"_s, u"2026-03-31"_s, u"2026-02-28"_s};
        // The three weeks without a backup take no day or week from the history.
        QTest::addRow("first day after the holiday")
            << u"2026-08-10T23:59"_s
            << QStringList{u"2026-08-10"_s, u"2026-07-19"_s, u"2026-07-18"_s, u"2026-07-17"_s,
                           u"2026-07-16"_s, u"2026-07-15"_s, u"2026-07-14"_s, u"2026-07-12"_s,
                           u"2026-07-05"_s, u"2026-06-30"_s, u"2026-05-31"_s, u"2026-04-30"_s,
                           u"2026-03-31"_s, u"2026-02-28"_s, u"2026-01-31"_s};
        // The skipped 02:30 must still count for 29 March, a Sunday, and so for the week that
        // began on 23 March. The weeks before it add the Sundays 22, 15 and 8 March.
        QTest::addRow("clocks go forward")
            << u"2026-03-29T23:59"_s
            << QStringList{u"2026-03-29T02:30"_s, u"2026-03-28"_s, u"2026-03-27"_s,
                           u"2026-03-26"_s,       u"2026-03-25"_s, u"2026-03-24"_s,
                           u"2026-03-23"_s,       u"2026-03-22"_s, u"2026-03-15"_s,
                           u"2026-03-08"_s,       u"2026-02-28"_s, u"2026-01-31"_s};
        // At noon the 19:30 start is still to come, so 02:40 is the newest of its day, week and
        // month. July is represented by the 19th because the holiday began the day after.
        QTest::addRow("clocks go back")
            << u"2026-10-25T12:00"_s
            << QStringList{u"2026-10-25T02:40"_s, u"2026-10-24"_s, u"2026-10-23"_s, u"2026-10-22"_s,
                           u"2026-10-21"_s,       u"2026-10-20"_s, u"2026-10-19"_s, u"2026-10-18"_s,
                           u"2026-10-11"_s,       u"2026-10-04"_s, u"2026-09-30"_s, u"2026-08-31"_s,
                           u"2026-07-19"_s,       u"2026-06-30"_s, u"2026-05-31"_s, u"2026-04-30"_s,
                           u"2026-03-31"_s,       u"2026-02-28"_s, u"2026-01-31"_s};
    }
    void retention_keeps_newest_of_recent_days_weeks_and_months() {
        QFETCH(QString, now);
        QFETCH(QStringList, kept);
        QList<LocalDateTime> expected;
        for (const QString& text : kept) {
            expected.append(start(text));
        }

        // The input runs from oldest to newest here, but from newest to oldest in the second call
        // below, so the result must not depend on the order of the input.
        const QList<LocalDateTime> result = backups_to_keep(simulated_year(at(now)));
        QCOMPARE(iso(result), iso(expected));
        // What stays is stable: the next run removes nothing more until a new backup comes.
        QCOMPARE(iso(backups_to_keep(result)), iso(result));
    }

    // At a start the only question is whether a backup was made on the current date, and `changed`
    // plays no part. At quitting there must also be a change.
    void due_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<QString>("last_made");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("due");
        QTest::addRow("first start ever")
            << Moment::Start << QString() << u"2026-03-29T02:30"_s << false << true;
        // Calendar days count, not hours: two minutes after the last backup the next one is due,
        // because midnight lies between them.
        QTest::addRow("start after midnight")
            << Moment::Start << u"2026-10-24T23:59"_s << u"2026-10-25T00:01"_s << false << true;
        // Nearly 24 hours have passed and there are changes, yet the date is the same, so nothing
        // is due.
        QTest::addRow("second start of the day")
            << Moment::Start << u"2026-10-25T00:01"_s << u"2026-10-25T23:59"_s << true << false;
        QTest::addRow("quit after changes, none today")
            << Moment::Quit << u"2026-12-31T19:30"_s << u"2027-01-01T00:05"_s << true << true;
        QTest::addRow("quit without changes")
            << Moment::Quit << u"2026-12-31T19:30"_s << u"2027-01-01T00:05"_s << false << false;
        QTest::addRow("quit after changes, one today")
            << Moment::Quit << u"2027-01-01T08:00"_s << u"2027-01-01T20:00"_s << true << false;
        QTest::addRow("quit after changes, never made")
            << Moment::Quit << QString() << u"2027-01-01T20:00"_s << true << true;
    }
    void due() {
        QFETCH(Moment, moment);
        QFETCH(QString, last_made);
        QFETCH(QString, now);
        QFETCH(bool, changed);
        QFETCH(bool, due);
        // An empty text in the row stands for "never made" and must not reach at(), which needs a
        // readable time.
        const std::optional<LocalDateTime> last =
            last_made.isEmpty() ? std::nullopt : std::optional(at(last_made));
        QCOMPARE(is_due(moment, last, at(now), changed), due);
    }

    // A name counts only if it fits the whole pattern and holds a real date and time. This
    // protects the player's own files, because whatever is recognised here can later be thinned
    // out.
    void file_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("made_at"); // empty: not an automatic backup
        QTest::addRow("morning") << u"Taktstube-automatisch-2026-12-17_0830.db"_s
                                 << u"2026-12-17T08:30"_s;
        QTest::addRow("hour the clocks skip")
            << u"Taktstube-automatisch-2026-03-29_0230.db"_s << u"2026-03-29T02:30"_s;
        QTest::addRow("midnight") << u"Taktstube-automatisch-2027-01-01_0000.db"_s
                                  << u"2027-01-01T00:00"_s;
        QTest::addRow("manual backup") << u"taktstube-sicherung-2026-12-17.db"_s << QString();
        // The leading dot and the ending .neu mark a copy that has not been checked yet, so it
        // must not appear as a finished backup.
        QTest::addRow("unchecked copy")
            << u".Taktstube-automatisch-2026-12-17_0830.db.neu"_s << QString();
        QTest::addRow("renamed by hand")
            << u"Taktstube-automatisch-2026-12-17_0830.db.alt"_s << QString();
        QTest::addRow("copied by hand")
            << u"Kopie von Taktstube-automatisch-2026-12-17_0830.db"_s << QString();
        // The digits fit the pattern, but February has no 30th, so the date itself has to be
        // checked as well.
        QTest::addRow("no such day") << u"Taktstube-automatisch-2026-02-30_0830.db"_s << QString();
        QTest::addRow("no such minute")
            << u"Taktstube-automatisch-2026-12-17_0860.db"_s << QString();
        QTest::addRow("short time") << u"Taktstube-automatisch-2026-12-17_830.db"_s << QString();
        // Unicode counts these characters as digits too, so a check like QChar::isDigit would let
        // them through. Only 0 to 9 may be accepted.
        QTest::addRow("other digits") << u"Taktstube-automatisch-٢٠٢٦-12-17_0830.db"_s << QString();
    }
    void file_names() {
        QFETCH(QString, name);
        QFETCH(QString, made_at);
        const std::optional<LocalDateTime> made = made_at_of(name);
        // A missing result becomes an empty string, which is how the rows mark a name that is not
        // an automatic backup.
        QCOMPARE(made ? made->to_iso_minutes() : QString(), made_at);
        if (made) {
            // Going back from the time to the name must give the same text, including the leading
            // zeros in 0830.
            QCOMPARE(file_name(*made), name);
        }
    }

    void listing_skips_foreign_files_and_sorts_newest_first() {
        // Given out of order and with two backups on one day, so sorting by date alone would not
        // be enough.
        place_backups(
            {at(u"2026-12-17T08:30"_s), at(u"2027-01-01T00:00"_s), at(u"2026-12-17T19:05"_s)});
        const QDir folder(backup_folder());
        write_file(folder.filePath(u"Notizen.txt"_s), "x");
        write_file(folder.filePath(u"Taktstube-automatisch-2026-12-17_0830.db.alt"_s), "x");
        // A folder may carry a perfectly valid backup name and must still be left out of the list.
        QVERIFY(folder.mkdir(u"Taktstube-automatisch-2026-12-18_0830.db"_s));
        // Replaces the one byte from place_backups, so the reported size can be told apart from
        // that of the other files. In UTF-8 the text has 8 bytes, as ö and ß take two each.
        write_file(folder.filePath(file_name(at(u"2026-12-17T08:30"_s))), "größer");

        const QList<BackupFile> backups = list_backups(backup_folder());
        QCOMPARE(listed(), (QStringList{u"2027-01-01T00:00"_s, u"2026-12-17T19:05"_s,
                                        u"2026-12-17T08:30"_s}));
        QCOMPARE(backups.last().path,
                 folder.absoluteFilePath(file_name(at(u"2026-12-17T08:30"_s))));
        QCOMPARE(backups.last().size, qint64(QByteArray("größer").size()));
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(list_backups(folder.filePath(u"fehlt"_s)).isEmpty());
    }

    void backup_is_checked_and_old_ones_thinned_out() {
        add_songs(3);
        // A month of daily backups before, files of the player's own and a copy an interrupted
        // run left behind.
        const QList<LocalDateTime> earlier = place_daily_backups(QDate(2026, 12, 1));
        const QDir folder(backup_folder());
        const QStringList foreign = {u"Notizen.txt"_s, u"taktstube-sicherung-2026-11-01.db"_s};
        for (const QString& name : foreign) {
            write_file(folder.filePath(name), "eigene Datei");
        }
        write_file(folder.filePath(u".Taktstube-automatisch-2026-12-16_1930.db.neu"_s), "halb");
        // Taken after the songs were added and compared at the end, to show that a backup leaves
        // the working database unchanged byte for byte.
        const QByteArray working = testing::read_file(m_fixture.store().database_path());

        const Result result =
            make_backup(m_fixture.store(), backup_folder(), at(u"2027-01-02T19:30"_s));

        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.message,
                 u"Automatisch gesichert: Taktstube-automatisch-2027-01-02_1930.db"_s);
        QCOMPARE(result.path,
                 folder.absoluteFilePath(u"Taktstube-automatisch-2027-01-02_1930.db"_s));
        QVERIFY(!damage_of(result.path));
        QCOMPARE(repository::inspect_backup(result.path).song_count, 3);
        // The seven days run from 2 January back to 27 December, and the weeks add 20 and 13
        // December. The months add nothing, since January and December are already covered.
        const QStringList kept = {
            u"2027-01-02T19:30"_s, u"2027-01-01T19:30"_s, u"2026-12-31T19:30"_s,
            u"2026-12-30T19:30"_s, u"2026-12-29T19:30"_s, u"2026-12-28T19:30"_s,
            u"2026-12-27T19:30"_s, u"2026-12-20T19:30"_s, u"2026-12-13T19:30"_s};
        QCOMPARE(listed(), kept);
        // 32 earlier backups and the new one make 33. Nine stay, so 24 are reported as removed.
        // The interrupted copy is not part of that number.
        QCOMPARE(result.removed.size(), earlier.size() + 1 - kept.size());
        for (const QString& name : foreign) {
            QVERIFY2(folder.exists(name), qPrintable(name));
        }
        // Nine backups and two foreign files are left, which shows that the interrupted copy is
        // gone as well.
        QCOMPARE(everything_in(backup_folder()).size(), kept.size() + foreign.size());
        QCOMPARE(testing::read_file(m_fixture.store().database_path()), working);
    }

    void damaged_copy_is_removed_and_old_ones_stay() {
        add_songs(3);
        // From 1 November on there are 62 backups, far more than would be kept, so any thinning
        // after the failure would show.
        place_daily_backups(QDate(2026, 11, 1));
        const QStringList before = everything_in(backup_folder());

        // The last argument is called with the path of the copy and ruins it before it is checked.
        const Result result =
            make_backup(m_fixture.store(), backup_folder(), at(u"2027-01-02T19:30"_s), damage);

        QVERIFY(!result.ok);
        QCOMPARE(result.message,
                 u"Automatische Sicherung fehlgeschlagen: Die Kopie war beschädigt und wurde "
                 u"gelöscht."_s);
        QVERIFY(result.removed.isEmpty());
        // Neither the damaged copy nor an unfinished one may be left, and no older backup may be
        // missing.
        QCOMPARE(everything_in(backup_folder()), before);
    }

    void failures_leave_nothing_behind_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::addRow("folder is a file")
            << u"file"_s
            << u"Automatische Sicherung fehlgeschlagen: Ein Teil des Pfades ist eine Datei, kein "
               u"Ordner."_s;
        QTest::addRow("full disk")
            << u"full"_s << u"Automatische Sicherung fehlgeschlagen: Der Datenträger ist voll."_s;
        QTest::addRow("read-only disk")
            << u"read-only"_s
            << u"Automatische Sicherung fehlgeschlagen: Der Datenträger ist schreibgeschützt."_s;
    }
    void failures_leave_nothing_behind() {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // Larger than the small disk.
        add_songs(12, 2000);
        // Lives until the end of the test, so the disk outlasts both the backup and the checks of
        // its folder.
        std::optional<SmallDisk> disk;
        if (situation == u"file"_s) {
            write_file(backup_folder(), "eigene Datei");
        } else {
            disk.emplace(backup_folder(), situation == u"full"_s ? SmallDisk::Kind::Full
                                                                 : SmallDisk::Kind::ReadOnly);
            // Where mounting is not possible, only the two disk rows are skipped. The row with the
            // plain file still runs.
            if (!disk->mounted()) {
                QSKIP("no small disk of its own can be mounted here");
            }
        }
        const QByteArray working = testing::read_file(m_fixture.store().database_path());

        const Result result =
            make_backup(m_fixture.store(), backup_folder(), at(u"2027-01-02T19:30"_s));

        QVERIFY(!result.ok);
        QCOMPARE(result.message, message);
        // On a disk the folder must be empty, without even a partial copy. In the other case the
        // plain file must still have its own content.
        if (disk) {
            QCOMPARE(everything_in(backup_folder()), QStringList());
        } else {
            QCOMPARE(testing::read_file(backup_folder()), QByteArray("eigene Datei"));
        }
        QCOMPARE(testing::read_file(m_fixture.store().database_path()), working);
    }
};

// The core needs no windows, so a QCoreApplication is enough. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestAutoBackup)
#include "test_auto_backup.moc"
