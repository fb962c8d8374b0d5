// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/common/wheel_guard.h"
#include "app/end_signals.h"
#include "app/identity.h"
#include "app/settings.h"
#include "app/window/auto_backups.h"
#include "app/window/main_window.h"
#include "core/assets.h"
#include "core/repository.h"
#include "core/temporary_folders.h"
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

using namespace Qt::Literals::StringLiterals;

const QString HELP_OPTION = u"help"_s;
const QString VERSION_OPTION = u"version"_s;
const QString DATABASE_OPTION = u"database"_s;
// Starts, shows the window and quits at once: the check of an installed program. Not listed.
const QString SMOKE_TEST_OPTION = u"smoke-test"_s;
const QString EMPTY_DATABASE_PATH = u"Nach --database fehlt der Pfad der Datenbank."_s;
const QString UNKNOWN_OPTION = u"Unbekannte Option: %1"_s;
const QString UNKNOWN_ARGUMENT = u"Unbekanntes Argument: %1"_s;
const QString OPTION_TAKES_NO_VALUE = u"Die Option %1 nimmt keinen Wert."_s;
// %1 is the program's name as it was called, %2 says what it is.
const QString HELP_TEXT =
    u"Aufruf: %1 [--database PFAD]\n"
    u"        %1 --help | --version\n"
    u"\n"
    u"%2\n"
    u"\n"
    u"Optionen:\n"
    u"  --database PFAD  Arbeitet mit der Datenbank in der Datei PFAD statt mit der\n"
    u"                   gewohnten; fehlende Ordner werden angelegt, und eine neue Datei\n"
    u"                   bekommt eine leere Sammlung.\n"
    u"  -h, --help       Zeigt diese Hilfe und endet.\n"
    u"  -v, --version    Zeigt Namen und Version des Programms und endet.\n"_s;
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

QString help_text(const QString& program) {
    return HELP_TEXT.arg(program, APPLICATION_DISPLAY_NAME + u" – "_s + APPLICATION_SUBTITLE);
}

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
    // Qt's own help and version options would bring English descriptions, an English usage
    // text and a --help-all for Qt options the program does not take.
    QCommandLineParser parser;
    const QCommandLineOption help_option(QStringList{u"h"_s, HELP_OPTION});
    const QCommandLineOption version_option(QStringList{u"v"_s, VERSION_OPTION});
    const QCommandLineOption database_option(DATABASE_OPTION, QString(), u"PFAD"_s);
    const QCommandLineOption smoke_option(SMOKE_TEST_OPTION);
    parser.addOptions({help_option, version_option, database_option, smoke_option});

    const QString program =
        arguments.isEmpty() ? u"taktstube"_s : QFileInfo(arguments.first()).fileName();
    const auto usage_error = [&](const QString& reason) {
        return CommandLineExit{2, reason + u'\n' + help_text(program)};
    };

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            return usage_error(UNKNOWN_OPTION.arg((name.size() == 1 ? u"-"_s : u"--"_s) + name));
        }
        if (arguments.size() > 1 && arguments.last() == u"--"_s + DATABASE_OPTION) {
            return usage_error(EMPTY_DATABASE_PATH);
        }
        for (const QString& option : {HELP_OPTION, VERSION_OPTION, SMOKE_TEST_OPTION}) {
            for (qsizetype index = 1; index < arguments.size(); ++index) {
                if (arguments.at(index).startsWith(u"--"_s + option + u'=')) {
                    return usage_error(OPTION_TAKES_NO_VALUE.arg(u"--"_s + option));
                }
            }
        }
        return usage_error(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usage_error(UNKNOWN_ARGUMENT.arg(parser.positionalArguments().first()));
    }
    if (parser.isSet(help_option)) {
        return CommandLineExit{0, help_text(program)};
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
            return usage_error(EMPTY_DATABASE_PATH);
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

namespace {

// Everything between the command line and the end of the process; `ended_by` tells the signal
// that ended the run, or 0.
int run(const Options& options, char** argv, int& ended_by) {
    // Qt receives none of the options, so its own ones (such as -style) are not honoured.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    // Caught from here on: the first icon folder comes with the application's look.
    EndSignals end_signals;
    QWidget* main_window = nullptr;
    QObject::connect(&end_signals, &EndSignals::arrived, &application,
                     [&main_window] { end_as_on_quit(main_window); });
    temporary_folders::remove_left_over();
    configure_application(application);

    auto started = start(options.database.value_or(default_database_path()));
    if (const auto* failure = std::get_if<QString>(&started)) {
        // The start check runs unattended: a box would wait for a person who never comes.
        report_start_failure(*failure, options.smoke_test);
        ended_by = end_signals.received();
        theme::remove_icon_folder();
        return 1;
    }
    Started& running = std::get<Started>(started);
    main_window = running.window.get();
    running.window->show();
    running.window->auto_backups()->start_soon();
    // Asked once the window stands; the start check has nobody to answer.
    if (!options.smoke_test) {
        QTimer::singleShot(0, running.window.get(), [window = running.window.get()] {
            window->offer_unfinished_recordings();
        });
    }
    if (options.smoke_test) {
        QTimer::singleShot(SMOKE_TEST_MILLISECONDS, &application, &QCoreApplication::quit);
    }
    // A signal read while a box of the start waited had no window to close yet.
    if (end_signals.received() != 0) {
        QTimer::singleShot(0, &application, [main_window] { end_as_on_quit(main_window); });
    }
    const int status = QApplication::exec();
    if (!running.window->auto_backups()->finish_at_quit()) {
        // The backup still reading it ends with the process; the store must not go first.
        static_cast<void>(running.repository.release());
    }
    ended_by = end_signals.received();
    theme::remove_icon_folder();
    return status;
}

} // namespace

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
    int ended_by = 0;
    const int status = run(std::get<Options>(parsed), argv, ended_by);
    // Cleaned up like a quit, the process still tells its parent which signal ended it: a shell
    // loop stops at Ctrl+C, and the session sees the end it asked for.
    if (ended_by != 0) {
        die_of(ended_by);
    }
    return status;
}

} // namespace taktstube::app
