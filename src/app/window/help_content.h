// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The built-in help text. Its lists, limits and default numbers come from the constants the rest
// of the program uses, its colours from the current palette, so it is built anew at each opening.
namespace taktstube::help_content {

inline const QString HELP_TITLE = QStringLiteral("Bedienung und Funktionen");

// The complete help text as HTML, beginning with its style block.
QString help_html();

// The items joined with a comma and a blank.
QString _list(const QStringList& items);

// The name of the operating system the program was built for ("Windows", "macOS", "Linux").
QString _system_name();

// The folder the program keeps its data in, as the system names it.
QString _data_folder();

} // namespace taktstube::help_content
