#include "app/app.h"
#include "app/prompts.h"
#include "core/repository.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

using namespace taktstube;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run_program(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Settings of the program under test stay away from the user's own.
    environment.insert(u"XDG_CONFIG_HOME"_s, QDir::tempPath() + u"/taktstube-test-config"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAKTSTUBE_EXECUTABLE), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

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
        QCOMPARE(count_objects(database, "table"), 3);
        QCOMPARE(count_objects(database, "index"), 7);
        QCOMPARE(count_objects(database, "trigger"), 3);
    }

    void help_and_usage_errors() {
        const Run help = run_program({u"--help"_s});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(u"Taktstube starten"_s));
        QVERIFY(!help.out.contains(u"--database"_s));

        const Run unknown = run_program({u"--lautstaerke"_s});
        QCOMPARE(unknown.status, 2);
        QVERIFY(unknown.err.contains(u"lautstaerke"_s));
        QVERIFY(unknown.out.isEmpty());

        const Run missing = run_program({u"--database"_s});
        QCOMPARE(missing.status, 2);
        QVERIFY(!missing.err.isEmpty());
    }

    void window_titles_read_once() {
        const QString organisation = QCoreApplication::organizationName();
        const QString name = QCoreApplication::applicationName();
        app::configure_application(*qApp);
        QCOMPARE(QGuiApplication::applicationDisplayName(), app::APPLICATION_DISPLAY_NAME);
        // Qt appends a display name that was set explicitly to every window title; one that
        // merely follows the application name is appended to none.
        QCoreApplication::setApplicationName(u"Anderer Name"_s);
        QCOMPARE(QGuiApplication::applicationDisplayName(), u"Anderer Name"_s);
        QCoreApplication::setOrganizationName(organisation);
        QCoreApplication::setApplicationName(name);
    }

    void unusable_database_is_reported_and_left_alone() {
        testing::TemporaryFolder folder;
        const QString path = folder.file(u"kein.db"_s);
        QByteArray text("Dies ist keine Datenbank, sondern ein Brief an die Oma.\n");
        text = text.repeated(100);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }

        prompts::Script script;
        prompts::ScriptedPrompts answering(script);
        QVERIFY(app::open_repository(path) == nullptr);
        const QStringList shown = script.texts_of(prompts::Kind::Critical);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().startsWith(u"Die Datenbank „"_s + path +
                                         u"“ lässt sich nicht öffnen:\n"_s));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
