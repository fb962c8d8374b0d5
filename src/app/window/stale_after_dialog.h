// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QSpinBox;

namespace taktstube {

// Asks after how many days a piece left lying is highlighted in the library; 0 switches the
// highlight off.
class StaleAfterDialog : public QDialog {
    Q_OBJECT

public:
    StaleAfterDialog(int days, QWidget* parent = nullptr);

    int chosen_days() const;
    QSpinBox* days_field() const { return m_days; }

private:
    QSpinBox* m_days = nullptr;
};

} // namespace taktstube
