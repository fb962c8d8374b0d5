// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

namespace taktstube {

// A file or folder could not be created or written. The message is a German sentence for the
// user that ends with the system's own reason.
class FileError : public std::runtime_error {
public:
    // `reason` is the system's reason alone, for a short line that names no file; where the
    // thrower gives none, reason() is the whole message.
    explicit FileError(const QString& message, const QString& reason = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_reason(reason) {}
    QString message() const { return m_message; }
    QString reason() const { return m_reason.isEmpty() ? m_message : m_reason; }

private:
    QString m_message;
    QString m_reason;
};

} // namespace taktstube
