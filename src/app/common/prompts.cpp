#include "app/common/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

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

// Every box shows its text as plain text: titles, notes and file names in it come from the
// collection, which may be someone else's, and must never be read as markup.
struct Box {
    Box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok)
        : box(icon, title, text, buttons, parent) {
        box.setTextFormat(Qt::PlainText);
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

QString next_path(Kind kind, const QString& caption) {
    record(kind, caption, QString());
    if (g_script->paths.empty()) {
        return {};
    }
    QString path = g_script->paths.front();
    g_script->paths.pop_front();
    return path;
}

} // namespace

QString open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                       const QString& filter) {
    if (g_script != nullptr) {
        return next_path(Kind::OpenFile, caption);
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& path,
                       const QString& filter) {
    if (g_script != nullptr) {
        return next_path(Kind::SaveFile, caption);
    }
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

} // namespace taktstube::prompts
