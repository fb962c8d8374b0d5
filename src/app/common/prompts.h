// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <Qt>
#include <QString>
#include <QStringList>
#include <deque>

class QWidget;

// Every message box and file dialog of the program goes through these functions, so that tests
// can answer them without real modal windows.
namespace taktstube::prompts {

enum class Default { No, Yes };

// A Yes/No question, No preselected unless said otherwise; true for Yes.
bool ask(QWidget* parent, const QString& title, const QString& text,
         Default preselected = Default::No);
void inform(QWidget* parent, const QString& title, const QString& text);
void warn(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);

// Where a file window starts before its kind was ever used.
QString _documents_directory();

// The kinds of file windows; each starts in the folder a file of its kind was last chosen in.
enum class Files { Backups, Exports, Attachments, SavedAttachments };

// That folder while it still exists, the documents folder otherwise.
QString _start_folder(Files files);

// The chosen path, or an empty text when the user cancelled. A save window offers `name` in its
// kind's folder.
QString open_file_name(QWidget* parent, const QString& caption, Files files,
                       const QString& filter);
QString save_file_name(QWidget* parent, const QString& caption, Files files, const QString& name,
                       const QString& filter);
// The chosen folder, or an empty text when the user cancelled; the window starts at `start`.
QString folder_name(QWidget* parent, const QString& caption, const QString& start);

enum class Kind { Question, Information, Warning, Critical, OpenFile, SaveFile, Folder };

struct Shown {
    Kind kind;
    QString title;
    QString text; // for a file window, the folder or path it starts at
    // How the box would have read its text.
    Qt::TextFormat format = Qt::PlainText;
};

// While a script is installed nothing modal opens: questions take the next answer (No when none
// is left), file dialogs the next path (cancelled when none is left), and everything shown is
// recorded in order.
struct Script {
    std::deque<bool> answers;
    std::deque<QString> paths;
    QList<Shown> shown;

    QStringList texts_of(Kind kind) const;
};

// Installs `script` until the returned guard goes out of scope.
class ScriptedPrompts {
public:
    explicit ScriptedPrompts(Script& script);
    ~ScriptedPrompts();
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

private:
    Script* m_previous;
};

} // namespace taktstube::prompts
