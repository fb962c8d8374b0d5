// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/store_errors.h"

#include "app/common/prompts.h"
#include "core/error_reasons.h"
#include "core/file_error.h"
#include "core/repository.h"

#include <QLabel>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::store_errors {

// Turns the exception being handled into a text for the user, and shows such texts in a warning
// box or an error line. Rethrowing it lets one list of handlers serve every catch block that calls
// this.
QString current_message() {
    try {
        // Outside a catch block there is nothing to rethrow, and this would end the program.
        throw;
    } catch (const InvalidArgument& refusal) {
        return refusal.message();
    } catch (const DatabaseError& error) {
        // The engine's English words alone tell the player nothing to do.
        return reasons::of(error);
    } catch (const FileError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"Unbekannter Fehler."_s;
    }
}

bool warn_if_failed(QWidget* parent, const QString& title, const std::optional<QString>& failure,
                    const QString& frame) {
    if (failure) {
        // A `frame` without %1 would show its own text and lose the message.
        prompts::warn(parent, title, frame.arg(*failure));
    }
    return !failure;
}

void show_failure(QLabel* error_line, const QString& message) {
    // Messages name titles and files from the collection.
    error_line->setTextFormat(Qt::PlainText);
    error_line->setText(message);
}

} // namespace taktstube::store_errors
