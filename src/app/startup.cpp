// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/common/wheel_guard.h"
#include "app/identity.h"
#include "app/settings.h"
#include "app/window/auto_backups.h"
#include "app/window/main_window.h"
#include "core/assets.h"
#include "core/repository.h"
#include "look/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLockFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <cerrno>
#include <cstdio>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace taktstube::app {

namespace {

const QString COMMAND_LINE_DESCRIPTION = QStringLiteral("Taktstube starten");
const QString DATABASE_OPTION = QStringLiteral("database");
const QString SMOKE_TEST_OPTION = QStringLiteral("smoke-test");
const QString HELP_ALL_OPTION = QStringLiteral("help-all");
const QString EMPTY_DATABASE_PATH = QStringLiteral("Nach --database fehlt der Pfad der Datenbank.");
constexpr int SMOKE_TEST_MILLISECONDS = 50;
const QString DATABASE_UNUSABLE = QStringLiteral("Die Datenbank „%1“ lässt sich nicht öffnen:\n%2");
const QString NEWER_DATABASE = QStringLiteral(
    "Die Datenbank „%1“ wurde von einer neueren Version von Taktstube geschrieben "
    "(Datenbankversion %2). Diese Version kennt nur die Datenbankversionen bis %3 und kann sie "
    "nicht lesen. Die Datei bleibt unverändert.");
const QString ALREADY_RUNNING = QStringLiteral("Die Taktstube läuft schon mit dieser Datenbank.");
const QString READ_ONLY_DATABASE = QStringLiteral(
    "Die Datenbank „%1“ ist schreibgeschützt: %2\n\nDie Taktstube speichert jede Änderung "
    "sofort und braucht dafür Schreibrecht auf die Datei und ihren Ordner. Kopiere die Datei an "
    "einen Ort, an dem Du schreiben darfst, und starte die Taktstube mit ihr.");
const QString READ_ONLY_FILE = QStringLiteral("Die Datei darf nicht geändert werden.");
const QString READ_ONLY_FOLDER =
    QStringLiteral("In ihrem Ordner dürfen keine Dateien angelegt werden.");
const QString READ_ONLY_MEDIUM =
    QStringLiteral("Sie liegt auf einem schreibgeschützten Datenträger.");
const QString LOCK_SUFFIX = QStringLiteral(".lock");

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Why the store could not save changes at `path`, or nothing when it can. The engine would open
// such a file without a word and then fail every change.
std::optional<QString> read_only_reason(const QString& path) {
#if defined(Q_OS_UNIX)
    const auto denied = [](const QString& target, const QString& reason) -> std::optional<QString> {
        if (::access(QFile::encodeName(target).constData(), W_OK) == 0) {
            return std::nullopt;
        }
        if (errno == EROFS) {
            return READ_ONLY_MEDIUM;
        }
        return errno == ENOENT ? std::nullopt : std::optional<QString>(reason);
    };
    if (QFileInfo::exists(path)) {
        if (auto reason = denied(path, READ_ONLY_FILE)) {
            return reason;
        }
    }
    // The engine writes its journal beside the file.
    return denied(QFileInfo(path).absolutePath(), READ_ONLY_FOLDER);
#else
    const QFileInfo file(path);
    if (file.exists() && !file.isWritable()) {
        return READ_ONLY_FILE;
    }
    return std::nullopt;
#endif
}

} // namespace

std::variant<Options, CommandLineExit> parse_arguments(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(COMMAND_LINE_DESCRIPTION);
    const QCommandLineOption help_option = parser.addHelpOption();
    const QCommandLineOption version_option = parser.addVersionOption();
    QCommandLineOption database_option(DATABASE_OPTION, QString(), QStringLiteral("PATH"));
    database_option.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption smoke_option(SMOKE_TEST_OPTION);
    smoke_option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(database_option);
    parser.addOption(smoke_option);

    // Qt names the program in its usage line only when an application object exists, which it
    // does not yet at this point; name it after the given arguments instead.
    const QString program =
        arguments.isEmpty() ? QStringLiteral("taktstube") : QFileInfo(arguments.first()).fileName();
    const auto help_text = [&] {
        QString text = parser.helpText();
        const QString placeholder = QCoreApplication::instance() != nullptr
                                        ? QCoreApplication::arguments().constFirst()
                                        : QStringLiteral("<executable_name>");
        text.replace(placeholder, program);
        return text;
    };

    if (!parser.parse(arguments)) {
        return CommandLineExit{2, parser.errorText() + u'\n' + help_text()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return CommandLineExit{2, QStringLiteral("Unbekanntes Argument: ") +
                                      parser.positionalArguments().first() + u'\n' + help_text()};
    }
    // The help listing offers --help-all too; Qt only acts on it in process(), which would end
    // the program from inside the parser.
    if (parser.isSet(help_option) || parser.isSet(HELP_ALL_OPTION)) {
        return CommandLineExit{0, help_text()};
    }
    if (parser.isSet(version_option)) {
        return CommandLineExit{0, APPLICATION_DISPLAY_NAME + u' ' +
                                      QStringLiteral(TAKTSTUBE_VERSION) + u'\n'};
    }
    Options options;
    if (parser.isSet(database_option)) {
        options.database = parser.value(database_option);
        // "--database=" names no file; the engine would take it for a private temporary one.
        if (options.database->isEmpty()) {
            return CommandLineExit{2, EMPTY_DATABASE_PATH + u'\n' + help_text()};
        }
    }
    options.smoke_test = parser.isSet(smoke_option);
    return options;
}

QString default_database_path() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(DATABASE_FILE_NAME);
}

bool speak_german(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void apply_theme_to_application() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return;
    }
    theme::apply_palette(*application);
    application->setStyleSheet(theme::stylesheet());
}

void configure_application(QApplication& application) {
    QCoreApplication::setOrganizationName(QStringLiteral("Taktstube"));
    QCoreApplication::setApplicationName(QStringLiteral("Taktstube"));
    // The display name follows the application name, which is the same text. Set explicitly,
    // Qt would append it to every window title that does not end in it ("… — Taktstube"),
    // while the windows name the program themselves where they want it.
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TAKTSTUBE_APPLICATION_ID));
    speak_german(application);
    QApplication::setWindowIcon(application_icon());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    guard_the_wheel(application);
    theme::use_palette(stored_appearance(QSettings()));
    apply_theme_to_application();
}

Started::Started() = default;
Started::Started(Started&&) noexcept = default;
Started& Started::operator=(Started&&) noexcept = default;
Started::~Started() = default;

std::variant<Started, QString> start(const QString& path) {
    const QString shown_path = QDir::toNativeSeparators(path);
    Started started;
    try {
        // The lock lies beside the file itself, also when it is reached through a link.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString file = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
        if (const std::optional<QString> reason = read_only_reason(file)) {
            return READ_ONLY_DATABASE.arg(shown_path, *reason);
        }
        // One program per file: a second one would wait for the first one's locks and fail.
        started.lock = std::make_unique<QLockFile>(file + LOCK_SUFFIX);
        // The lock is only stale when its program has ended, however long it ran.
        started.lock->setStaleLockTime(0);
        if (!started.lock->tryLock(0)) {
            if (started.lock->error() == QLockFile::LockFailedError) {
                return ALREADY_RUNNING;
            }
            return READ_ONLY_DATABASE.arg(shown_path, READ_ONLY_FOLDER);
        }
        started.repository = std::make_unique<SongRepository>(path);
        // A newer file is opened unchanged; it is only refused when it lacks what this version
        // reads, before anything is read from it.
        const int version = started.repository->schema_version();
        if (version > SCHEMA_VERSION && !started.repository->missing_columns().isEmpty()) {
            return NEWER_DATABASE.arg(shown_path, QString::number(version),
                                      QString::number(SCHEMA_VERSION));
        }
        // A lock taken by another program after the store opened fails here, like one held
        // before the start.
        started.window = std::make_unique<MainWindow>(*started.repository);
    } catch (...) {
        return DATABASE_UNUSABLE.arg(shown_path, store_errors::current_message());
    }
    return started;
}

void report_start_failure(const QString& message, bool quietly) {
    print(stderr, message + u'\n');
    if (!quietly) {
        prompts::critical(nullptr, APPLICATION_DISPLAY_NAME, message);
    }
}

int main(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    const auto parsed = parse_arguments(arguments);
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        print(exit->status == 0 ? stdout : stderr, exit->text);
        return exit->status;
    }
    const Options options = std::get<Options>(parsed);

    // Qt receives none of the options, so its own ones (such as -style) are not honoured.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    configure_application(application);

    auto started = start(options.database.value_or(default_database_path()));
    if (const auto* failure = std::get_if<QString>(&started)) {
        // The start check runs unattended: a box would wait for a person who never comes.
        report_start_failure(*failure, options.smoke_test);
        return 1;
    }
    Started& running = std::get<Started>(started);
    running.window->show();
    running.window->auto_backups()->start_soon();
    if (options.smoke_test) {
        QTimer::singleShot(SMOKE_TEST_MILLISECONDS, &application, &QCoreApplication::quit);
    }
    const int status = QApplication::exec();
    if (!running.window->auto_backups()->finish_at_quit()) {
        // The backup still reading it ends with the process; the store must not go first.
        static_cast<void>(running.repository.release());
    }
    return status;
}

} // namespace taktstube::app
