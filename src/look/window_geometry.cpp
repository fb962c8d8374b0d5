// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/window_geometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace taktstube {

QRect fitted_geometry(const QRect& frame, const std::optional<QRect>& available,
                      const std::optional<QRect>& parent) {
    QRect rect = frame;
    if (available) {
        rect.setWidth(std::min(rect.width(), std::max(available->width() - 80, 320)));
        rect.setHeight(std::min(rect.height(), std::max(available->height() - 80, 240)));
    }
    if (parent) {
        rect.moveCenter(parent->center());
    } else if (available) {
        rect.moveCenter(available->center());
    } else {
        return rect;
    }
    if (available) {
        rect.moveLeft(
            std::max(available->left(), std::min(rect.left(), available->right() - rect.width())));
        rect.moveTop(
            std::max(available->top(), std::min(rect.top(), available->bottom() - rect.height())));
    }
    return rect;
}

void fit_on_screen(QWidget* window, QWidget* parent) {
    // A window that was never sized still has Qt's placeholder size and would take its real one
    // only when shown, around the corner placed here; give it that size now.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }
    QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    std::optional<QRect> available;
    if (screen != nullptr) {
        available = screen->availableGeometry();
    }
    const QRect frame = window->frameGeometry();
    const QRect fitted = fitted_geometry(
        frame, available, parent ? std::optional<QRect>(parent->geometry()) : std::nullopt);
    if (fitted.size() != frame.size()) {
        // The frame adds its decoration to the client size; shrink the client by the same amount.
        window->resize(window->width() - (frame.width() - fitted.width()),
                       window->height() - (frame.height() - fitted.height()));
    }
    if (parent || available) {
        window->move(fitted.topLeft());
    }
}

} // namespace taktstube
