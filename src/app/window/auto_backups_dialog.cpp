// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/auto_backups_dialog.h"

#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"
#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/common/table_pages.h"
#include "app/window/auto_backups.h"
#include "app/window/file_commands.h"
#include "core/auto_backup.h"
#include "core/export.h"
#include "core/media.h"
#include "core/repository.h"
#include "look/window_geometry.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Builds the dialog over the folder of automatic backups. The constructor makes every widget once,
// and fill() then reads the folder and rewrites the table, the path label and the state of the
// restore button. m_paths runs parallel to the table rows, so a selected row leads straight to its
// file through chosen_path(). Settings go to AutoBackups, while a restore is handed to
// FileCommands, which does its own asking and reporting.
const QString TITLE = u"Automatische Sicherungen"_s;
// The three markers are filled in the constructor by chained arg() calls, each taking the lowest
// number still open, so days, weeks and months must come in this order.
const QString HINT =
    u"Einmal am Tag sichert die Taktstube Deinen Bestand von selbst: beim ersten Start des "
    u"Tages und beim Beenden, wenn sich seit der letzten Sicherung etwas geändert hat. Behalten "
    u"werden die Sicherungen der letzten %1 Tage, %2 Wochen und %3 Monate."_s;
const QString AUTOMATIC_LABEL = u"Automatisch sichern"_s;
const QString FOLDER_LABEL = u"Ordner:"_s;
const QString FOLDER_NAME = u"Ordner der Sicherungen"_s;
const QString CHOOSE_FOLDER_LABEL = u"Ordner wählen …"_s;
const QString CHOOSE_FOLDER_TITLE = u"Ordner für die automatischen Sicherungen"_s;
const QString OPEN_FOLDER_LABEL = u"Ordner öffnen"_s;
const QString RESTORE_LABEL = u"Wiederherstellen …"_s;
const QString EMPTY_TEXT = u"Noch keine automatischen Sicherungen."_s;
const QString MADE_HEADER = u"Gesichert am"_s;
const QString SIZE_HEADER = u"Größe"_s;
const QString CONTENT_HEADER = u"Inhalt"_s;
// Stands in the content column in place of the description when a backup cannot be inspected; the
// marker takes the reason.
const QString UNREADABLE = u"nicht lesbar: %1"_s;
// "17.12.2026 08:30", from the wall-clock value in the file's name.
const QString MADE_DATE_FORMAT = u"dd.MM.yyyy"_s;
const QString MADE_TIME_FORMAT = u"HH:mm"_s;

// Used as plain column numbers, so the order must match the header texts handed to _make_table in
// the constructor.
enum Column { MADE, SIZE, CONTENT };

// What a backup holds, in the words of the restore question: describe_backup's lines after
// its name and time, on one line.
QString content_of(const QString& path) {
    QString content;
    // Inspecting runs inside failure_of, so a failure it reports for one damaged file costs only
    // that file's content cell, and the rest of the list is still filled.
    const auto failure = store_errors::failure_of([&] {
        const QString described = csv::describe_backup(repository::inspect_backup(path));
        // The first blank line parts name and time from the content. With "Name, Zeit\n\n12
        // Stücke\n3 Anhänge" gap is 10, mid(12) keeps the part after it, and the result is "12
        // Stücke; 3 Anhänge". Without a blank line the whole text is used.
        const qsizetype gap = described.indexOf(u"\n\n"_s);
        content = (gap < 0 ? described : described.mid(gap + 2)).split(u'\n').join(u"; "_s);
    });
    return failure ? UNREADABLE.arg(*failure) : content;
}

} // namespace

// Both references are kept for the dialog's whole life, so the two objects must outlive it. The
// widgets are made without a parent and get one when the layout is set on the dialog.
AutoBackupsDialog::AutoBackupsDialog(AutoBackups& backups, FileCommands& commands, QWidget* parent)
    : QDialog(parent)
    , m_backups(backups)
    , m_commands(commands) {
    using mnemonics::with_mnemonic;
    setWindowTitle(TITLE);
    // Blocks the parent window while the dialog is open, but no unrelated top-level window.
    setWindowModality(Qt::WindowModal);

    // The numbers are the ones the backups are thinned out by.
    auto* hint = new QLabel(HINT.arg(auto_backup::KEPT_DAYS)
                                .arg(auto_backup::KEPT_WEEKS)
                                .arg(auto_backup::KEPT_MONTHS));
    hint->setObjectName(u"pageHint"_s);
    hint->setWordWrap(true);

    m_automatic = new QCheckBox(with_mnemonic(AUTOMATIC_LABEL, u'u'));
    m_automatic->setObjectName(u"automaticBackups"_s);
    // Set before the signal is connected, so showing the stored state does not write it back to
    // the settings.
    m_automatic->setChecked(m_backups.is_on());
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_backups.set_on(on); });

    auto* folder_label = new QLabel(FOLDER_LABEL);
    m_folder = new QLabel;
    m_folder->setObjectName(u"backupFolder"_s);
    // A path is outside input: never markup.
    m_folder->setTextFormat(Qt::PlainText);
    // Lets the path be marked and copied with the mouse.
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folder->setAccessibleName(FOLDER_NAME);
    auto* choose = new QPushButton(with_mnemonic(CHOOSE_FOLDER_LABEL, u'w'));
    choose->setObjectName(u"chooseFolder"_s);
    connect(choose, &QPushButton::clicked, this, &AutoBackupsDialog::choose_folder);
    auto* open = new QPushButton(with_mnemonic(OPEN_FOLDER_LABEL, u'O'));
    open->setObjectName(u"openFolder"_s);
    connect(open, &QPushButton::clicked, this, &AutoBackupsDialog::open_folder);
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_label);
    folder_row->addWidget(m_folder, 1);
    folder_row->addWidget(choose);
    folder_row->addWidget(open);

    // The headers stand in the order of the Column values.
    m_table =
        table_pages::_make_table(u"autoBackupTable"_s, {MADE_HEADER, SIZE_HEADER, CONTENT_HEADER});
    m_table->setAccessibleName(TITLE);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumSize(640, 220);
    m_empty = new QLabel(EMPTY_TEXT);
    m_empty->setObjectName(u"pageHint"_s);

    m_restore = new QPushButton(with_mnemonic(RESTORE_LABEL, u'W'));
    m_restore->setObjectName(u"restoreBackup"_s);
    connect(m_restore, &QPushButton::clicked, this, &AutoBackupsDialog::restore_chosen);
    // The lambda reads m_table and m_restore, so both must exist before the connection; fill()
    // changes the selection and can set it off.
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(!chosen_path().isEmpty()); });
    QPushButton* close = dialog_buttons::make_close_button(this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* foot = new QHBoxLayout;
    foot->addWidget(m_restore);
    foot->addStretch(1);
    foot->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(hint);
    layout->addWidget(m_automatic);
    layout->addLayout(folder_row);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_empty);
    layout->addLayout(foot);

    // Needs the folder label, the table, the empty note and the restore button, so it comes after
    // all of them.
    fill();
    if (m_table->rowCount() > 0) {
        m_table->setFocus();
    }
    // Comes last, when the content that decides the dialog's size is in place.
    fit_on_screen(this, parent);
}

// Rebuilds the list from nothing rather than comparing it with the old one. Each file found is
// inspected for its content on the calling thread, so the time taken grows with the number of
// backups.
void AutoBackupsDialog::fill() {
    const QString folder = m_backups.folder();
    m_folder->setText(QDir::toNativeSeparators(folder));
    const QList<auto_backup::BackupFile> made = auto_backup::list_backups(folder);
    // Cleared before the rows go: if their removal changes the selection, chosen_path() finds no
    // path for an old row and gives back an empty text.
    m_paths.clear();
    m_table->setRowCount(0);
    for (const auto_backup::BackupFile& backup : made) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        // The index in m_paths equals the row number, so rows must stay in the order they are
        // inserted; sorting the table would make a row lead to another row's file.
        m_paths.append(backup.path);
        const auto cell = [&](int column, const QString& text) {
            // QTableWidgetItem shows its text as plain text.
            m_table->setItem(row, column, new QTableWidgetItem(text));
        };
        cell(MADE, backup.made_at.date.toString(MADE_DATE_FORMAT) + u' ' +
                       backup.made_at.time.toString(MADE_TIME_FORMAT));
        cell(SIZE, media::format_size(backup.size));
        const QString content = content_of(backup.path);
        cell(CONTENT, content);
        // The whole line where the column cuts it short; escaped, as a tooltip reads markup.
        m_table->item(row, CONTENT)->setToolTip(content.toHtmlEscaped());
        m_table->item(row, SIZE)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Table and note share the space in the layout, and exactly one of them is meant to show.
    m_table->setVisible(!made.isEmpty());
    m_empty->setVisible(made.isEmpty());
    if (!made.isEmpty()) {
        m_table->selectRow(0);
    }
    // Set here as well as by the selection signal, because an empty folder may cause no change of
    // selection at all.
    m_restore->setEnabled(!chosen_path().isEmpty());
}

QString AutoBackupsDialog::chosen_path() const {
    const QList<QTableWidgetItem*> chosen = m_table->selectedItems();
    if (chosen.isEmpty()) {
        return {};
    }
    // Any selected cell names the row, as single selection allows no second one.
    const int row = chosen.first()->row();
    return row < m_paths.size() ? m_paths.at(row) : QString();
}

// The boolean result is not needed here, since FileCommands::restore_chosen shows its own
// question, warning and success box.
void AutoBackupsDialog::restore_chosen() {
    const QString path = chosen_path();
    if (!path.isEmpty()) {
        m_commands.restore_chosen(path);
    }
}

void AutoBackupsDialog::choose_folder() {
    const QString folder = prompts::folder_name(this, CHOOSE_FOLDER_TITLE, m_backups.folder());
    // An empty name means the choice was cancelled; the old folder and the list stay as they are.
    if (folder.isEmpty()) {
        return;
    }
    // The new folder must be stored first, because fill() asks m_backups for it again.
    m_backups.set_folder(folder);
    fill();
}

void AutoBackupsDialog::open_folder() {
    // A folder not yet made (no backup so far) opens once the first backup is there.
    QDir().mkpath(m_backups.folder());
    // fromLocalFile builds a proper file URL even from a path with a drive letter or characters
    // such as "#", which would otherwise be read as part of the URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_backups.folder()));
}

} // namespace taktstube
