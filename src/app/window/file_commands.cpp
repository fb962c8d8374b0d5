// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/file_commands.h"

#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "core/export.h"
#include "core/file_error.h"
#include "core/repository.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Carries out backup, restore and the two CSV exports, split into steps that talk to the user and
// companions that only do the work. An ask_for_ method gets a path from a file window, stops on an
// empty one, runs its companion with failures turned into a warning box, and then names the file
// that was written. Restoring adds a look into the backup and a question before the store is
// touched. The repository is the one shared state; nothing is remembered between two commands.
const QString DATABASE_FILTER = u"Datenbank (*.db);;Alle Dateien (*.*)"_s;
const QString CSV_FILTER = u"CSV-Datei (*.csv);;Alle Dateien (*.*)"_s;

const QString BACKUP_TITLE = u"Sicherung speichern"_s;
const QString BACKUP_RESULT_TITLE = u"Sicherung"_s;
const QString BACKUP_WRITTEN = u"Die Sicherung liegt unter:\n%1"_s;
// Appended to BACKUP_WRITTEN, hence the blank line at its start. The first marker takes the
// number, the second the matching noun.
const QString LINKED_NOT_INCLUDED =
    u"\n\nNicht enthalten sind %1 verknüpfte %2: Sie liegen außerhalb der Datenbank und müssen "
    u"getrennt gesichert werden."_s;
const QString ONE_FILE = u"Datei"_s;
const QString MANY_FILES = u"Dateien"_s;
// The path comes first and the reason second, the order in which written_or_warned fills them;
// EXPORT_FAILED keeps to the same order.
const QString BACKUP_FAILED = u"Die Sicherung ließ sich nicht speichern:\n%1\n\n%2"_s;

const QString RESTORE_TITLE = u"Sicherung einlesen"_s;
// The first marker takes what the backup holds, the second what the store holds now.
const QString RESTORE_QUESTION =
    u"Diese Sicherung ersetzt Deinen gesamten Bestand:\n\n%1\n\nDafür weicht, was jetzt in der "
    u"Taktstube steht: %2.\n\nDer bisherige Stand wird vorher als Rückfallkopie gesichert. "
    u"Fortfahren?"_s;
const QString NOTHING_REPLACED = u"Es wurde nichts ersetzt.\n\n%1"_s;
const QString RESTORED =
    u"Die Sicherung ist eingelesen.\n\nDer bisherige Stand liegt als Rückfallkopie unter:\n%1"_s;

const QString DIARY_EXPORT_TITLE = u"Übetagebuch als CSV"_s;
const QString LIBRARY_EXPORT_TITLE = u"Stückliste als CSV"_s;
const QString EXPORT_RESULT_TITLE = u"Export"_s;
const QString DIARY_WRITTEN = u"Das Übetagebuch liegt unter:\n%1"_s;
const QString LIBRARY_WRITTEN = u"Die Stückliste liegt unter:\n%1"_s;
const QString EXPORT_FAILED = u"Die Datei ließ sich nicht speichern:\n%1\n\n%2"_s;
const QString EXPORT_INTO_DATABASE =
    u"„%1“ ist die Datenbank der Taktstube – dorthin lässt sich nicht exportieren."_s;

// Before anything is written: a CSV file over the database, its journal or a link to either
// would replace the collection.
void refuse_working_file(const SongRepository& repository, const QString& target) {
    // The exception ends the export before the target is opened. Started from the menu, it reaches
    // written_or_warned and becomes the reason in the warning; a direct caller of the export
    // methods has to expect it.
    if (repository.is_working_file(target)) {
        throw InvalidArgument(EXPORT_INTO_DATABASE.arg(QFileInfo(target).fileName()));
    }
}

// A restore within the same second as the previous one must not overwrite that one's fallback
// copy: the first free name of "name.db", "name-2.db", "name-3.db" …
QString unused_path(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QFileInfo info(name);
    QString candidate = dir.filePath(name);
    // Counting starts at 2 because the plain name is the first copy. If "name.db" and "name-2.db"
    // exist, the loop stops at "name-3.db". completeBaseName() cuts at the last dot, so "a.b.db"
    // becomes "a.b-2.db".
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate =
            dir.filePath(u"%1-%2.%3"_s.arg(info.completeBaseName()).arg(number).arg(info.suffix()));
    }
    return candidate;
}

// Runs a write whose failure is reported as a warning; the result is empty after a failure.
template <typename Write>
QString written_or_warned(QWidget* parent, const QString& title, const QString& failure,
                          const QString& path, Write write) {
    // Assigned only when the write returns, so an exception leaves it empty, and callers take that
    // as "already reported".
    QString written;
    if (const auto reason = store_errors::failure_of([&] { written = write(); })) {
        // Path and reason go in with one arg() call, so a "%2" inside a file name is not mistaken
        // for a marker.
        prompts::warn(parent, title, failure.arg(path, *reason));
    }
    return written;
}

} // namespace

// The widget is both the QObject parent, which deletes this object, and the parent of the boxes.
// The repository is kept by reference and must live longer.
FileCommands::FileCommands(SongRepository& repository, QWidget* parent)
    : QObject(parent)
    , m_repository(repository)
    , m_parent(parent) {}

// ---------------------------------------------------------------------------------------------
// Backup

void FileCommands::ask_for_backup() {
    const QString path = prompts::save_file_name(
        m_parent, BACKUP_TITLE, prompts::Files::Backups, csv::backup_filename(), DATABASE_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // The message uses the path given back by the write, not the one chosen in the file window.
    const QString written = written_or_warned(m_parent, BACKUP_RESULT_TITLE, BACKUP_FAILED, path,
                                              [&] { return save_backup_to(path); });
    // The warning has already been shown, so there is nothing more to say.
    if (written.isEmpty()) {
        return;
    }
    // The backup is written; if the note on linked files cannot be read, it still says where.
    QString message = BACKUP_WRITTEN.arg(written);
    // The message is replaced only if backup_message succeeds; the failure is dropped on purpose,
    // since the backup itself is complete and the plain text already names its place.
    static_cast<void>(store_errors::failure_of([&] { message = backup_message(written); }));
    prompts::inform(m_parent, BACKUP_RESULT_TITLE, message);
}

// Failures pass through to the caller; ask_for_backup turns them into a warning.
QString FileCommands::save_backup_to(const QString& target) {
    return m_repository.backup_to(target);
}

QString FileCommands::backup_message(const QString& path) const {
    QString message = BACKUP_WRITTEN.arg(path);
    const qsizetype linked = m_repository.linked_attachments().size();
    // With 1 linked file the note reads "1 verknüpfte Datei", with 3 "3 verknüpfte Dateien"; with
    // none it is left out.
    if (linked > 0) {
        message += LINKED_NOT_INCLUDED.arg(linked).arg(linked == 1 ? ONE_FILE : MANY_FILES);
    }
    return message;
}

// ---------------------------------------------------------------------------------------------
// Restore

void FileCommands::ask_for_restore() {
    const QString path = prompts::open_file_name(m_parent, RESTORE_TITLE, prompts::Files::Backups,
                                                 DATABASE_FILTER);
    if (!path.isEmpty()) {
        restore_chosen(path);
    }
}

bool FileCommands::restore_chosen(const QString& path) {
    // The file is looked into before anything is asked, so a wrong choice ends here; the
    // question also reads the working store.
    QString question;
    // Inspecting the backup and wording the question share one guard, so the user is asked only
    // when both have succeeded.
    if (!store_errors::warn_on_failure(m_parent, RESTORE_TITLE, [&] {
            question = restore_question(repository::inspect_backup(path));
        })) {
        return false;
    }
    if (!prompts::ask(m_parent, RESTORE_TITLE, question)) {
        return false;
    }

    // Declared outside the guarded call because the closing message needs the path of the fallback
    // copy.
    QString safety_copy;
    // The page copy into the working file is one transaction: a failure leaves it unchanged.
    if (!store_errors::warn_on_failure(
            m_parent, RESTORE_TITLE, [&] { safety_copy = restore_backup_from(path); },
            NOTHING_REPLACED)) {
        return false;
    }
    prompts::inform(m_parent, RESTORE_TITLE, RESTORED.arg(safety_copy));
    return true;
}

// Both descriptions are inserted in one arg() call, so a percent sign in the backup's description
// cannot swallow the second one.
QString FileCommands::restore_question(const BackupInfo& info) const {
    return RESTORE_QUESTION.arg(csv::describe_backup(info),
                                csv::describe_stock(m_repository.practice_totals()));
}

QString FileCommands::restore_backup_from(const QString& source) {
    // The fallback copy goes into the database's own folder, which is where the help text tells
    // the user to look.
    const QString folder = QFileInfo(m_repository.database_path()).absolutePath();
    // The name must be settled before restore_from, which is given both the source and the place
    // for the old state.
    const QString safety_copy = unused_path(folder, csv::restore_copy_filename());
    m_repository.restore_from(source, safety_copy);
    return safety_copy;
}

// ---------------------------------------------------------------------------------------------
// CSV exports

void FileCommands::ask_for_diary_export() {
    const QString path = prompts::save_file_name(m_parent, DIARY_EXPORT_TITLE, prompts::Files::Exports,
                                                 csv::diary_filename(), CSV_FILTER);
    if (path.isEmpty()) {
        return;
    }
    const QString written = written_or_warned(m_parent, EXPORT_RESULT_TITLE, EXPORT_FAILED, path,
                                              [&] { return export_diary_to(path); });
    if (!written.isEmpty()) {
        prompts::inform(m_parent, EXPORT_RESULT_TITLE, DIARY_WRITTEN.arg(written));
    }
}

// The check stands before the export call, as a write to the wrong target could not be undone. The
// full list of sessions is read before the writer starts.
QString FileCommands::export_diary_to(const QString& target) {
    refuse_working_file(m_repository, target);
    return csv::export_diary_csv(m_repository.list_practice_sessions(), target);
}

void FileCommands::ask_for_library_export() {
    const QString path = prompts::save_file_name(m_parent, LIBRARY_EXPORT_TITLE,
                                                 prompts::Files::Exports, csv::library_filename(),
                                                 CSV_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // A refused target and a failed write take the same way out: one warning, an empty result and
    // no success box.
    const QString written = written_or_warned(m_parent, EXPORT_RESULT_TITLE, EXPORT_FAILED, path,
                                              [&] { return export_library_to(path); });
    if (!written.isEmpty()) {
        prompts::inform(m_parent, EXPORT_RESULT_TITLE, LIBRARY_WRITTEN.arg(written));
    }
}

// Follows the same order as export_diary_to: check the target, read all songs, then write.
QString FileCommands::export_library_to(const QString& target) {
    refuse_working_file(m_repository, target);
    return csv::export_library_csv(m_repository.list_songs(), target);
}

} // namespace taktstube
