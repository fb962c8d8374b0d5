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

// Where every file dialog starts.
QString _documents_directory();

// The chosen path, or an empty text when the user cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                       const QString& filter);
QString save_file_name(QWidget* parent, const QString& caption, const QString& path,
                       const QString& filter);

enum class Kind { Question, Information, Warning, Critical, OpenFile, SaveFile };

struct Shown {
    Kind kind;
    QString title;
    QString text;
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
