// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <utility>

class QLabel;
class QWidget;

// Every user action, timer and refresh that reaches the store or the file system runs through
// these: an exception that left a Qt event handler would end the program and lose whatever the
// player had typed. The store rolls back on failure, so a caught failure has written nothing.
namespace taktstube::store_errors {

// The message of the exception being handled: the German sentence of a refusal or file error,
// the German reason for a database error's code (with the engine's own words where they tell
// more), the text of any other exception.
QString current_message();

// Writes `message` into a dialog's error line.
void show_failure(QLabel* error_line, const QString& message);

// Runs `action`; any failure comes back as its message, success as nothing.
template <typename Action> std::optional<QString> failure_of(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (...) {
        return current_message();
    }
    return std::nullopt;
}

// A failure becomes a warning box with `title`; `frame` takes the message as %1. True when
// there was none.
bool warn_if_failed(QWidget* parent, const QString& title, const std::optional<QString>& failure,
                    const QString& frame = QStringLiteral("%1"));

// Runs `action`; a failure becomes a warning box as above. True when the action ran through.
template <typename Action>
bool warn_on_failure(QWidget* parent, const QString& title, Action&& action,
                     const QString& frame = QStringLiteral("%1")) {
    return warn_if_failed(parent, title, failure_of(std::forward<Action>(action)), frame);
}

// Runs `action`; a failure is shown in the dialog's error line, which the dialog keeps open.
// True when the action ran through.
template <typename Action> bool show_on_failure(QLabel* error_line, Action&& action) {
    const std::optional<QString> failure = failure_of(std::forward<Action>(action));
    if (failure) {
        show_failure(error_line, *failure);
    }
    return !failure;
}

} // namespace taktstube::store_errors
