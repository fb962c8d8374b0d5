// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

namespace taktstube {

// Spin boxes and drop-down lists take the mouse wheel only once they have the focus (by click or
// Tab). Without this, scrolling a page changes whatever tempo box slides under the pointer.
// Installed once on the application; the wheel then scrolls the page around such a control.
void guard_the_wheel(QApplication& application);

} // namespace taktstube
