// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QIcon;

// What the program calls itself and how it looks on the desktop.
namespace taktstube::app {

inline const QString APPLICATION_DISPLAY_NAME = QStringLiteral("Taktstube");
inline const QString APPLICATION_SUBTITLE =
    QStringLiteral("Übebegleiter für die Steirische Harmonika");
inline const QString APPLICATION_ICON_FILE = QStringLiteral("taktstube.ico");
inline const QString DATABASE_FILE_NAME = QStringLiteral("taktstube.db");

QIcon application_icon();

} // namespace taktstube::app
