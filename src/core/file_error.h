#pragma once

#include <QString>
#include <stdexcept>

namespace taktstube {

// A file or folder could not be created or written. The message is a German sentence for the
// user that ends with the system's own reason.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace taktstube
