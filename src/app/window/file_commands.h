// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace taktstube {

class SongRepository;
struct BackupInfo;

// The "Datei" menu: backup, restore and the two CSV exports. Every page learns of a restore
// from the store's notice of change.
class FileCommands : public QObject {
    Q_OBJECT

public:
    // `parent` carries the dialogs and boxes.
    FileCommands(SongRepository& repository, QWidget* parent);

    void ask_for_backup();
    // The companions do the work without any dialog and give back the path of the file written.
    QString save_backup_to(const QString& target);
    QString backup_message(const QString& path) const;
    void ask_for_restore();
    // Looks into the backup at `path`, asks and restores it with a fallback copy, as the menu's
    // restore does after its file window; true when it was restored.
    bool restore_chosen(const QString& path);
    QString restore_question(const BackupInfo& info) const;
    // Gives back the path of the fallback copy.
    QString restore_backup_from(const QString& source);
    void ask_for_diary_export();
    QString export_diary_to(const QString& target);
    void ask_for_library_export();
    QString export_library_to(const QString& target);

private:
    SongRepository& m_repository;
    QWidget* m_parent;
};

} // namespace taktstube
