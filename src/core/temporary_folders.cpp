// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/temporary_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <memory>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace taktstube::temporary_folders {

namespace {

QMutex g_mutex;

// Never destroyed: a lock still held at the end of the process is removed with its folder, or
// left stale with a folder nobody removed, which the next start then clears away. Unlocking a
// lock whose folder went first would only earn a warning.
std::map<QString, std::unique_ptr<QLockFile>>& held() {
    static auto* locks = new std::map<QString, std::unique_ptr<QLockFile>>;
    return *locks;
}

QString lock_path(const QString& folder) {
    return QDir(folder).filePath(LOCK_NAME);
}

bool owned_by_user(const QFileInfo& folder) {
#if defined(Q_OS_UNIX)
    return folder.ownerId() == ::geteuid();
#else
    Q_UNUSED(folder);
    return true;
#endif
}

} // namespace

bool hold(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(lock_path(folder));
    // Stale only once its program has ended, however long that ran.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        return false;
    }
    const QMutexLocker locker(&g_mutex);
    held()[QDir::cleanPath(folder)] = std::move(lock);
    return true;
}

void release(const QString& folder) {
    const QMutexLocker locker(&g_mutex);
    held().erase(QDir::cleanPath(folder));
}

int remove_left_over(const QString& parent) {
    const QDir place(parent.isEmpty() ? QDir::tempPath() : parent);
    if (place.path().isEmpty()) {
        return 0;
    }
    int removed = 0;
    const QFileInfoList folders =
        place.entryInfoList({PREFIX + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || !owned_by_user(folder)) {
            continue;
        }
        {
            const QMutexLocker locker(&g_mutex);
            if (held().count(QDir::cleanPath(folder.absoluteFilePath())) != 0) {
                continue;
            }
        }
        const QString lock_file = lock_path(folder.absoluteFilePath());
        if (!QFileInfo(lock_file).isFile()) {
            continue;
        }
        // Taking the lock proves that its program is gone (QLockFile checks the process that
        // wrote it); while we hold it, no other start removes the same folder.
        QLockFile lock(lock_file);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            continue;
        }
        // Given up first, so that no warning comes about a vanished lock file.
        lock.unlock();
        if (QDir(folder.absoluteFilePath()).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}

} // namespace taktstube::temporary_folders
