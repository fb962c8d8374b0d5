// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/temporary_folders.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// The lock a killed program leaves: it names a process that is gone.
void write_stale_lock(const QString& folder) {
    // The lines hold process number, program and host, as QLockFile writes them. A process number
    // means something only on its own host, so this machine's name is used.
    QFile lock(QDir(folder).filePath(temporary_folders::LOCK_NAME));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\ntaktstube\n" + QSysInfo::machineHostName().toUtf8() + "\n");
}

} // namespace

// What a start clears away in the temporary folder, and what it must leave alone.
class TestTemporaryFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only a folder whose lock has gone stale may be removed; the other three kinds must stay.
    void left_over_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::addRow("locked by an ended program") << u"stale"_s << true;
        QTest::addRow("held by a running program") << u"held"_s << false;
        QTest::addRow("without a lock (someone's own folder)") << u"unlocked"_s << false;
        QTest::addRow("a link to a folder with a stale lock") << u"link"_s << false;
    }

    void left_over() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        testing::TemporaryFolder place;
        const QString folder = place.file(temporary_folders::PREFIX + u"abc123"_s);
        const QString elsewhere = place.file(u"anderswo"_s);
        // For the link only the target is created, because QFile::link() fails if its name is
        // already taken.
        QVERIFY(QDir().mkpath(kind == u"link"_s ? elsewhere : folder));
        if (kind == u"link"_s) {
            write_stale_lock(elsewhere);
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (kind == u"stale"_s) {
            write_stale_lock(folder);
        } else if (kind == u"held"_s) {
            // This test is itself the running program that holds the lock.
            QVERIFY(temporary_folders::hold(folder));
        }
        // Puts a file beside the lock; for the link it lands in the target.
        QVERIFY(QFile(QDir(folder).filePath(u"clip-e6b955.svg"_s)).open(QIODevice::WriteOnly));

        // The return value counts removed folders.
        QCOMPARE(temporary_folders::remove_left_over(place.path()), removed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(folder), !removed);
        if (kind == u"link"_s) {
            // The contents behind the link must survive too.
            QVERIFY(QFileInfo::exists(QDir(elsewhere).filePath(u"clip-e6b955.svg"_s)));
        }
        // Lets go of the held lock before `place` is destroyed.
        temporary_folders::release(folder);
    }
};

QTEST_GUILESS_MAIN(TestTemporaryFolders)
#include "test_temporary_folders.moc"
