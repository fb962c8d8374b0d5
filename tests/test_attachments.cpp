// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Checks how the store keeps attachments of a song, which come in two kinds: embedded ones, whose
// bytes lie in the database, and linked ones, of which it holds a path to a file on disk. Each
// test or data row starts from a fresh store with one song, whose id init leaves in m_song, and
// works on real files in the fixture's folder. The change stamps are not read through the store
// but through a second connection to the same database file. Times made by the helper here all
// fall on one fixed day, so only the clock time orders them.
LocalDateTime at(int hour, int minute, int second) {
    return {QDate(2026, 7, 9), QTime(hour, minute, second)};
}

// Replaces what the file held before, since opening with WriteOnly truncates it. A failed check is
// recorded but leaves only this helper, not the test that called it.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

private:
    // Stamps of this form start with the year and run down to the second, so comparing them as
    // text also compares them in time.
    inline static const QString OLD_STAMP = u"2000-01-01T00:00:00Z"_s;

    // Sets every attachment back to the old stamp, past the store's own methods. A later change
    // then shows at once, without waiting for the clock to move on.
    void age_stamps() {
        sqlite::Connection connection =
            sqlite::Connection::open(m_fixture.folder().database_path());
        connection.prepare("UPDATE attachments SET updated_at = ?").bind(1, OLD_STAMP).run();
    }
    // Gives an empty string when there is no attachment with this id.
    QString stamp_of(qint64 id) {
        sqlite::Connection connection =
            sqlite::Connection::open(m_fixture.folder().database_path());
        sqlite::Statement statement =
            connection.prepare("SELECT updated_at FROM attachments WHERE id = ?");
        statement.bind(1, id);
        return statement.step() ? statement.text("updated_at") : QString();
    }

    testing::StoreFixture m_fixture;
    // The id of the song added by init, new for each test.
    qint64 m_song = 0;

private Q_SLOTS:
    void init() {
        m_fixture.open();
        m_song = m_fixture.store().add_song({.title = u"Bergfex"_s,
                                             .status = u"Lerne ich"_s,
                                             .current_bpm = 90,
                                             .target_bpm = 150,
                                             .notes = {}});
    }

    // Qt Test calls this after a failed test as well, so the next one does not meet an open store.
    void cleanup() { m_fixture.close(); }

    void embedded_attachment_keeps_its_bytes() {
        const qint64 id = m_fixture.store().add_attachment({.song_id = m_song,
                                                            .filename = u"griffschrift.png"_s,
                                                            .content = QByteArray("abc"),
                                                            .caption = u"Seite 1"_s,
                                                            .added_at = at(19, 30, 5)});
        const QList<Attachment> listed = m_fixture.store().list_attachments(m_song);
        QCOMPARE(listed.size(), 1);
        const Attachment& attachment = listed.first();
        QCOMPARE(attachment.id, id);
        QCOMPARE(attachment.filename, u"griffschrift.png"_s);
        QCOMPARE(attachment.caption, u"Seite 1"_s);
        QCOMPARE(attachment.added_at, at(19, 30, 5));
        QCOMPARE(attachment.byte_size, 3);
        QVERIFY(attachment.source_path.isEmpty());
        QVERIFY(!attachment.is_linked());
        // An embedded attachment depends on no file and so counts as available, although its
        // source path is empty.
        QVERIFY(attachment.is_available());
        QCOMPARE(attachment.uid.size(), 36);
        QCOMPARE(m_fixture.store().attachment_content(id), QByteArray("abc"));
        // The list of linked attachments must leave out embedded ones, while the song's count
        // below includes them.
        QVERIFY(m_fixture.store().linked_attachments().isEmpty());
        QCOMPARE(m_fixture.store().song(m_song)->attachment_count, 1);
    }

    // Follows one link through its life: created by way of an alias, the file lost, back again,
    // lost once more and finally linked to a new place.
    void linked_attachment_follows_the_file_on_disk() {
        const QString real = m_fixture.folder().file(u"aufnahme.mp3"_s);
        write_file(real, QByteArray(1000, 'x'));
        // Linked through a relative symbolic link: the store keeps the real absolute path.
        const QString alias = m_fixture.folder().file(u"alias.mp3"_s);
        QVERIFY(QFile::link(u"aufnahme.mp3"_s, alias));

        const qint64 id = m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = alias, .caption = u"Probe"_s});
        std::optional<Attachment> linked = m_fixture.store().attachment(id);
        QVERIFY(linked);
        // Compared with the canonical path because the temporary folder may itself lie behind a
        // symbolic link, in which case the plain path would differ.
        QCOMPARE(linked->source_path, QFileInfo(real).canonicalFilePath());
        QCOMPARE(linked->filename, u"aufnahme.mp3"_s);
        QCOMPARE(linked->byte_size, 1000);
        QVERIFY(linked->is_linked());
        // A linked file is not copied into the database, so there are no stored bytes to return,
        // even while the file exists.
        QVERIFY(!m_fixture.store().attachment_content(id));
        QCOMPARE(m_fixture.store().linked_attachments().size(), 1);

        // The file vanishes: the row stays, reported as missing.
        QVERIFY(QFile::remove(real));
        // Read again because byte_size is a value taken when the attachment is fetched; with the
        // file gone it is 0 and no longer 1000.
        linked = m_fixture.store().attachment(id);
        QCOMPARE(linked->byte_size, 0);
        QVERIFY(!linked->is_available());
        write_file(real, "y");
        // The same object as before, not fetched again, now reports the file as present:
        // is_available looks at the disk at each call.
        QVERIFY(linked->is_available());
        QVERIFY(QFile::remove(real));

        // Relinked to where the file went: new name and size, caption kept.
        const QString moved = m_fixture.folder().file(u"umbenannt.mp3"_s);
        // 20 bytes instead of 1000, so that a size left over from the old file would be noticed.
        write_file(moved, QByteArray(20, 'z'));
        m_fixture.store().relink_attachment(id, moved);
        linked = m_fixture.store().attachment(id);
        QCOMPARE(linked->filename, u"umbenannt.mp3"_s);
        QCOMPARE(linked->source_path, QFileInfo(moved).canonicalFilePath());
        QCOMPARE(linked->byte_size, 20);
        QCOMPARE(linked->caption, u"Probe"_s);
        QVERIFY(linked->is_available());
    }

    // Relinking applies to linked attachments only. For an embedded one, and for an id that does
    // not exist, the call returns quietly without an exception and leaves the stored name and
    // bytes as they were.
    void relinking_an_embedded_attachment_changes_nothing() {
        const qint64 id = m_fixture.store().add_attachment(
            {.song_id = m_song, .filename = u"a.pdf"_s, .content = QByteArray("%PDF")});
        const QString other = m_fixture.folder().file(u"b.pdf"_s);
        write_file(other, "x");
        m_fixture.store().relink_attachment(id, other);
        m_fixture.store().relink_attachment(id + 100, other);
        const Attachment attachment = *m_fixture.store().attachment(id);
        QCOMPARE(attachment.filename, u"a.pdf"_s);
        QVERIFY(!attachment.is_linked());
        QCOMPARE(m_fixture.store().attachment_content(id), QByteArray("%PDF"));
        QVERIFY(!m_fixture.store().attachment(id + 100));
        QVERIFY(!m_fixture.store().attachment_content(id + 100));
    }

    void refusals_touch_nothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("empty content") << u"empty"_s;
        QTest::addRow("missing file") << u"missing"_s;
        QTest::addRow("folder") << u"folder"_s;
#ifdef Q_OS_UNIX
        QTest::addRow("pipe") << u"pipe"_s;
#endif
        QTest::addRow("dangling link") << u"dangling"_s;
        QTest::addRow("relink to missing file") << u"relink"_s;
    }
    // Each row names a kind of bad input. The slot prepares it, expects InvalidArgument with the
    // exact German message, and then compares the song's attachments with the list taken before
    // the attempt.
    void refusals_touch_nothing() {
        QFETCH(QString, kind);
        // A path at which nothing is ever created. It serves the missing file, the relink and the
        // target of the dangling link.
        const QString missing = m_fixture.folder().file(u"weg.pdf"_s);
        QString path = missing;
        if (kind == u"folder"_s) {
            path = m_fixture.folder().path();
#ifdef Q_OS_UNIX
        } else if (kind == u"pipe"_s) {
            // A named pipe exists on disk but is no regular file, so a mere check for existence
            // would let it through.
            path = m_fixture.folder().file(u"pipe"_s);
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        } else if (kind == u"dangling"_s) {
            path = m_fixture.folder().file(u"dangling.pdf"_s);
            QVERIFY(QFile::link(missing, path));
        }
        const QString original = m_fixture.folder().file(u"da.pdf"_s);
        write_file(original, "x");
        // Only the relink row needs an attachment that is already linked to a good file. In the
        // others 0 means that there is none.
        const qint64 linked =
            kind == u"relink"_s
                ? m_fixture.store().link_attachment({.song_id = m_song, .source_path = original})
                : 0;
        // Taken after the preparation, so the relink row starts with one attachment and the others
        // with none.
        const QList<Attachment> before = m_fixture.store().list_attachments(m_song);

        try {
            if (kind == u"empty"_s) {
                m_fixture.store().add_attachment({.song_id = m_song, .filename = u"leer.png"_s});
            } else if (kind == u"relink"_s) {
                m_fixture.store().relink_attachment(linked, path);
            } else {
                m_fixture.store().link_attachment({.song_id = m_song, .source_path = path});
            }
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            QFAIL("the store accepted the attachment");
        } catch (const InvalidArgument& refusal) {
            // The message quotes the path as it was passed in. For the dangling link that is the
            // link itself, not the target it points to.
            QCOMPARE(refusal.message(), kind == u"empty"_s ? u"Der Anhang ist leer."_s
                                                           : u"Die Datei gibt es nicht: "_s + path);
        }
        const QList<Attachment> after = m_fixture.store().list_attachments(m_song);
        QCOMPARE(after.size(), before.size());
        if (linked) {
            // The failed relink must leave the old path in place, which the number of rows alone
            // would not show.
            QCOMPARE(after.first().source_path, before.first().source_path);
        }
    }

    void unknown_song_is_refused_by_the_engine() {
        // The store holds a single song, so the next id is unknown. Name and content are fine, and
        // the refusal is a DatabaseError rather than the InvalidArgument used for bad files.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m_fixture.store().add_attachment(
                                     {.song_id = m_song + 1, .filename = u"x"_s, .content = "x"}));
        QCOMPARE(m_fixture.store().linked_attachments().size(), 0);
    }

    void listing_is_ordered_by_time_then_id() {
        const auto add = [&](const char* name, const LocalDateTime& when) {
            return m_fixture.store().add_attachment({.song_id = m_song,
                                                     .filename = QString::fromLatin1(name),
                                                     .content = "x",
                                                     .added_at = when});
        };
        // The latest time is added first, so the order of insertion would give a wrong result. The
        // other two share one time, and there the smaller id decides.
        const qint64 late = add("late", at(20, 0, 0));
        const qint64 first = add("first", at(19, 0, 0));
        const qint64 second = add("second", at(19, 0, 0));
        const qint64 other_song = m_fixture.store().add_song({.title = u"Zither"_s,
                                                              .status = {},
                                                              .current_bpm = 90,
                                                              .target_bpm = 150,
                                                              .notes = {}});
        // Belongs to another song and must not turn up in the list read below.
        m_fixture.store().add_attachment(
            {.song_id = other_song, .filename = u"z"_s, .content = "x"});

        QList<qint64> ids;
        for (const Attachment& attachment : m_fixture.store().list_attachments(m_song)) {
            ids.append(attachment.id);
        }
        QCOMPARE(ids, (QList<qint64>{first, second, late}));
    }

    void caption_and_deletion() {
        const QString kept = m_fixture.folder().file(u"video.mp4"_s);
        write_file(kept, "video");
        const qint64 linked =
            m_fixture.store().link_attachment({.song_id = m_song, .source_path = kept});
        const qint64 embedded = m_fixture.store().add_attachment(
            {.song_id = m_song, .filename = u"bild.jpg"_s, .content = "jpg"});

        // Both stamps are made old first, so the next checks can tell which of the two rows a
        // change has touched.
        age_stamps();
        m_fixture.store().update_attachment_caption(embedded, u"  Takt 1–8  "_s);
        // The spaces around the caption are kept: the store does not trim it.
        QCOMPARE(m_fixture.store().attachment(embedded)->caption, u"  Takt 1–8  "_s);
        QCOMPARE(stamp_of(linked), OLD_STAMP);
        QVERIFY(stamp_of(embedded) > OLD_STAMP);
        // Relinking to the same file still counts as a change and renews the stamp.
        m_fixture.store().relink_attachment(linked, kept);
        QVERIFY(stamp_of(linked) > OLD_STAMP);
        m_fixture.store().update_attachment_caption(embedded, QString());
        QCOMPARE(m_fixture.store().attachment(embedded)->caption, QString());

        m_fixture.store().delete_attachment(linked);
        m_fixture.store().delete_attachment(embedded);
        // Deleting an id that does not exist is accepted without an exception.
        m_fixture.store().delete_attachment(embedded + 100);
        QVERIFY(m_fixture.store().list_attachments(m_song).isEmpty());
        QVERIFY(!m_fixture.store().attachment_content(embedded));
        // Deleting a linked attachment removes its row only; the user's file stays on disk.
        QVERIFY(QFileInfo(kept).isFile());
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "test_attachments.moc"
