#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace taktstube::testing {

// Sends settings and standard paths to a private test location and empties the test settings,
// so no test ever reads or writes the user's real settings or data.
void use_private_settings();

// The whole content of a file, or nothing when it cannot be read.
QByteArray read_file(const QString& path);

// A temporary folder with a path for a database file inside a subfolder that does not exist yet.
class TemporaryFolder {
public:
    TemporaryFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString database_path() const { return m_dir.filePath(QStringLiteral("daten/taktstube.db")); }

private:
    QTemporaryDir m_dir;
};

} // namespace taktstube::testing
