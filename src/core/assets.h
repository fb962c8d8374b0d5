// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;

namespace taktstube {

// Resource path of the named file in the embedded "assets" directory; existence is not checked.
QString asset_path(const QString& name);

} // namespace taktstube
