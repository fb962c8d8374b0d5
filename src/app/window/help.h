// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace taktstube {

// The modal help window: the built-in help text and a close button.
class HelpDialog : public QDialog {
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);

    // Keeps the window on the screen and centres it over its parent.
    void center_on_parent();

    QTextBrowser* content_view() const { return m_content; }
    QPushButton* close_button() const { return m_close_button; }

private:
    QTextBrowser* m_content = nullptr;
    QPushButton* m_close_button = nullptr;
};

} // namespace taktstube
