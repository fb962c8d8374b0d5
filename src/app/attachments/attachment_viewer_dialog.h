// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPixmap;
class QString;

namespace taktstube {

// Shows an image at its natural size, scrollable when it is larger than the window.
class AttachmentViewerDialog : public QDialog {
    Q_OBJECT

public:
    AttachmentViewerDialog(const QPixmap& image, const QString& title, QWidget* parent = nullptr);
};

} // namespace taktstube
