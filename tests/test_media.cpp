// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_error.h"
#include "core/media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::media;

// Checks the media helpers: how a file name picks a kind, which sizes fit, how sizes and dialog
// filters read, and how a temporary copy is made and removed. Where a test has a table, its _data
// slot fills typed columns and the test fetches one row by column name, so the names and types in
// both must agree. The copy tests work on the real file system and, for the failures, on the
// process-wide TMPDIR variable. MediaKind is declared as a metatype because test columns carry
// their values through QVariant.
Q_DECLARE_METATYPE(taktstube::media::MediaKind)

class TestMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. A
    // _data slot is not run as a test itself.
    void kinds_follow_the_last_suffix_data();
    void kinds_follow_the_last_suffix();
    void limits_are_inclusive_data();
    void limits_are_inclusive();
    void sizes_are_formatted_data();
    void sizes_are_formatted();
    void dialog_filter_lists_media_first();
    void temporary_copy_stays_in_its_own_directory_data();
    void temporary_copy_stays_in_its_own_directory();
    void copies_of_the_same_name_do_not_collide();
    void failed_copy_throws_and_leaves_nothing_data();
    void failed_copy_throws_and_leaves_nothing();
};

void TestMedia::kinds_follow_the_last_suffix_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<MediaKind>("kind");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<bool>("pdf");

    QTest::addRow("upper-case audio") << u"Landler.MP3"_s << MediaKind::AUDIO << true << false;
    QTest::addRow("mixed-case video") << u"kurs.Mkv"_s << MediaKind::VIDEO << true << false;
    QTest::addRow("image") << u"Griffschrift.jpeg"_s << MediaKind::IMAGE << false << false;
    // A PDF has no kind of its own: it is OTHER, and only is_pdf tells it apart.
    QTest::addRow("pdf is other") << u"Noten.PDF"_s << MediaKind::OTHER << false << true;
    // Only "gz" counts here, not "tar.gz".
    QTest::addRow("last suffix only") << u"archiv.tar.gz"_s << MediaKind::OTHER << false << false;
    QTest::addRow("no suffix") << u"Noten"_s << MediaKind::OTHER << false << false;
    // A name that only starts with a dot is a hidden file without a suffix, so this is not audio.
    QTest::addRow("dot first") << u".mp3"_s << MediaKind::OTHER << false << false;
    QTest::addRow("dot last") << u"name."_s << MediaKind::OTHER << false << false;
    QTest::addRow("empty") << QString() << MediaKind::OTHER << false << false;
    // The dot belongs to the folder. Searching the whole path for the last dot would wrongly find
    // "mp3/noten".
    QTest::addRow("dot in folder") << u"lieder.mp3/noten"_s << MediaKind::OTHER << false << false;
    QTest::addRow("hidden file in folder") << u"a.b/.pdf"_s << MediaKind::OTHER << false << false;
    QTest::addRow("windows path") << u"C:\\Noten\\walzer.png"_s << MediaKind::IMAGE << false
                                  << false;
    QTest::addRow("unix path") << u"/home/sepp/Polka.flac"_s << MediaKind::AUDIO << true << false;
}

void TestMedia::kinds_follow_the_last_suffix() {
    QFETCH(QString, name);
    QFETCH(MediaKind, kind);
    QFETCH(bool, playable);
    QFETCH(bool, pdf);
    QCOMPARE(kind_for(name), kind);
    QCOMPARE(is_playable(name), playable);
    QCOMPARE(is_pdf(name), pdf);
}

void TestMedia::limits_are_inclusive_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fits");

    // The limits are checked to the byte: 20 * 1,048,576 = 20,971,520 still fits an image, and one
    // byte more does not. Audio does the same at 40 MB.
    QTest::addRow("image at limit") << u"a.png"_s << qint64(20'971'520) << true;
    QTest::addRow("image above") << u"a.png"_s << qint64(20'971'521) << false;
    QTest::addRow("audio at limit") << u"a.wav"_s << qint64(41'943'040) << true;
    QTest::addRow("audio above") << u"a.wav"_s << qint64(41'943'041) << false;
    QTest::addRow("video below") << u"a.mp4"_s << qint64(50'000'000) << true;
    // One byte above 50 * 1,048,576 = 52,428,800.
    QTest::addRow("video above") << u"a.mp4"_s << qint64(52'428'801) << false;
    QTest::addRow("pdf above") << u"a.pdf"_s << qint64(20'971'521) << false;
}

void TestMedia::limits_are_inclusive() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, fits);
    QCOMPARE(fits_into_database(name, size), fits);
}

void TestMedia::sizes_are_formatted_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");

    // Even an empty file shows 1 KB, the smallest text there is.
    QTest::addRow("nothing") << qint64(0) << u"1 KB"_s;
    // KB are cut to whole numbers: 2047 / 1024 is 1.99 and shows as 1.
    QTest::addRow("below two KB") << qint64(2047) << u"1 KB"_s;
    QTest::addRow("two KB") << qint64(2048) << u"2 KB"_s;
    // Still below one MB, so it stays in KB and is cut to 1023 rather than rounded up to 1024.
    QTest::addRow("just below MB") << qint64(1'048'575) << u"1023 KB"_s;
    QTest::addRow("one MB") << qint64(1'048'576) << u"1,0 MB"_s;
    // MB are rounded to one decimal, and an exact tie goes to the even digit: 1,310,720 /
    // 1,048,576 is 1.25 and becomes 1,2. One byte more is no longer a tie and gives 1,3.
    QTest::addRow("tie to even down") << qint64(1'310'720) << u"1,2 MB"_s;
    QTest::addRow("just past tie") << qint64(1'310'721) << u"1,3 MB"_s;
    // 1.75 is a tie as well, but here the even digit lies above: 1,8.
    QTest::addRow("tie to even up") << qint64(1'835'008) << u"1,8 MB"_s;
    QTest::addRow("tie 2.25") << qint64(2'359'296) << u"2,2 MB"_s;
    QTest::addRow("one and a half") << qint64(1'572'864) << u"1,5 MB"_s;
    // 19.999999 MB rounds to 20,0, so a file just under a limit can read as if it were on it.
    QTest::addRow("rounds into next MB") << qint64(20'971'520 - 1) << u"20,0 MB"_s;
    QTest::addRow("video limit") << size_limit(MediaKind::VIDEO) << u"50,0 MB"_s;
    QTest::addRow("no grouping") << qint64(2000) * MEGABYTE << u"2000,0 MB"_s;
}

void TestMedia::sizes_are_formatted() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(format_size(size), text);
}

void TestMedia::dialog_filter_lists_media_first() {
    QCOMPARE(_suffix_filter(u"Bilder"_s, {u".png"_s, u".jpg"_s}), u"Bilder (*.png *.jpg)"_s);
    // Two semicolons separate the entries. The first one joins the suffixes of PDF, images, audio
    // and video in the order of the single entries after it, so a new suffix has to appear in two
    // places here.
    QCOMPARE(file_dialog_filter(),
             u"Griffschrift, Bilder, Musik und Videos (*.pdf *.png *.jpg *.jpeg *.gif *.bmp *.webp "
             "*.mp3 *.wav *.m4a *.aac *.ogg *.flac *.mp4 *.m4v *.mov *.avi *.mkv *.webm);;"
             "Griffschrift (PDF) (*.pdf);;Bilder (*.png *.jpg "
             "*.jpeg *.gif *.bmp *.webp);;Musik (*.mp3 *.wav *.m4a *.aac *.ogg *.flac);;Videos "
             "(*.mp4 *.m4v *.mov *.avi *.mkv *.webm);;Alle Dateien (*.*)"_s);
}

void TestMedia::temporary_copy_stays_in_its_own_directory_data() {
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("written");

    // The name written is the last part of the given one, with both slash and backslash as
    // separators: "a/b\c.png" leaves "c.png". If nothing usable is left, as with an empty name, a
    // trailing slash or "..", it is "anhang".
    QTest::addRow("plain") << u"Aufnahme.m4a"_s << u"Aufnahme.m4a"_s;
    QTest::addRow("empty") << QString() << u"anhang"_s;
    QTest::addRow("climbing out") << u"../../x.png"_s << u"x.png"_s;
    QTest::addRow("mixed separators") << u"a/b\\c.png"_s << u"c.png"_s;
    QTest::addRow("parent only") << u"noten/.."_s << u"anhang"_s;
    QTest::addRow("trailing separator") << u"noten/"_s << u"anhang"_s;
    QTest::addRow("absolute") << u"/etc/passwd"_s << u"passwd"_s;
}

void TestMedia::temporary_copy_stays_in_its_own_directory() {
    QFETCH(QString, filename);
    QFETCH(QString, written);
    // The length is given because the bytes contain a zero; without it the array would end after
    // "ID3".
    const QByteArray content("ID3\x00\x01 Ton", 9);

    const TemporaryMedia copy(content, filename);
    const QFileInfo directory(copy.directory());
    QVERIFY(directory.fileName().startsWith(u"taktstube-"_s));
    // Something must follow the prefix, as it is what keeps two copies apart.
    QVERIFY(directory.fileName().size() > u"taktstube-"_s.size());
    // For a directory, absolutePath() is its parent, so this checks that it lies directly in the
    // temporary folder.
    QCOMPARE(directory.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Owner may do everything, group and others nothing.
    const auto everyone_else = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(directory.permissions() & everyone_else, QFile::Permissions());
    QVERIFY(
        directory.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(copy.path(), QDir(copy.directory()).filePath(written));
    // Exactly one entry, under the expected name: nothing else is written beside the copy.
    QCOMPARE(QDir(copy.directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{written});
    QVERIFY(copy.exists());
    QFile file(copy.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    // Closed before the cleanup, since Windows does not delete a file that is still open.
    file.close();

    copy.cleanup();
    QVERIFY(!copy.exists());
    QVERIFY(!QFileInfo::exists(copy.directory()));
    // A second cleanup finds nothing to remove and must pass quietly.
    copy.cleanup();
    QVERIFY(!copy.exists());
}

void TestMedia::copies_of_the_same_name_do_not_collide() {
    const TemporaryMedia first("eins", u"Landler.mp3"_s);
    const TemporaryMedia second("zwei", u"Landler.mp3"_s);
    QVERIFY(first.directory() != second.directory());
    // Removing one copy must not touch the other, although both files have the same name.
    first.cleanup();
    QVERIFY(second.exists());
    second.cleanup();
}

void TestMedia::failed_copy_throws_and_leaves_nothing_data() {
    QTest::addColumn<QString>("temporary_folder");
    // A file where the temporary folder should be fails even for the superuser.
    QTest::addRow("folder is a file") << u"blocker"_s;
    // This folder is never created, so no directory can be made inside it.
    QTest::addRow("folder missing") << u"fehlt"_s;
}

void TestMedia::failed_copy_throws_and_leaves_nothing() {
    QFETCH(QString, temporary_folder);
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    QFile blocker(sandbox.filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Listed after the blocker was written, so the later comparison expects that file and nothing
    // more.
    const QStringList before =
        QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // On Unix, QDir::tempPath() follows TMPDIR, which leads the copy into the sandbox.
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", sandbox.filePath(temporary_folder).toLocal8Bit());
    QString message;
    // If nothing is thrown, message stays empty and the check of its beginning fails.
    try {
        TemporaryMedia copy("daten", u"Noten.pdf"_s);
        copy.cleanup();
    } catch (const FileError& error) {
        message = error.message();
    }
    // Set back before the checks: a failing check macro returns at once, and the tests after it
    // would run with the broken folder.
    qputenv("TMPDIR", previous);

    const QString lead = u"Die vorübergehende Kopie von „Noten.pdf“ ließ sich nicht anlegen: "_s;
    QVERIFY2(message.startsWith(lead), qPrintable(message));
    // The sentence must be followed by a reason, whose wording is left open.
    QVERIFY(message.size() > lead.size());
    QCOMPARE(QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Needs no display: this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestMedia)
#include "test_media.moc"
