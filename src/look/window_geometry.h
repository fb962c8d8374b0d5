// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

class QRect;
class QWidget;

namespace taktstube {

// Keeps a window on its screen, centred on `parent` when given.
void fit_on_screen(QWidget* window, QWidget* parent = nullptr);
// The rectangle `fit_on_screen` gives a window whose frame is `frame`, on a screen whose free
// area is `available` (absent without a screen), centred on `parent` when given.
QRect fitted_geometry(const QRect& frame, const std::optional<QRect>& available,
                      const std::optional<QRect>& parent);

} // namespace taktstube
