// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The program's folders in the system's temporary folder ("taktstube-…": the line icons, the
// copies of attachments). Each holds a lock file for as long as its program runs, so that a
// later start can tell the folders of a killed program from those of one still running.
namespace taktstube::temporary_folders {

inline const QString PREFIX = QStringLiteral("taktstube-");
// Hidden, so that a viewer shown the folder of a copy lists only the copy.
inline const QString LOCK_NAME = QStringLiteral(".taktstube.lock");

// Puts a lock file into `folder`, held until release(folder) or the end of the process.
// False when the lock cannot be written; the folder then counts as left over at the next start.
bool hold(const QString& folder);
// Gives the lock up, which removes its file; call it just before removing the folder.
void release(const QString& folder);

// Removes the folders of the current user in `parent` (by default the system's temporary folder)
// whose lock no running program holds, and gives back how many went. Folders without a lock file
// stay: they may belong to a program that is just making one, or to nobody we know.
int remove_left_over(const QString& parent = {});

} // namespace taktstube::temporary_folders
