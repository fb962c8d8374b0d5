// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/identity.h"

#include "core/assets.h"

#include <QGuiApplication>
#include <QIcon>

namespace taktstube::app {

QIcon application_icon() {
    // Reading the icon file decodes every size in it; once it is the application's icon, the
    // windows share that copy.
    static qint64 loaded = 0;
    const QIcon current = QGuiApplication::windowIcon();
    if (loaded != 0 && current.cacheKey() == loaded) {
        return current;
    }
    const QIcon icon(asset_path(APPLICATION_ICON_FILE));
    loaded = icon.cacheKey();
    return icon;
}

} // namespace taktstube::app
