// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/dialog_buttons.h"

#include "app/common/mnemonics.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace taktstube::dialog_buttons {

namespace {

// Builds a dialog's close button and its foot row, giving the buttons that neither save nor delete
// one shared object name. Cancel is connected here to the dialog's reject; the save and delete
// buttons go back to the caller unconnected.
const QString SECONDARY_BUTTON = QStringLiteral("secondaryButton");

} // namespace

QString close_text() {
    return mnemonics::with_mnemonic(CLOSE_LABEL, u'i');
}

QPushButton* make_close_button(QWidget* parent) {
    auto* button = new QPushButton(close_text(), parent);
    button->setObjectName(SECONDARY_BUTTON);
    // Qt makes push buttons inside a dialog auto-default, so Enter could press this one.
    button->setAutoDefault(false);
    return button;
}

Row make_row(QDialog* dialog, const QString& save_label, bool with_delete) {
    Row row;
    auto* buttons = new QDialogButtonBox;
    row.save = buttons->addButton(QDialogButtonBox::Save);
    row.save->setText(save_label);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(mnemonics::with_mnemonic(CANCEL_LABEL, u'A'));
    cancel->setObjectName(SECONDARY_BUTTON);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The box keeps to its buttons' width; given more, it would push them to the right.
    buttons->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    // Has no parent yet: the caller must put it into the dialog's layout, which then takes over
    // the widgets.
    row.layout = new QHBoxLayout;
    row.layout->addWidget(buttons);
    row.layout->addStretch();
    // Without deletion `remove` stays null, so callers test it before connecting.
    if (with_delete) {
        row.remove = new QPushButton(mnemonics::with_mnemonic(DELETE_LABEL, u'L'));
        row.remove->setObjectName(QStringLiteral("dangerButton"));
        row.remove->setAutoDefault(false);
        row.layout->addWidget(row.remove);
    }
    return row;
}

} // namespace taktstube::dialog_buttons
