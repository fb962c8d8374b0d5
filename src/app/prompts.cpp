/*
 * Puts message boxes and file dialogs behind free functions that can be answered by a script
 * instead of a person. Each function looks at one file-wide script pointer first: when set, the
 * call is recorded and answered from the script's queues, and no window opens; when null, the Qt
 * dialog runs. A ScriptedPrompts object sets the pointer for its lifetime, so the script must
 * outlive it.
 */
#include "app/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace taktstube::prompts {

namespace {

Script* g_script = nullptr;

// Dereferences the script unchecked, so callers must have found it non-null first.
void record(Kind kind, const QString& title, const QString& text) {
    g_script->shown.append({kind, title, text});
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

// Keeps the script that was active before, so scopes can nest; they must end in reverse order, or
// a stale pointer is put back.
ScriptedPrompts::ScriptedPrompts(Script& script)
    : m_previous(g_script) {
    g_script = &script;
}

ScriptedPrompts::~ScriptedPrompts() {
    g_script = m_previous;
}

// Under a script `preselected` has no effect: answers are used up front to back, and an empty
// queue counts as No.
bool ask(QWidget* parent, const QString& title, const QString& text, Default preselected) {
    if (g_script != nullptr) {
        record(Kind::Question, title, text);
        if (g_script->answers.empty()) {
            return false;
        }
        const bool answer = g_script->answers.front();
        g_script->answers.pop_front();
        return answer;
    }
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 preselected == Default::Yes ? QMessageBox::Yes
                                                             : QMessageBox::No) == QMessageBox::Yes;
}

void inform(QWidget* parent, const QString& title, const QString& text) {
    if (g_script != nullptr) {
        record(Kind::Information, title, text);
        return;
    }
    QMessageBox::information(parent, title, text);
}

void warn(QWidget* parent, const QString& title, const QString& text) {
    if (g_script != nullptr) {
        record(Kind::Warning, title, text);
        return;
    }
    QMessageBox::warning(parent, title, text);
}

void critical(QWidget* parent, const QString& title, const QString& text) {
    if (g_script != nullptr) {
        record(Kind::Critical, title, text);
        return;
    }
    QMessageBox::critical(parent, title, text);
}

namespace {

// With no path left the result is a null string, which is also what Qt's file dialogs return on
// cancel.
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
