// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/help.h"

#include "app/common/dialog_buttons.h"
#include "app/identity.h"
#include "app/window/help_content.h"
#include "look/window_geometry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

// Shows the help text as rich text above a close button; the text is built once in the
// constructor, so an open window keeps the colours and values of that moment.
HelpDialog::HelpDialog(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"%1 – %2"_s.arg(app::APPLICATION_DISPLAY_NAME, help_content::HELP_TITLE));
    resize(920, 740);

    m_content = new QTextBrowser;
    // Keeps the browser widget from handing external links to the system's web browser.
    m_content->setOpenExternalLinks(false);
    m_content->setAccessibleName(help_content::HELP_TITLE);
    m_content->setHtml(help_content::help_html());

    m_close_button = new QPushButton(dialog_buttons::close_text());
    connect(m_close_button, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close_button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);
    layout->addWidget(m_content);
    layout->addLayout(buttons);

    // Runs last, because fitting and centring depend on the size set above.
    center_on_parent();
}

void HelpDialog::center_on_parent() {
    fit_on_screen(this, parentWidget());
}

} // namespace taktstube
