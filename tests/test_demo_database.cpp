// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/local_datetime.h"
#include "core/repository.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the demo filler in `folder` and gives back its exit status (-1: it did not end normally).
int run_filler(const QString& folder, const QStringList& arguments) {
    QProcess process;
    // A relative file name resolves against this folder, so whatever the filler creates from one
    // shows up where the test looks.
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(FILL_DEMO_DATABASE_EXECUTABLE), arguments);
    // The wait also fails when the program could not be started, so that case ends in -1 as well.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return -1;
    }
    // The exit code means something only after a normal exit; a crash must not pass for a status.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestDemoDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void options_are_no_file_names_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Help ends with 0, an unknown option with 1, and any number of file names other than the
        // one needed with 2.
        QTest::addRow("help") << QStringList{u"--help"_s} << 0;
        QTest::addRow("unknown option") << QStringList{u"--farbe"_s, u"demo.db"_s} << 1;
        QTest::addRow("nothing") << QStringList{} << 2;
        QTest::addRow("two files") << QStringList{u"a.db"_s, u"b.db"_s} << 2;
    }

    void options_are_no_file_names() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        const testing::TemporaryFolder folder;
        QCOMPARE(run_filler(folder.path(), arguments), status);
        // An option taken for a file name would leave a file behind, and so would `demo.db` after
        // the unknown option.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void diary_lies_in_the_past() {
        const testing::TemporaryFolder folder;
        const QString path = folder.file(u"demo.db"_s);
        const LocalDateTime before = LocalDateTime::now().to_minute();
        QCOMPARE(run_filler(folder.path(), {path}), 0);

        const QList<PracticeSession> sessions = SongRepository(path).list_practice_sessions();
        QVERIFY(!sessions.isEmpty());
        // Taken after the filler has ended, so an entry stamped during the run still counts as
        // past.
        const LocalDateTime after = LocalDateTime::now();
        for (const PracticeSession& session : sessions) {
            QVERIFY2(session.practiced_at <= after,
                     qPrintable(session.practiced_at.to_iso_minutes()));
        }
        // The newest entry is recent, so the diary's current week has something to show.
        QVERIFY(sessions.first().practiced_at.date.daysTo(before.date) < 14);
    }
};

QTEST_GUILESS_MAIN(TestDemoDatabase)
#include "test_demo_database.moc"
