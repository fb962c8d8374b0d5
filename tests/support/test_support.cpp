#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace taktstube::testing {

void use_private_settings() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Taktstube-Test"));
    // One settings file per test program, so programs running side by side never meet.
    QCoreApplication::setApplicationName(
        QStringLiteral("Taktstube-Test-") +
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QSettings().clear();
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TemporaryFolder::TemporaryFolder() = default;

} // namespace taktstube::testing
