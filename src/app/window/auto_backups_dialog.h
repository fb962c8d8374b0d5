// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace taktstube {

class AutoBackups;
class FileCommands;

// "Datei → Automatische Sicherungen …": the automatic backups newest first, with what each
// holds; one is restored the way "Sicherung einlesen …" restores a chosen file. The switch and
// the folder are kept in the settings as soon as they change.
class AutoBackupsDialog : public QDialog {
    Q_OBJECT

public:
    AutoBackupsDialog(AutoBackups& backups, FileCommands& commands, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    // Fills the list anew from the folder.
    void fill();
    // The path of the row chosen in the list, or an empty text.
    QString chosen_path() const;
    void restore_chosen();
    void choose_folder();
    void open_folder();

private:
    AutoBackups& m_backups;
    FileCommands& m_commands;
    QCheckBox* m_automatic = nullptr;
    QLabel* m_folder = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_restore = nullptr;
    QList<QString> m_paths;
};

} // namespace taktstube
