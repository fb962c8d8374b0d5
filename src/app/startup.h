// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class QApplication;
class QLockFile;

namespace taktstube {
class MainWindow;
class SongRepository;
} // namespace taktstube

// From the command line to the running main window.
namespace taktstube::app {

struct Options {
    std::optional<QString> database;
    bool smoke_test = false;
};

// The program ends before Qt starts: help (status 0, text for stdout) or a usage error
// (status 2, text for stderr).
struct CommandLineExit {
    int status = 0;
    QString text;
};

// `arguments` includes the program name, as argv does.
std::variant<Options, CommandLineExit> parse_arguments(const QStringList& arguments);

QString default_database_path();
void configure_application(QApplication& application);
bool speak_german(QApplication& application);
void apply_theme_to_application();

// The store and the main window built on it, ready to be shown.
struct Started {
    Started();
    Started(Started&&) noexcept;
    Started& operator=(Started&&) noexcept;
    ~Started();

    // Held for the whole run and given up last: no second program opens the same file.
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<SongRepository> repository;
    std::unique_ptr<MainWindow> window;
};

// Opens the store on `path` and builds the main window on it, whose first reads belong to the
// start. When the file cannot be used (not a database, locked, written by a newer version, read
// only, or already in use by another Taktstube) gives back the German message instead; the file
// is left as it was.
std::variant<Started, QString> start(const QString& path);
// Tells why the program cannot start: on the error stream and, unless `quietly`, in a box.
void report_start_failure(const QString& message, bool quietly);

// The whole program: parse, configure, open the store, show the main window, run.
int main(int argc, char** argv);

} // namespace taktstube::app
