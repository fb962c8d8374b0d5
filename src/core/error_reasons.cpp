// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/error_reasons.h"

#include "core/repository.h"

#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::reasons {

namespace {

// Turns errno values, std::error_code, Qt file errors and SQLite result codes into German
// sentences for the player. Errno is the common ground: known_system_error holds the one table of
// errno texts, and of_system_error, of_file, the error_code overload and of_database all draw on
// it, each adding its own fallback. Reasons for a DatabaseError start from of_database and may
// gain the engine's message. Nothing here keeps state, so callers must fetch errno themselves,
// before another call overwrites it.
const QString DISK_FULL = u"Der Datenträger ist voll."_s;
const QString NO_PERMISSION = u"Keine Berechtigung."_s;
const QString READ_ONLY_DISK = u"Der Datenträger ist schreibgeschützt."_s;
const QString IS_FOLDER = u"Das ist ein Ordner."_s;
const QString MISSING = u"Die Datei oder der Ordner fehlt."_s;
const QString NOT_A_FOLDER = u"Ein Teil des Pfades ist eine Datei, kein Ordner."_s;
const QString ALREADY_THERE = u"Dort liegt schon etwas mit diesem Namen."_s;
const QString DISK_FAILURE = u"Lese- oder Schreibfehler des Datenträgers."_s;
const QString NAME_TOO_LONG = u"Der Name ist zu lang."_s;
const QString TOO_LARGE = u"Die Datei ist zu groß."_s;
const QString TOO_MANY_FILES = u"Es sind zu viele Dateien geöffnet."_s;
const QString IN_USE = u"Die Datei wird gerade von einem anderen Programm benutzt."_s;
const QString LINK_LOOP = u"Verknüpfungen im Pfad verweisen im Kreis."_s;
const QString OTHER_DISK =
    u"Die Datei lässt sich nicht auf einen anderen Datenträger verschieben."_s;
const QString NO_MEMORY = u"Der Arbeitsspeicher reicht nicht aus."_s;
// The number is filled in by arg: an errno of 9999 that the table lacks reads "Unbekannter Fehler
// (Code 9999)."
const QString UNKNOWN_CODE = u"Unbekannter Fehler (Code %1)."_s;
const QString NO_REASON = u"Das System nennt keinen Grund."_s;
// Qt's name for both a full disk and too many open files.
const QString OUT_OF_RESOURCES =
    u"Der Datenträger ist voll, oder es sind zu viele Dateien geöffnet."_s;

const QString DATABASE_READ_ONLY = u"Die Datenbank ist schreibgeschützt."_s;
const QString DATABASE_BUSY = u"Die Datenbank wird gerade von einem anderen Programm benutzt."_s;
const QString DATABASE_CANNOT_OPEN = u"Die Datenbank lässt sich nicht öffnen."_s;
const QString DATABASE_DAMAGED = u"Die Datenbank ist beschädigt."_s;
const QString NOT_A_DATABASE = u"Die Datei ist keine Datenbank."_s;
const QString DATABASE_INTERRUPTED = u"Der Vorgang in der Datenbank wurde abgebrochen."_s;
const QString DATABASE_TOO_BIG = u"Der Eintrag ist zu groß für die Datenbank."_s;
const QString DATABASE_CONSTRAINT =
    u"Die Änderung passt nicht zu dem, was schon in der Datenbank steht."_s;
const QString DATABASE_FAILURE = u"Die Datenbank meldet einen Fehler."_s;
const QString DATABASE_FAILURE_CODE = u"Die Datenbank meldet einen Fehler (Code %1)."_s;
const QString WITH_ENGINE_TEXT = u"%1\n\n(Meldung der Datenbank: %2)"_s;

// The errors a player can do something about; absent for the rest.
std::optional<QString> known_system_error(int error_number) {
    switch (error_number) {
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota stops writing just as a full disk does, so both share one text. The guard is
    // needed because EDQUOT is not defined on every platform.
    case EDQUOT:
#endif
        return DISK_FULL;
    case EACCES:
    case EPERM:
        return NO_PERMISSION;
    case EROFS:
        return READ_ONLY_DISK;
    case EISDIR:
        return IS_FOLDER;
    case ENOENT:
        return MISSING;
    case ENOTDIR:
        return NOT_A_FOLDER;
    case EEXIST:
        return ALREADY_THERE;
    case EIO:
        return DISK_FAILURE;
    case ENAMETOOLONG:
        return NAME_TOO_LONG;
    case EFBIG:
        return TOO_LARGE;
    case EMFILE:
    case ENFILE:
        return TOO_MANY_FILES;
    case EBUSY:
    case ETXTBSY:
        return IN_USE;
    case ELOOP:
        return LINK_LOOP;
    case EXDEV:
        return OTHER_DISK;
    case ENOMEM:
        return NO_MEMORY;
    default:
        // Absent instead of a text, because the callers differ here: of_system_error shows the
        // number, while of_database falls back to a sentence about the database or the disk.
        return std::nullopt;
    }
}

} // namespace

QString of_system_error(int error_number) {
    if (error_number == 0) {
        return NO_REASON;
    }
    return known_system_error(error_number).value_or(UNKNOWN_CODE.arg(error_number));
}

QString of(const std::error_code& error) {
    // An error_code tests false when its value is 0, whatever its category.
    if (!error) {
        return NO_REASON;
    }
#if defined(Q_OS_UNIX)
    // Here the system's codes are errno values, also those the standard gives no name.
    if (error.category() == std::system_category()) {
        return of_system_error(error.value());
    }
#endif
    // Windows reports its own codes; their portable meaning is an errno value.
    const std::error_condition condition = error.default_error_condition();
    // Maps a platform code to its portable errno before the lookup. Windows code 5 means access
    // denied and becomes EACCES; taken as an errno directly, 5 would read as EIO, a disk failure.
    if (condition.category() == std::generic_category()) {
        return of_system_error(condition.value());
    }
    // Reached by codes whose category offers no errno equivalent; they keep their own number,
    // since looking it up as an errno would give a wrong reason.
    return UNKNOWN_CODE.arg(error.value());
}

QString of_file(const QFileDevice& file, int error_number) {
    // A real errno is more precise than Qt's error classes, so it wins; the checks below run only
    // for 0.
    if (error_number != 0) {
        return of_system_error(error_number);
    }
    // Qt refuses a folder itself, before the system could name the reason.
    if (!file.fileName().isEmpty() && QFileInfo(file.fileName()).isDir()) {
        return IS_FOLDER;
    }
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return OUT_OF_RESOURCES;
    case QFileDevice::PermissionsError:
        return NO_PERMISSION;
    default:
        return NO_REASON;
    }
}

QString of_database(int result_code, int system_error) {
    // The low byte of an extended result code is its primary code. SQLITE_CONSTRAINT_UNIQUE is
    // 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT, so extended variants need no cases of their
    // own.
    switch (result_code & 0xff) {
    case SQLITE_FULL:
        return DISK_FULL;
    case SQLITE_READONLY:
        return DATABASE_READ_ONLY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DATABASE_BUSY;
    case SQLITE_CANTOPEN:
        // With EACCES this gives "Die Datenbank lässt sich nicht öffnen. Keine Berechtigung.";
        // with 0 or an errno outside the table the first sentence stands alone.
        if (const auto reason = known_system_error(system_error)) {
            return DATABASE_CANNOT_OPEN + u' ' + *reason;
        }
        return DATABASE_CANNOT_OPEN;
    case SQLITE_IOERR:
        // Compares the unmasked code: the mask has already reduced SQLITE_IOERR_NOMEM to
        // SQLITE_IOERR, and this variant is about memory, not the disk.
        if (result_code == SQLITE_IOERR_NOMEM) {
            return NO_MEMORY;
        }
        return known_system_error(system_error).value_or(DISK_FAILURE);
    case SQLITE_CORRUPT:
        return DATABASE_DAMAGED;
    case SQLITE_NOTADB:
        return NOT_A_DATABASE;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return NO_PERMISSION;
    case SQLITE_NOMEM:
        return NO_MEMORY;
    case SQLITE_INTERRUPT:
        return DATABASE_INTERRUPTED;
    case SQLITE_TOOBIG:
        return DATABASE_TOO_BIG;
    case SQLITE_CONSTRAINT:
        return DATABASE_CONSTRAINT;
    // These two codes name no particular cause, so the sentence comes without a number.
    case SQLITE_OK:
    case SQLITE_ERROR:
        return DATABASE_FAILURE;
    default:
        // Shows the whole code, not the masked byte, so the extended detail is kept.
        return DATABASE_FAILURE_CODE.arg(result_code);
    }
}

QString of(const DatabaseError& error) {
    const QString reason = of_database(error.code(), error.system_error());
    const QString engine_text = error.message();
    // The engine's general text for its code says no more than the reason.
    if (engine_text.isEmpty() || (error.code() != SQLITE_OK &&
                                  engine_text == QString::fromUtf8(sqlite3_errstr(error.code())))) {
        // For SQLITE_OK the comparison is skipped, as its standard text does not describe a
        // failure; any message that came with it is then shown.
        return reason;
    }
    // One arg call fills both places at once, so a percent sign followed by a digit inside either
    // text is not taken for a placeholder.
    return WITH_ENGINE_TEXT.arg(reason, engine_text);
}

} // namespace taktstube::reasons
