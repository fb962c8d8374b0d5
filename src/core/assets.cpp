// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/assets.h"

#include <QString>

namespace taktstube {

// Prepends the resource prefix: "icon.svg" becomes ":/assets/icon.svg".
QString asset_path(const QString& name) {
    return QStringLiteral(":/assets/") + name;
}

} // namespace taktstube
