// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_viewer_dialog.h"

#include "app/common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taktstube {

namespace {

constexpr QSize VIEWER_SIZE(880, 660);

} // namespace

AttachmentViewerDialog::AttachmentViewerDialog(const QPixmap& image, const QString& title,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    resize(VIEWER_SIZE);

    // The label is made without a parent because setWidget hands it to the scroll area, which then
    // owns and deletes it.
    auto* image_label = new QLabel;
    image_label->setPixmap(image);
    image_label->setAlignment(Qt::AlignCenter);
    auto* scroll_area = new QScrollArea(this);
    // A picture smaller than the view gets a label stretched to fill it, so the label's own
    // alignment does the centring. A larger picture keeps the label at the pixmap's size, and
    // scroll bars appear.
    scroll_area->setWidgetResizable(true);
    scroll_area->setAlignment(Qt::AlignCenter);
    scroll_area->setWidget(image_label);
    // A tab stop, for scrolling a large picture by keys.
    scroll_area->setAccessibleName(title);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(dialog_buttons::close_text());
    // The Close button has the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(scroll_area, 1);
    layout->addWidget(buttons);
}

} // namespace taktstube
