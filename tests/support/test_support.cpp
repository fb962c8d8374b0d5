// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include "core/repository.h"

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
    // Must follow the names set above, since they decide which settings this object opens and
    // empties.
    QSettings().clear();
}

// An empty file and an unreadable one give the same result.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TemporaryFolder::TemporaryFolder() = default;

// Defined here, where SongRepository is a complete type, as the unique_ptr to it requires.
StoreFixture::StoreFixture() = default;

StoreFixture::~StoreFixture() {
    close();
}

SongRepository& StoreFixture::open() {
    // Replacing m_folder first would remove the old folder under a store still open in it.
    close();
    m_folder = std::make_unique<TemporaryFolder>();
    m_store = std::make_unique<SongRepository>(m_folder->database_path());
    return *m_store;
}

SongRepository& StoreFixture::reopen(const QString& path) {
    // The new store is constructed before the assignment destroys the old one, so both are open
    // for a moment.
    m_store = std::make_unique<SongRepository>(path);
    return *m_store;
}

void StoreFixture::close() {
    m_store.reset();
    m_folder.reset();
}

} // namespace taktstube::testing
