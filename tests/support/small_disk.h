// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace taktstube::testing {

// A tiny disk of its own at `folder`: full after 16 KiB, or read-only, so that even the
// administrator cannot write there. Only the administrator may mount one, and only where the
// system lets him.
class SmallDisk {
public:
    enum class Kind { Full, ReadOnly };

    SmallDisk(const QString& folder, Kind kind);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace taktstube::testing
