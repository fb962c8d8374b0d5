#include "app/common/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace taktstube::dialog_buttons {

Row make_row(QDialog* dialog, const QString& save_label, bool with_delete) {
    Row row;
    auto* buttons = new QDialogButtonBox;
    row.save = buttons->addButton(QDialogButtonBox::Save);
    row.save->setText(save_label);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(CANCEL_LABEL);
    cancel->setObjectName(QStringLiteral("secondaryButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The box keeps to its buttons' width; given more, it would push them to the right.
    buttons->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    row.layout = new QHBoxLayout;
    row.layout->addWidget(buttons);
    row.layout->addStretch();
    if (with_delete) {
        row.remove = new QPushButton(DELETE_LABEL);
        row.remove->setObjectName(QStringLiteral("dangerButton"));
        row.remove->setAutoDefault(false);
        row.layout->addWidget(row.remove);
    }
    return row;
}

} // namespace taktstube::dialog_buttons
