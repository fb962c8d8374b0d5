// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace taktstube {
class SongRepository;
}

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

// A fresh store in a temporary folder for each test function: open() in init(), close() in
// cleanup(), so no test sees what an earlier one wrote. The store always closes before its
// folder is removed, also when the fixture itself goes.
class StoreFixture {
public:
    StoreFixture();
    ~StoreFixture();
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    // A new folder and an empty store on its database path, in place of any earlier ones.
    SongRepository& open();
    // A store on `path` in place of the current one, which closes once the new one is open;
    // the folder stays.
    SongRepository& reopen(const QString& path);
    // Closes the store, then removes its folder.
    void close();

    // Only between open() and close().
    SongRepository& store() const { return *m_store; }
    const TemporaryFolder& folder() const { return *m_folder; }

private:
    std::unique_ptr<TemporaryFolder> m_folder;
    std::unique_ptr<SongRepository> m_store;
};

} // namespace taktstube::testing
