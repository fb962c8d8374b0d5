// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace taktstube::text {

// Full Unicode case folding ("Straße" → "strasse"); Qt's own folding keeps ß as it is.
QString fold_case(const QString& text);

} // namespace taktstube::text
