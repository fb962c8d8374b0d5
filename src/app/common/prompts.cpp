// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/prompts.h"

#include "app/settings.h"
#include "look/theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::prompts {

namespace {

Script* g_script = nullptr;

void record(Kind kind, const QString& title, const QString& text) {
    g_script->shown.append({kind, title, text, Qt::PlainText});
}

} // namespace

QStringList Script::texts_of(Kind kind) const {
    QStringList texts;
    for (const Shown& item : shown) {
        if (item.kind == kind) {
            texts.append(item.text);
        }
    }
    return texts;
}

ScriptedPrompts::ScriptedPrompts(Script& script)
    : m_previous(g_script) {
    g_script = &script;
}

ScriptedPrompts::~ScriptedPrompts() {
    g_script = m_previous;
}

namespace {

// The style's stock symbols come from another look altogether: the box gets the program's own
// line drawing in the appearance's colours instead, at the size the style gives a box's symbol.
// (The style sheet takes the pictures off the buttons of every button box.)
void use_own_symbol(QMessageBox& box, QMessageBox::Icon icon) {
    const theme::Palette& palette = theme::current();
    QString name;
    QColor colour = palette.HEADING;
    switch (icon) {
    case QMessageBox::Question:
        name = u"question"_s;
        break;
    case QMessageBox::Information:
        name = u"information"_s;
        break;
    case QMessageBox::Warning:
        name = u"warning"_s;
        break;
    case QMessageBox::Critical:
        name = u"critical"_s;
        colour = palette.ERROR_TEXT;
        break;
    case QMessageBox::NoIcon:
        return;
    }
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    box.setIconPixmap(theme::icon(name, colour).pixmap(QSize(size, size), box.devicePixelRatio()));
}

// Every box shows its text as plain text: titles, notes and file names in it come from the
// collection, which may be someone else's, and must never be read as markup.
struct Box {
    Box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok)
        : box(icon, title, text, buttons, parent) {
        box.setTextFormat(Qt::PlainText);
        use_own_symbol(box, icon);
    }
    QMessageBox box;
};

// Records the box instead of showing it while a script is installed; true when it did.
bool scripted(Kind kind, const Box& shown) {
    if (g_script == nullptr) {
        return false;
    }
    g_script->shown.append({kind, shown.box.windowTitle(), shown.box.text(), shown.box.textFormat()});
    return true;
}

void show(Kind kind, QWidget* parent, QMessageBox::Icon icon, const QString& title,
          const QString& text) {
    Box shown(parent, icon, title, text);
    if (!scripted(kind, shown)) {
        shown.box.exec();
    }
}

} // namespace

bool ask(QWidget* parent, const QString& title, const QString& text, Default preselected) {
    Box shown(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    shown.box.setDefaultButton(preselected == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
    if (scripted(Kind::Question, shown)) {
        if (g_script->answers.empty()) {
            return false;
        }
        const bool answer = g_script->answers.front();
        g_script->answers.pop_front();
        return answer;
    }
    return shown.box.exec() == QMessageBox::Yes;
}

void inform(QWidget* parent, const QString& title, const QString& text) {
    show(Kind::Information, parent, QMessageBox::Information, title, text);
}

void warn(QWidget* parent, const QString& title, const QString& text) {
    show(Kind::Warning, parent, QMessageBox::Warning, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text) {
    show(Kind::Critical, parent, QMessageBox::Critical, title, text);
}

QString _documents_directory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace {

QString folder_key(Files files) {
    switch (files) {
    case Files::Backups:
        return app::LAST_FOLDER_SETTING.arg(u"backups"_s);
    case Files::Exports:
        return app::LAST_FOLDER_SETTING.arg(u"exports"_s);
    case Files::Attachments:
        return app::LAST_FOLDER_SETTING.arg(u"attachments"_s);
    case Files::SavedAttachments:
        return app::LAST_FOLDER_SETTING.arg(u"saved_attachments"_s);
    }
    return {};
}

// The folder of a chosen file is where the next window of its kind starts.
QString remembered(Files files, const QString& chosen) {
    if (!chosen.isEmpty()) {
        QSettings settings;
        settings.setValue(folder_key(files), QFileInfo(chosen).absolutePath());
    }
    return chosen;
}

QString next_path(Kind kind, const QString& caption, const QString& start) {
    record(kind, caption, start);
    if (g_script->paths.empty()) {
        return {};
    }
    QString path = g_script->paths.front();
    g_script->paths.pop_front();
    return path;
}

} // namespace

QString _start_folder(Files files) {
    const QString folder = QSettings().value(folder_key(files)).toString();
    // A folder since removed, or a value edited by hand, falls back to the documents.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    return _documents_directory();
}

QString open_file_name(QWidget* parent, const QString& caption, Files files,
                       const QString& filter) {
    const QString start = _start_folder(files);
    if (g_script != nullptr) {
        return remembered(files, next_path(Kind::OpenFile, caption, start));
    }
    return remembered(files, QFileDialog::getOpenFileName(parent, caption, start, filter));
}

QString save_file_name(QWidget* parent, const QString& caption, Files files, const QString& name,
                       const QString& filter) {
    const QString start = QDir(_start_folder(files)).filePath(name);
    if (g_script != nullptr) {
        return remembered(files, next_path(Kind::SaveFile, caption, start));
    }
    return remembered(files, QFileDialog::getSaveFileName(parent, caption, start, filter));
}

QString folder_name(QWidget* parent, const QString& caption, const QString& start) {
    if (g_script != nullptr) {
        return next_path(Kind::Folder, caption, start);
    }
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

} // namespace taktstube::prompts
