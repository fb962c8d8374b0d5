#include "test_support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace taktstube::testing {

void use_private_settings() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Taktstube-Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Taktstube-Test"));
    QSettings().clear();
}

TemporaryFolder::TemporaryFolder() = default;

} // namespace taktstube::testing
