// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace taktstube {

namespace {

bool takes_values_by_wheel(const QObject* object) {
    return qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
           qobject_cast<const QComboBox*>(object) != nullptr;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && takes_values_by_wheel(watched)) {
            // Qt gives these the focus on a wheel turn before the filter could refuse it.
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel && takes_values_by_wheel(watched) &&
                   !static_cast<QWidget*>(watched)->hasFocus()) {
            // Handled but not accepted: Qt hands the turn on to the parents, the scroll area.
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void guard_the_wheel(QApplication& application) {
    application.installEventFilter(new WheelGuard(&application));
}

} // namespace taktstube
