// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/auto_backup.h"
#include "core/local_datetime.h"
#include "core/repository.h"
#include "test_support.h"

#include <QTest>
#include <sys/stat.h>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

// A collection holds a person's diary: the file and every copy of it are for its owner only,
// whatever the umask lets through.
class TestFileModes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        // A mask of 022 would let a plain 0666 create come out as 0644, so a result of 0600 cannot
        // be owed to a strict umask on the machine. umask returns the mask it replaces, which
        // cleanupTestCase puts back.
        m_umask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_umask); }

    void owner_only_data() {
        QTest::addColumn<QString>("file");
        QTest::addRow("new database") << u"database"_s;
        QTest::addRow("backup") << u"backup"_s;
        QTest::addRow("automatic backup") << u"automatic backup"_s;
    }

    void owner_only() {
        QFETCH(QString, file);
        testing::TemporaryFolder folder;
        QVERIFY(QDir().mkpath(QFileInfo(folder.database_path()).absolutePath()));
        SongRepository store(folder.database_path());
        store.add_song({.title = u"Zillertaler"_s});

        // The "new database" row matches neither branch below and keeps this path; the other two
        // rows replace it with the copy they have just made.
        QString path = folder.database_path();
        if (file == u"backup"_s) {
            path = store.backup_to(folder.file(u"Sicherung.db"_s));
        } else if (file == u"automatic backup"_s) {
            const auto made = auto_backup::make_backup(
                store, folder.file(u"Sicherungen"_s),
                *LocalDateTime::from_iso(QStringView(u"2027-01-02T19:30")));
            QVERIFY2(made.ok, qPrintable(made.message));
            path = made.path;
        }
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // st_mode also carries the file type: a regular file reads 0100600, and masking with 0777
        // leaves the 0600 to compare.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }

private:
    mode_t m_umask = 022;
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestFileModes)
#include "test_file_modes.moc"
