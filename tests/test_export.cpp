// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export.h"
#include "core/file_error.h"
#include "core/repository.h"
#include "small_disk.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using testing::SmallDisk;
using namespace taktstube::csv;

namespace {

// Pins down the exact bytes of the two CSV exports, the texts that describe a stock or a backup,
// and the wording of write failures. Sessions and songs are built in memory, exported into a
// temporary folder and compared with literals after reading the file back. Data-driven tests take
// their rows from the function of the same name ending in _data, which Qt Test runs first. Tests
// that need a failing target prepare it with full rights, drop the file-system identity just for
// the export, and take it back before they check what is left on disk.
const QByteArray BOM = QByteArrayLiteral("\xEF\xBB\xBF");

using testing::read_file;

// QVERIFY returns from the function it stands in, so a failed open marks the test as failed and
// leaves just this helper. The content is flushed when the QFile goes out of scope and closes.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The stages come in the order melody, bass, both together, memorized, error-free. Missing entries
// are false, so {} leaves all five unset. The piece title is not set here; a session for a part
// needs it added afterwards.
PracticeSession session(QDate date, QTime time, const QString& title, int minutes, int bpm,
                        std::array<bool, 5> stages, const QString& notes) {
    PracticeSession s;
    s.song_title = title;
    s.practiced_at = {date, time};
    s.duration_minutes = minutes;
    s.practiced_bpm = bpm;
    s.melody = stages[0];
    s.bass = stages[1];
    s.melody_and_bass = stages[2];
    s.memorized = stages[3];
    s.error_free = stages[4];
    s.notes = notes;
    return s;
}

// The ids are plain numbers chosen by the caller, so a song can point at a parent in the same list
// or at one that is not there. Status, 90 and 150 reappear in the expected rows as "Lerne
// ich;90;150"; changing them here means changing those literals too.
Song song(qint64 id, std::optional<qint64> parent, const QString& title, const QString& category) {
    Song s;
    s.id = id;
    s.parent_id = parent;
    s.title = title;
    s.category = category;
    s.status = u"Lerne ich"_s;
    s.current_bpm = 90;
    s.target_bpm = 150;
    return s;
}

// Root passes every permission check; dropping the file-system identity makes a read-only
// folder read-only for this process too.
class WithoutSuperuserFileAccess {
public:
    WithoutSuperuserFileAccess() {
#ifdef Q_OS_LINUX
        // For any other user, and on platforms other than Linux, the object does nothing: folder
        // permissions already apply there.
        if (geteuid() == 0) {
            // setfsuid returns the identity in force before, which the destructor puts back.
            // Leaving 0 also takes root's power to override file permissions from this thread,
            // while the effective user id stays as it was.
            m_previous = setfsuid(65534);
            m_active = true;
        }
#endif
    }
    ~WithoutSuperuserFileAccess() {
#ifdef Q_OS_LINUX
        if (m_active) {
            setfsuid(m_previous);
        }
#endif
    }

private:
    int m_previous = 0;
    // Needed beside m_previous because 0 is both its start value and root's own identity, so the
    // number alone cannot tell whether a switch took place.
    bool m_active = false;
};


} // namespace

class TestExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void diary_bytes();
    void empty_diary_is_bom_and_headings();
    void library_bytes();
    void formula_cells_stay_text_data();
    void formula_cells_stay_text();
    void missing_folders_are_created_and_old_file_replaced();
    void unwritable_folder_throws_and_keeps_older_file();
    void blocked_folder_throws();
    void file_names();
    void counted_texts_data();
    void counted_texts();
    void stock_description();
    void backup_description_data();
    void backup_description();
    void write_failures_name_the_file_and_why_data();
    void write_failures_name_the_file_and_why();
};

void TestExport::diary_bytes() {
    QTemporaryDir sandbox;
    const QString target = sandbox.filePath(u"tagebuch.csv"_s);
    // The rows are expected in the order of this list. Its entries bring in a delimiter, quotes,
    // both kinds of line break, a leading equals sign, missing notes and a time with seconds.
    QList<PracticeSession> sessions = {
        session({2026, 7, 9}, {7, 5}, u"Landler; in G"_s, 30, 96, {true, false, false, false, true},
                u"Takt 5\nlangsamer"_s),
        session({2026, 7, 8}, {19, 30, 59}, u"Der \"Alte\" Walzer"_s, 15, 120,
                {false, true, true, true, false}, u"Schluss\r\nmit \"Pfiff\""_s),
        session({2025, 12, 31}, {0, 0}, u"=Ohne Notiz"_s, 1, 0, {}, QString()),
        session({2025, 12, 30}, {8, 0}, u"Trio"_s, 5, 80, {}, QString()),
    };
    // A part is named with its piece: the diary may hold the trios of several pieces.
    sessions.last().piece_title = u"Bauernpolka"_s;
    QCOMPARE(export_diary_csv(sessions, target), target);
    // Line breaks become one blank before quoting is decided: "Takt 5\nlangsamer" ends up without
    // quotes, while "Schluss\r\nmit "Pfiff"" is enclosed because of its inner quotes, which are
    // doubled. Times are cut to the minute, so 19:30:59 reads 19:30.
    QCOMPARE(read_file(target),
             BOM + u"Datum;Uhrzeit;Stück / Teil;Übezeit (Minuten);Tempo (BPM);Melodie;Bass;M+B;"
                   "Auswendig;Fehlerfrei;Notiz\r\n"
                   "09.07.2026;07:05;\"Landler; in G\";30;96;ja;nein;nein;nein;ja;Takt 5 "
                   "langsamer\r\n"
                   "08.07.2026;19:30;\"Der \"\"Alte\"\" Walzer\";15;120;nein;ja;ja;ja;nein;"
                   "\"Schluss mit \"\"Pfiff\"\"\"\r\n"
                   "31.12.2025;00:00;'=Ohne Notiz;1;0;nein;nein;nein;nein;nein;\r\n"
                   "30.12.2025;08:00;Bauernpolka – Trio;5;80;nein;nein;nein;nein;nein;\r\n"_s
                       .toUtf8());
}

// An empty list is no error: the file still gets its byte order mark and a heading row that ends
// with CR LF.
void TestExport::empty_diary_is_bom_and_headings() {
    QTemporaryDir sandbox;
    const QString target = sandbox.filePath(u"leer.csv"_s);
    export_diary_csv({}, target);
    QCOMPARE(read_file(target), BOM + DIARY_HEADERS.join(u';').toUtf8() + "\r\n");
}

void TestExport::library_bytes() {
    QTemporaryDir sandbox;
    const QString target = sandbox.filePath(u"stuecke.csv"_s);
    Song piece = song(1, std::nullopt, u"Sternpolka"_s, u"Polka"_s);
    piece.melody = true;
    piece.error_free = true;
    // Just the date reaches the file, so 19:30 is missing from the expected row. A song without
    // this value has an empty cell there, but its practice count still shows as 0.
    piece.last_practiced_at = LocalDateTime{{2026, 7, 9}, {19, 30}};
    piece.practice_count = 12;
    piece.notes = u"Zeile 1\nZeile 2"_s;
    Song part = song(2, 1, u"A-Teil"_s, u"Polka"_s);
    part.status = u"Kann ich"_s;
    part.current_bpm = 100;
    part.target_bpm = 120;
    part.bass = true;
    part.melody_and_bass = true;
    part.memorized = true;
    // No song in the list has the id 99. The part is exported all the same, with an empty "Gehört
    // zu" cell, whereas A-Teil gets the title of song 1.
    const Song orphan = song(3, 99, u"Teil; fremd"_s, u"Walzer"_s);
    // NO_CATEGORY must come out as an empty cell, not as a category name.
    const Song loose = song(4, std::nullopt, u"Ohne Schublade"_s, NO_CATEGORY);

    export_library_csv({piece, part, orphan, loose}, target);
    QCOMPARE(read_file(target),
             BOM + u"Stück / Teil;Gehört zu;Kategorie;Stand;Derzeitiges Tempo;Zieltempo;Melodie;"
                   "Bass;M+B;Auswendig;Fehlerfrei;Zuletzt geübt;Übeeinheiten;Notizen\r\n"
                   "Sternpolka;;Polka;Lerne ich;90;150;ja;nein;nein;nein;ja;09.07.2026;12;"
                   "Zeile 1 Zeile 2\r\n"
                   "A-Teil;Sternpolka;Polka;Kann ich;100;120;nein;ja;ja;ja;nein;;0;\r\n"
                   "\"Teil; fremd\";;Walzer;Lerne ich;90;150;nein;nein;nein;nein;nein;;0;\r\n"
                   "Ohne Schublade;;;Lerne ich;90;150;nein;nein;nein;nein;nein;;0;\r\n"_s.toUtf8());
}

// Each row pairs a raw text with the finished cell. The apostrophe goes in front first, then the
// cell is quoted if its content calls for it: "=A;B" becomes '=A;B and is then enclosed because of
// the semicolon.
void TestExport::formula_cells_stay_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");

    QTest::addRow("equals") << u"=HYPERLINK(\"http://x\")"_s
                            << u"\"'=HYPERLINK(\"\"http://x\"\")\""_s;
    QTest::addRow("plus") << u"+49 170"_s << u"'+49 170"_s;
    QTest::addRow("minus") << u"-2+3"_s << u"'-2+3"_s;
    QTest::addRow("at") << u"@SUMME(A1)"_s << u"'@SUMME(A1)"_s;
    QTest::addRow("tab") << u"\tLandler"_s << u"'\tLandler"_s;
    // A lone carriage return stays in the cell and forces quotes, unlike the line breaks in
    // diary_bytes, which turn into a blank. The tab in the row before needs the apostrophe but no
    // quotes.
    QTest::addRow("carriage return") << u"\rLandler"_s << u"\"'\rLandler\""_s;
    QTest::addRow("with the delimiter") << u"=A;B"_s << u"\"'=A;B\""_s;
    // The last two rows must pass unchanged: an equals sign counts just at the start, and a text
    // that already begins with an apostrophe gets no second one.
    QTest::addRow("equals inside") << u"Polka = schnell"_s << u"Polka = schnell"_s;
    QTest::addRow("apostrophe first") << u"'s Dirndl"_s << u"'s Dirndl"_s;
}

// Every text column of both exports: title, the piece a part belongs to, category, status, notes.
void TestExport::formula_cells_stay_text() {
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QTemporaryDir sandbox;
    const QString library = sandbox.filePath(u"stuecke.csv"_s);
    Song piece = song(1, std::nullopt, text, text);
    piece.status = text;
    piece.notes = text;
    // The second song is a part of the first, which carries the tested text into the "Gehört zu"
    // column of another row.
    export_library_csv({piece, song(2, 1, u"Teil"_s, u"Polka"_s)}, library);
    // arg replaces each %1 with the same cell, so one expected value covers all text columns of
    // both rows.
    QCOMPARE(read_file(library),
             BOM + LIBRARY_HEADERS.join(u';').toUtf8() + "\r\n" +
                 u"%1;;%1;%1;90;150;nein;nein;nein;nein;nein;;0;%1\r\n"
                 u"Teil;%1;Polka;Lerne ich;90;150;nein;nein;nein;nein;nein;;0;\r\n"_s.arg(cell)
                     .toUtf8());

    const QString diary = sandbox.filePath(u"tagebuch.csv"_s);
    export_diary_csv({session({2026, 7, 9}, {7, 5}, text, 30, 96, {}, text)}, diary);
    QCOMPARE(read_file(diary),
             BOM + DIARY_HEADERS.join(u';').toUtf8() + "\r\n" +
                 u"09.07.2026;07:05;%1;30;96;nein;nein;nein;nein;nein;%1\r\n"_s.arg(cell).toUtf8());
}

void TestExport::missing_folders_are_created_and_old_file_replaced() {
    QTemporaryDir sandbox;
    const QString target = sandbox.filePath(u"neu/tiefer/tagebuch.csv"_s);
    // Neither neu nor tiefer exists yet, so the export has to create both levels. This first file
    // also holds one row more than the next, so remains of it would show up in the comparison.
    export_diary_csv({session({2026, 7, 9}, {19, 30}, u"Polka"_s, 10, 90, {}, QString())}, target);
    export_diary_csv({}, target);
    QCOMPARE(read_file(target), BOM + DIARY_HEADERS.join(u';').toUtf8() + "\r\n");
    // The folder listing shows that replacing the file leaves no second visible file beside it.
    QCOMPARE(QDir(sandbox.filePath(u"neu/tiefer"_s)).entryList(QDir::Files), {u"tagebuch.csv"_s});
}

void TestExport::unwritable_folder_throws_and_keeps_older_file() {
    QTemporaryDir sandbox;
    const QString folder = sandbox.filePath(u"alt"_s);
    const QString target = folder + u"/stuecke.csv"_s;
    QVERIFY(QDir().mkpath(folder));
    // The older file has to be written while the folder still allows it.
    write_file(target, "ältere Fassung");
    // QTemporaryDir opens its folder to the owner alone. Without read and execute rights for
    // others, the changed identity could not even reach the inner folder, and the test would fail
    // at the wrong place.
    QFile::setPermissions(sandbox.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
    // Without write permission no entry can be added, renamed or removed in the folder, while its
    // content stays readable.
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Stays empty if nothing is thrown, and then the startsWith check below fails.
    QString message;
    {
        const WithoutSuperuserFileAccess guard;
        try {
            export_library_csv({song(1, std::nullopt, u"Polka"_s, u"Polka"_s)}, target);
        } catch (const FileError& error) {
            message = error.message();
        }
    }
    // The folder must be writable again before the QTemporaryDir is destroyed, or its content
    // could not be deleted.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(message.startsWith(u"Die Datei „%1“ ließ sich nicht schreiben: "_s.arg(target)),
             qPrintable(message));
    QCOMPARE(read_file(target), QByteArray("ältere Fassung"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), {u"stuecke.csv"_s});
}

// A plain file stands where the path needs a folder, so the missing folders cannot be created. The
// file in the way must keep its content.
void TestExport::blocked_folder_throws() {
    QTemporaryDir sandbox;
    write_file(sandbox.filePath(u"datei"_s), "kein Ordner");
    QVERIFY_THROWS_EXCEPTION(FileError,
                             export_diary_csv({}, sandbox.filePath(u"datei/unter/x.csv"_s)));
    QCOMPARE(read_file(sandbox.filePath(u"datei"_s)), QByteArray("kein Ordner"));
}

void TestExport::file_names() {
    const QDate day(2026, 7, 9);
    QCOMPARE(backup_filename(day), u"taktstube-sicherung-2026-07-09.db"_s);
    QCOMPARE(diary_filename(day), u"taktstube-tagebuch-2026-07-09.csv"_s);
    QCOMPARE(library_filename(day), u"taktstube-stuecke-2026-07-09.csv"_s);
    QCOMPARE(restore_copy_filename(LocalDateTime{day, {19, 30, 5}}),
             u"taktstube-vor-dem-einlesen-2026-07-09-193005.db"_s);
    // Single digits are padded to two places, 7:04:09 giving 070409, so the names sort by time.
    QCOMPARE(restore_copy_filename(LocalDateTime{{2026, 1, 2}, {7, 4, 9}}),
             u"taktstube-vor-dem-einlesen-2026-01-02-070409.db"_s);
    QVERIFY(backup_filename().contains(QDate::currentDate().toString(Qt::ISODate)));
}

void TestExport::counted_texts_data() {
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("text");

    // Parts are named just when there are some, while pieces are named even at zero. The singular
    // belongs to exactly 1; 0 takes the plural.
    QTest::addRow("one piece") << 1 << 0 << u"1 Stück"_s;
    QTest::addRow("no pieces, one part") << 0 << 1 << u"0 Stücke und 1 Teil"_s;
    QTest::addRow("no pieces") << 0 << 0 << u"0 Stücke"_s;
    QTest::addRow("many") << 12 << 3 << u"12 Stücke und 3 Teile"_s;
}

void TestExport::counted_texts() {
    QFETCH(int, songs);
    QFETCH(int, parts);
    QFETCH(QString, text);
    QCOMPARE(_songs_and_parts(songs, parts), text);
    QCOMPARE(_yes_no(true), u"ja"_s);
    QCOMPARE(_yes_no(false), u"nein"_s);
}

void TestExport::stock_description() {
    PracticeTotals totals;
    totals.song_count = 12;
    totals.part_count = 3;
    totals.session_count = 1;
    QCOMPARE(describe_stock(totals), u"12 Stücke und 3 Teile mit 1 Übeeinheit"_s);
    // Starting again from a default object shows the difference between the counts: zero parts
    // vanish from the text, zero sessions are still stated.
    totals = {};
    totals.song_count = 1;
    QCOMPARE(describe_stock(totals), u"1 Stück mit 0 Übeeinheiten"_s);
}

void TestExport::backup_description_data() {
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<QList<int>>("counts"); // songs, parts, sessions, attachments, linked
    QTest::addColumn<QDate>("last_practice");
    QTest::addColumn<QString>("text");

    QTest::addRow("full") << true << QList<int>{12, 3, 40, 5, 2} << QDate(2026, 7, 9)
                          << u"„sicherung.db“\nStand der Datei: 09.07.2026 19:30\n\n12 Stücke und "
                             "3 Teile\n40 Übeeinheiten, zuletzt am 09.07.2026\n5 Anhänge, davon 2 "
                             "nur verknüpft"_s;
    // Three pieces of text drop out here: the file's date because no file exists, the last
    // practice because the date is invalid, and the attachment line because its count is 0.
    QTest::addRow("unreadable time, nothing attached")
        << false << QList<int>{1, 0, 0, 0, 0} << QDate()
        << u"„sicherung.db“\n\n1 Stück\n0 "
           "Übeeinheiten"_s;
    QTest::addRow("one embedded attachment")
        << true << QList<int>{0, 1, 1, 1, 0} << QDate(2025, 1, 2)
        << u"„sicherung.db“\nStand der Datei: 09.07.2026 19:30\n\n0 Stücke und 1 Teil\n1 "
           "Übeeinheit, zuletzt am 02.01.2025\n1 Anhang"_s;
}

void TestExport::backup_description() {
    QFETCH(bool, file_exists);
    QFETCH(QList<int>, counts);
    QFETCH(QDate, last_practice);
    QFETCH(QString, text);

    QTemporaryDir sandbox;
    const QString path = sandbox.filePath(u"sicherung.db"_s);
    if (file_exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file has to be open for its time to be set. The 40 seconds must not show: the text
        // reads 19:30.
        QVERIFY(file.setFileTime(QDateTime(QDate(2026, 7, 9), QTime(19, 30, 40)),
                                 QFileDevice::FileModificationTime));
    }
    BackupInfo info;
    info.path = path;
    info.song_count = counts[0];
    info.part_count = counts[1];
    info.session_count = counts[2];
    info.attachment_count = counts[3];
    info.linked_count = counts[4];
    // An invalid date leaves the field unset. The 18:00 is there to show that the description
    // names the day alone.
    if (last_practice.isValid()) {
        info.last_practiced_at = LocalDateTime{last_practice, {18, 0}};
    }
    QCOMPARE(describe_backup(info), text);
}

// The situation selects the set-up in the test, and each target is relative to the sandbox. Names
// other than the first three lead to the branch that mounts a small disk on the target's folder.
void TestExport::write_failures_name_the_file_and_why_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::addRow("target is a folder")
        << u"folder"_s << u"ordner.csv"_s << u"Das ist ein Ordner."_s;
    QTest::addRow("folder cannot be made") << u"blocked"_s << u"datei/unter/tagebuch.csv"_s
                                           << u"Ein Teil des Pfades ist eine Datei, kein Ordner."_s;
    QTest::addRow("folder without permission")
        << u"no permission"_s << u"gesperrt/tagebuch.csv"_s << u"Keine Berechtigung."_s;
    QTest::addRow("full disk") << u"full"_s << u"klein/tagebuch.csv"_s
                               << u"Der Datenträger ist voll."_s;
    QTest::addRow("read-only disk")
        << u"read-only"_s << u"klein/tagebuch.csv"_s << u"Der Datenträger ist schreibgeschützt."_s;
}

void TestExport::write_failures_name_the_file_and_why() {
    QFETCH(QString, situation);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir sandbox;
    const QString path = sandbox.filePath(target);
    const QString folder = QFileInfo(path).absolutePath();
    // Both objects must outlive the branch that fills them: the disk until the final checks, the
    // dropped identity until the export is over.
    std::optional<SmallDisk> disk;
    std::optional<WithoutSuperuserFileAccess> player;
    if (situation == u"folder"_s) {
        // Creates a folder under the very name the export wants to write to.
        QVERIFY(QDir().mkpath(path));
    } else if (situation == u"blocked"_s) {
        write_file(sandbox.filePath(u"datei"_s), "kein Ordner");
    } else if (situation == u"no permission"_s) {
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(sandbox.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther);
        // Comes last in this branch because the folders and their permissions have to be set up
        // with the original identity.
        player.emplace();
    } else {
        disk.emplace(folder,
                     situation == u"full"_s ? SmallDisk::Kind::Full : SmallDisk::Kind::ReadOnly);
        // Mounting depends on what the machine allows, so the test is skipped there instead of
        // failing.
        if (!disk->mounted()) {
            QSKIP("no small disk of its own can be mounted here");
        }
    }
    // Far more than the small disk holds.
    const QList<PracticeSession> sessions(
        500, session({2026, 7, 9}, {19, 30}, u"Polka"_s, 10, 90, {}, QString(100, u'x')));

    QString message;
    try {
        // 500 rows with 100 characters of notes each make more than 50,000 bytes, so a full disk
        // shows while data is being written.
        export_diary_csv(sessions, path);
    } catch (const FileError& error) {
        message = error.message();
    }
    // The original identity returns before the checks and before the sandbox is cleared away.
    player.reset();
    QCOMPARE(message, u"Die Datei „%1“ ließ sich nicht schreiben: %2"_s.arg(path, reason));
    // In the folder case the path exists by design, as the folder made above.
    if (situation != u"folder"_s) {
        QVERIFY(!QFileInfo::exists(path));
    }
    // The blocked case has no folder to list. In the others, hidden entries are included so that a
    // half-written temporary file would be noticed.
    if (situation != u"folder"_s && situation != u"blocked"_s) {
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

// A QCoreApplication is enough, since no widget is created here.
QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
