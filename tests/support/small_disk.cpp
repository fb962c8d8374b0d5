// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_disk.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace taktstube::testing {

SmallDisk::SmallDisk(const QString& folder, Kind kind)
    : m_folder(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
#ifdef Q_OS_LINUX
    // When the mount fails, the folder made above remains an ordinary one with neither limit, so a
    // test has to ask mounted() first.
    m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs",
                        kind == Kind::ReadOnly ? MS_RDONLY : 0, "size=16k") == 0;
#else
    Q_UNUSED(kind);
#endif
}

SmallDisk::~SmallDisk() {
#ifdef Q_OS_LINUX
    // Detaching works even while files on the disk are still open.
    if (m_mounted) {
        ::umount2(m_folder.constData(), MNT_DETACH);
    }
#endif
}

} // namespace taktstube::testing
