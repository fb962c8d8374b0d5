// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/identity.h"
#include "app/startup.h"
#include "app/window/main_window.h"
#include "app/common/prompts.h"
#include "app/end_signals.h"
#include "core/repository.h"
#include "core/sqlite.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

// Tests starting and ending the program, partly by running the built executable as a separate
// process and partly by calling its start functions inside the test. Helpers prepare a database of
// a named kind, start the program with a controlled environment and collect its exit status and
// output. The tests then look at what is left on disk: the database itself, the lock file beside
// it and the temporary folders of the program. Tests that need a living program wait until lock
// and folder exist before they send it a signal.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// `as_player`: the administrator may write any file, so a test of what a player may not write
// runs the program as an unprivileged user when the suite runs as the administrator.
// `temporary`: the system's temporary folder as the program sees it, when not the usual one.
QProcessEnvironment program_environment(const QString& temporary = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows of the program open on a machine without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Settings of the program under test stay away from the user's own.
    environment.insert(u"XDG_CONFIG_HOME"_s, QDir::tempPath() + u"/taktstube-test-config"_s);
    // Qt's own diagnostics about the machine (no runtime folder, no sound server) would come
    // before the program's first line.
    environment.insert(u"QT_LOGGING_RULES"_s, u"*=false"_s);
    if (!temporary.isEmpty()) {
        environment.insert(u"TMPDIR"_s, temporary);
    }
    return environment;
}

Run run_program(const QStringList& arguments, bool as_player = false,
                const QString& temporary = {}) {
    QProcess process;
    process.setProcessEnvironment(program_environment(temporary));
    // Changes the user only when the suite runs as root; otherwise the current user is already
    // bound by file permissions. Supplementary groups are dropped too, because one of them could
    // still grant write access.
    if (as_player && ::geteuid() == 0) {
        process.start(u"setpriv"_s, QStringList{u"--reuid=65534"_s, u"--regid=65534"_s,
                                                u"--clear-groups"_s,
                                                QStringLiteral(TAKTSTUBE_EXECUTABLE)} +
                                        arguments);
    } else {
        process.start(QStringLiteral(TAKTSTUBE_EXECUTABLE), arguments);
    }
    // Also false when the program could not be started at all. The default Run returned then has
    // status -1, which no row expects, so the test fails on the status.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return {};
    }
    // The exit code has a meaning only after a normal exit, so an end by a signal is reported as
    // -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

using testing::read_file;

// A database file of the given kind at `path`.
void make_database(const QString& kind, const QString& path) {
    // Plain text, repeated to give the file some length, without the header by which SQLite
    // recognises its files.
    if (kind == u"text"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QByteArray("Dies ist keine Datenbank, sondern ein Brief an die Oma.\n").repeated(100));
        return;
    }
    // These two kinds get a "songs" table that lacks most columns and no other tables. The version
    // number then decides whether the file counts as older (1) or as newer (8) than the 7 this
    // program knows.
    if (kind == u"newer incomplete"_s || kind == u"read-only older"_s) {
        sqlite::Connection connection = sqlite::Connection::open(path);
        connection.execute("CREATE TABLE songs (id INTEGER PRIMARY KEY, title TEXT, extra TEXT)");
        connection.set_user_version(kind == u"read-only older"_s ? 1 : 8);
    } else {
        // The remaining kinds, among them "plain" and "locked", start as a complete database of
        // the current version with one piece. The store is a temporary and is gone before the next
        // line opens the file again.
        SongRepository(path).add_song({.title = u"Zillertaler"_s});
        sqlite::Connection connection = sqlite::Connection::open(path);
        if (kind == u"newer complete"_s) {
            // An added column and a higher version number, while everything the program reads is
            // still there, make a newer file that it can still use.
            connection.execute("ALTER TABLE songs ADD COLUMN extra TEXT");
            connection.set_user_version(8);
        } else if (kind == u"column missing"_s) {
            // The version number stays current, so opening the store raises no objection and the
            // fault shows at the first read that asks for "notes".
            connection.execute("ALTER TABLE songs DROP COLUMN notes");
        }
    }
    // Done last, because the statements above still have to write to the file.
    if (kind == u"read-only older"_s || kind == u"read-only"_s) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// The program's folders in a temporary folder.
QStringList program_folders(const QString& temporary) {
    return QDir(temporary).entryList({u"taktstube-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The program on `database`, running until it is told to end; its temporary folders go to
// `temporary`. Up once it holds the database and has drawn its icons.
void start_program(QProcess& process, const QString& database, const QString& temporary) {
    process.setProcessEnvironment(program_environment(temporary));
    process.start(QStringLiteral(TAKTSTUBE_EXECUTABLE), {u"--database"_s, database});
    // A failing check in here leaves this helper but not the test that called it. Callers
    // therefore ask QTest::currentTestFailed() before they go on.
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(database + u".lock"_s) && !program_folders(temporary).isEmpty(), 30000);
}

// Whether the file is a sound database that still holds the demo piece.
bool intact(const QString& path) {
    sqlite::Connection connection =
        sqlite::Connection::open(path, sqlite::Connection::Mode::ReadOnly);
    // The check answers with the single row "ok" when it finds nothing wrong, and with
    // descriptions of the problems otherwise.
    sqlite::Statement check = connection.prepare("PRAGMA integrity_check");
    if (!check.step() || check.text(0) != u"ok"_s) {
        return false;
    }
    sqlite::Statement titles = connection.prepare("SELECT title FROM songs");
    // The second step has to find no further row, so a duplicated or additional song also counts
    // as damage.
    return titles.step() && titles.text(0) == u"Zillertaler"_s && !titles.step();
}

// Asks SQLite directly instead of going through the project's own wrapper. Names starting with
// "sqlite_" are left out because the engine creates those itself, for example the indexes behind
// UNIQUE constraints.
int count_objects(const QString& path, const char* type) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT count(*) FROM sqlite_master WHERE type = ?1 "
                       "AND name NOT LIKE 'sqlite_%'",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, type, -1, SQLITE_STATIC);
    sqlite3_step(statement);
    const int count = sqlite3_column_int(statement, 0);
    // The statement has to be finalized before the connection is closed; sqlite3_close refuses
    // while a statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void smoke_test_creates_a_current_database_in_a_new_folder() {
        testing::TemporaryFolder folder;
        const QString database = folder.database_path();
        const Run run = run_program({u"--smoke-test"_s, u"--database"_s, database});
        QCOMPARE(run.status, 0);
        QVERIFY(QFile::exists(database));
        QCOMPARE(SongRepository(database).schema_version(), SCHEMA_VERSION);
        // The counts are those of the whole schema, so a table, index or trigger added to it has
        // to be added here as well.
        QCOMPARE(count_objects(database, "table"), 3);
        QCOMPARE(count_objects(database, "index"), 7);
        QCOMPARE(count_objects(database, "trigger"), 3);
    }

    // The program as an automated start check runs it: exit status and first line of output.
    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("database"); // kind of file {db} stands for
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("first_line"); // of stdout for status 0, else of stderr

        const QString usage = u"Aufruf: taktstube [--database PFAD]"_s;
        // Ends with a colon because the reason follows on the next line, which these rows do not
        // compare.
        const QString unusable = u"Die Datenbank „{db}“ lässt sich nicht öffnen:"_s;
        QTest::addRow("help") << QStringList{u"--help"_s} << QString() << 0 << usage;
        QTest::addRow("unknown option") << QStringList{u"--lautstaerke"_s} << QString() << 2
                                        << u"Unbekannte Option: --lautstaerke"_s;
        // Qt's own command line parser offers this option, but the program is expected to refuse
        // it like any other unknown one.
        QTest::addRow("Qt's own help for Qt options")
            << QStringList{u"--help-all"_s} << QString() << 2 << u"Unbekannte Option: --help-all"_s;
        QTest::addRow("missing path") << QStringList{u"--database"_s} << QString() << 2
                                      << u"Nach --database fehlt der Pfad der Datenbank."_s;
        QTest::addRow("value for a switch") << QStringList{u"--version=2"_s} << QString() << 2
                                            << u"Die Option --version nimmt keinen Wert."_s;
        // An equals sign with nothing after it is treated like a missing path, with the same
        // message and status 2.
        QTest::addRow("empty path") << QStringList{u"--smoke-test"_s, u"--database="_s} << QString()
                                    << 2 << u"Nach --database fehlt der Pfad der Datenbank."_s;
        QTest::addRow("stray argument")
            << QStringList{u"datei.db"_s} << QString() << 2 << u"Unbekanntes Argument: datei.db"_s;
        // The expected first line is empty: a successful smoke test prints nothing there.
        QTest::addRow("new database")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"new"_s << 0 << QString();
        QTest::addRow("newer database this version can read")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"newer complete"_s << 0
            << QString();
        QTest::addRow("folder") << QStringList{u"--smoke-test"_s, u"--database={db}"_s}
                                << u"folder"_s << 1 << unusable;
        QTest::addRow("text file")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"text"_s << 1 << unusable;
        const QString read_only = u"Die Datenbank „{db}“ ist schreibgeschützt: "_s;
        QTest::addRow("read-only older file")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"read-only older"_s << 1
            << read_only + u"Die Datei darf nicht geändert werden."_s;
        QTest::addRow("read-only file")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"read-only"_s << 1
            << read_only + u"Die Datei darf nicht geändert werden."_s;
        QTest::addRow("read-only folder")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"read-only folder"_s << 1
            << read_only + u"In ihrem Ordner dürfen keine Dateien angelegt werden."_s;
        QTest::addRow("newer database without its tables")
            << QStringList{u"--smoke-test"_s, u"--database={db}"_s} << u"newer incomplete"_s << 1
            << u"Die Datenbank „{db}“ wurde von einer neueren Version von Taktstube geschrieben "
               u"(Datenbankversion 8). Diese Version kennt nur die Datenbankversionen bis 7 und "
               u"kann sie nicht lesen. Die Datei bleibt unverändert."_s;
    }

    void window_titles_read_once() {
        // These names are global to the process and configure_application() may change them, so
        // they are kept and put back at the end for the tests that follow.
        const QString organisation = QCoreApplication::organizationName();
        const QString name = QCoreApplication::applicationName();
        app::configure_application(*qApp);
        QCOMPARE(QGuiApplication::applicationDisplayName(), app::APPLICATION_DISPLAY_NAME);
        // Qt appends a display name that was set explicitly to every window title; one that
        // merely follows the application name is appended to none.
        QCoreApplication::setApplicationName(u"Anderer Name"_s);
        // The display name follows the new application name, which proves that it was never set
        // explicitly. Had it been set, it would still be the old one.
        QCOMPARE(QGuiApplication::applicationDisplayName(), u"Anderer Name"_s);
        QCoreApplication::setOrganizationName(organisation);
        QCoreApplication::setApplicationName(name);
    }

    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, database);
        QFETCH(int, status);
        QFETCH(QString, first_line);

        testing::TemporaryFolder folder;
        QString path = folder.file(u"taktstube.db"_s);
        if (database == u"new"_s) {
            path = folder.database_path();
        } else if (database == u"folder"_s) {
            path = folder.path();
        } else if (database == u"read-only folder"_s) {
            make_database(u"plain"_s, path);
            // The file itself may be written by anyone here, so the refusal can come only from the
            // folder, in which no files may be created.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::WriteGroup | QFile::ReadOther |
                                            QFile::WriteOther);
        } else if (!database.isEmpty()) {
            make_database(database, path);
        }
        // Covers three kinds: the read-only file, the older read-only file and the read-only
        // folder.
        const bool read_only = database.startsWith(u"read-only"_s);
        if (read_only) {
            // Anyone may reach the file; the folder itself is writable only where the row says so.
            const auto reachable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            // For the two rows about a read-only file the folder stays writable, so that the
            // permissions of the file alone cause the refusal.
            QFile::setPermissions(folder.path(), database == u"read-only folder"_s
                                                     ? reachable
                                                     : reachable | QFile::WriteOwner |
                                                           QFile::WriteGroup | QFile::WriteOther);
        }
        // Read after all preparation, so the comparison at the end covers just what the program
        // did.
        const QByteArray before = read_file(path);
        arguments.replaceInStrings(u"{db}"_s, path);

        const Run run = run_program(arguments, read_only);
        if (read_only) {
            // Given back before the first check: a failing check returns at once, and a folder
            // without write permission could not be emptied when the test cleans up.
            QFile::setPermissions(folder.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(run.status, status);
        // Success speaks on standard output and failure on standard error, so the status decides
        // where the expected line is looked for.
        const QString shown = status == 0 ? run.out : run.err;
        QCOMPARE(shown.section(u'\n', 0, 0), QString(first_line).replace(u"{db}"_s, path));
        // A database that cannot be used must leave standard output empty. Wrong usage, status 2,
        // is not held to this.
        if (status == 1) {
            QVERIFY(run.out.isEmpty());
        }
        // Whatever the outcome, a file that was there stays as it was; a newer one too.
        if (database != u"new"_s) {
            QCOMPARE(read_file(path), before);
        }
    }

    void start_failures_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");

        QTest::addRow("text file") << u"text"_s << u"Die Datei ist keine Datenbank."_s;
        QTest::addRow("locked")
            << u"locked"_s << u"Die Datenbank wird gerade von einem anderen Programm benutzt."_s;
        // The store opens, but the window's first reads fail, as they do when another program
        // takes the lock just after the start.
        QTest::addRow("first reads fail") << u"column missing"_s << u"no such column"_s;
    }

    void start_failures() {
        QFETCH(QString, database);
        QFETCH(QString, message);
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"taktstube.db"_s);
        make_database(database, path);
        const QByteArray before = read_file(path);
        // Shortens the wait for a locked database while this object lives, so that the "locked"
        // row fails quickly.
        const sqlite::ShortenedBusyTimeout short_wait(20);
        std::optional<sqlite::Connection> holder;
        if (database == u"locked"_s) {
            holder.emplace(sqlite::Connection::open(path, sqlite::Connection::Mode::ReadWrite));
            // An exclusive transaction keeps other connections from reading the file as well as
            // from writing. It lasts until the holder is reset below.
            holder->execute("BEGIN EXCLUSIVE");
        }

        // Records any box the start would show and answers it in place of a person. The record
        // must stay empty, because app::start() hands its failure back as text and leaves showing
        // it to the caller.
        prompts::Script script;
        const prompts::ScriptedPrompts answering(script);
        const auto started = app::start(path);
        // app::start() returns either the running program or a message. get_if gives null when the
        // start succeeded, which is the failure of this test.
        const QString* failure = std::get_if<QString>(&started);
        QVERIFY(failure != nullptr);
        QVERIFY2(
            failure->startsWith(u"Die Datenbank „"_s + path + u"“ lässt sich nicht öffnen:\n"_s),
            qPrintable(*failure));
        QVERIFY2(failure->contains(message), qPrintable(*failure));
        QVERIFY(script.shown.isEmpty());
        // Closes the connection and with it the transaction, which wrote nothing, so the file must
        // equal the bytes read at the beginning.
        holder.reset();
        QCOMPARE(read_file(path), before);
    }

    // A second program on the same file never opens it; a lock left by an ended one is taken over.
    void one_program_per_database() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"taktstube.db"_s);
        make_database(u"plain"_s, path);
        const QString link = folder.file(u"verweis.db"_s);
        // The second name leads to the same file. A lock that went by the path as typed would let
        // a second program in through the link.
        QVERIFY(QFile::link(path, link));
        {
            // The started program holds the lock for as long as this variable lives. The block
            // ends it before the part about the stale lock begins.
            auto first = app::start(path);
            QVERIFY(std::holds_alternative<app::Started>(first));
            const QByteArray before = read_file(path);
            for (const QString& second : {path, link}) {
                const auto refused = app::start(second);
                QVERIFY(std::holds_alternative<QString>(refused));
                QCOMPARE(std::get<QString>(refused),
                         u"Die Taktstube läuft schon mit dieser Datenbank."_s);
            }
            // The same refusal across processes, seen through the exit status and standard error
            // instead of the returned text.
            const Run run = run_program({u"--smoke-test"_s, u"--database"_s, path});
            QCOMPARE(run.status, 1);
            QCOMPARE(run.err.section(u'\n', 0, 0),
                     u"Die Taktstube läuft schon mit dieser Datenbank."_s);
            QCOMPARE(read_file(path), before);
        }
        // A program that was killed leaves its lock file behind, naming a process that is gone.
        QFile stale(path + u".lock"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Process number, program name and host name, one per line. The number lies far above what
        // Linux hands out, so no such process exists. The host has to be this machine, since a
        // process number says nothing about processes elsewhere.
        stale.write("999999999\ntaktstube\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        QCOMPARE(run_program({u"--smoke-test"_s, u"--database"_s, path}).status, 0);
        // The program took the lock over and removed it again at its end, so no lock file is left
        // at all.
        QVERIFY(!QFile::exists(path + u".lock"_s));
    }

    void ends_on_signals_data() {
        QTest::addColumn<int>("number");
        QTest::addRow("TERM (kill, logout)") << SIGTERM;
        QTest::addRow("INT (Ctrl+C)") << SIGINT;
        QTest::addRow("HUP (terminal closed)") << SIGHUP;
    }

    // Told to end by a signal, the program ends as "Beenden" ends it, yet its parent still
    // learns which signal ended it.
    void ends_on_signals() {
        QFETCH(int, number);
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"taktstube.db"_s);
        make_database(u"plain"_s, path);
        // A temporary folder of its own, so that folders of other running copies cannot be
        // mistaken for those of this program.
        const QString temporary = folder.file(u"tmp"_s);
        QVERIFY(QDir().mkpath(temporary));

        QProcess process;
        start_program(process, path, temporary);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(::kill(static_cast<pid_t>(process.processId()), number) == 0);
        QVERIFY(process.waitForFinished(30000));
        // QProcess reports an end by a signal as CrashExit, with the signal number as exit code.
        // Together with the checks below this shows that the program first cleaned up and then let
        // the same signal end it.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), number);
        QCOMPARE(program_folders(temporary), QStringList());
        QVERIFY(!QFile::exists(path + u".lock"_s));
        QVERIFY(intact(path));
    }

    // A box waiting for an answer cannot stop the end: it is cancelled, then the window closes.
    void a_signal_cancels_an_open_box() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"taktstube.db"_s);
        make_database(u"plain"_s, path);
        // The window belongs to this result, so the variable has to live until the end of the
        // test.
        auto started = app::start(path);
        QVERIFY(std::holds_alternative<app::Started>(started));
        MainWindow& window = *std::get<app::Started>(started).window;
        window.show();
        // Must exist before the signal is raised. By default SIGTERM would end the test program
        // itself.
        app::EndSignals end_signals;
        connect(&end_signals, &app::EndSignals::arrived, &window,
                [&window] { app::end_as_on_quit(&window); });

        QDialog box(&window);
        box.setModal(true);
        // The timer fires once the event loop of exec() runs, so the signal arrives while the box
        // is open and waiting.
        QTimer::singleShot(0, &box, [] { ::raise(SIGTERM); });
        // exec() returns only when the box is closed. Rejected shows that it was cancelled and not
        // confirmed.
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(end_signals.received(), SIGTERM);
    }

    // A killed program leaves its temporary folders behind; the next start removes them, but
    // not those of a program still running.
    void left_over_folders_go_at_the_next_start() {
        testing::TemporaryFolder folder;
        const QString temporary = folder.file(u"tmp"_s);
        QVERIFY(QDir().mkpath(temporary));

        QProcess killed;
        start_program(killed, folder.file(u"getötet.db"_s), temporary);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QStringList left = program_folders(temporary);
        // Sends SIGKILL, which a program cannot catch, so it has no chance to tidy up. The
        // comparison below confirms that its folders are still there.
        killed.kill();
        QVERIFY(killed.waitForFinished(30000));
        QCOMPARE(program_folders(temporary), left);

        QProcess running;
        start_program(running, folder.file(u"läuft.db"_s), temporary);
        if (QTest::currentTestFailed()) {
            return;
        }
        QStringList kept = program_folders(temporary);
        // Takes the names of the killed program out of the list, whether or not they have been
        // removed by now. What remains are the folders of the running program.
        for (const QString& name : left) {
            kept.removeAll(name);
        }
        QVERIFY(!kept.isEmpty());

        // Uses a third database, so the lock of the running program is not in its way, but the
        // same temporary folder, where it finds both kinds of folders.
        const Run next = run_program(
            {u"--smoke-test"_s, u"--database"_s, folder.file(u"nächster.db"_s)}, false, temporary);
        QCOMPARE(next.status, 0);
        // The next program has removed the folders of the killed one and its own, and has left
        // those of the running one alone.
        QCOMPARE(program_folders(temporary), kept);

        // Asks with SIGTERM, which the program handles, so unlike the killed one it removes its
        // folders before it ends.
        running.terminate();
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(program_folders(temporary), QStringList());
    }

    void start_failure_box_only_for_a_person() {
        prompts::Script script;
        const prompts::ScriptedPrompts answering(script);
        // With true as second argument no box may appear, since an automated start has nobody to
        // close it. With false, below, exactly one critical box shows the message unchanged, line
        // break included.
        app::report_start_failure(u"Die Datenbank „x“ lässt sich nicht öffnen:\nkaputt"_s, true);
        QVERIFY(script.shown.isEmpty());
        app::report_start_failure(u"Die Datenbank „x“ lässt sich nicht öffnen:\nkaputt"_s, false);
        QCOMPARE(script.texts_of(prompts::Kind::Critical),
                 QStringList{u"Die Datenbank „x“ lässt sich nicht öffnen:\nkaputt"_s});
    }
};

// Some tests open the main window and a dialog in this process, so a full QApplication is needed
// here.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
