// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_dialog.h"

#include "app/attachments/attachment_section.h"
#include "app/common/dialog_buttons.h"
#include "core/repository.h"
#include "look/window_geometry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

constexpr int DIALOG_MINIMUM_WIDTH = 820;

} // namespace

// `song` is needed only during construction, for its title and id. The section reads the store
// while it is being built, so a failing read also leaves this constructor as an exception.
AttachmentDialog::AttachmentDialog(SongRepository& repository, const Song& song, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(song.title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(DIALOG_MINIMUM_WIDTH);

    m_section = new AttachmentSection(repository, song.id, this);
    QPushButton* close_button = dialog_buttons::make_close_button(this);
    // The section writes each change to the store at once, so closing has nothing to save or
    // discard.
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(m_section);
    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);

    // Comes last, when the layout already holds the section and the close button and the window's
    // size can follow from them.
    fit_on_screen(this, parent);
}

} // namespace taktstube
