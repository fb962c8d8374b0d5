// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/stale_after_dialog.h"

#include "app/settings.h"
#include "look/window_geometry.h"
#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"
#include "core/practice_plan.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString STALE_DIALOG_TITLE = u"Liegengeblieben hervorheben"_s;
const QString STALE_DAYS_LABEL = u"Liegen geblieben ab (Tage)"_s;
const QString STALE_OFF_TEXT = u"gar nicht hervorheben"_s;
const QString STALE_HINT =
    u"Wurde ein Stück länger nicht geübt, steht seine Angabe unter „Zuletzt geübt“ in "
    u"Signalfarbe. Stücke, die noch nie geübt wurden, bleiben ruhig – sie stehen ohnehin ganz "
    u"oben in den Übe-Vorschlägen."_s;
const QString ACCEPT_LABEL = u"Übernehmen"_s;

} // namespace

// The widgets are created without a parent; adding them to the layouts, which end up in the
// dialog's own, gives them to the dialog, which then deletes them.
StaleAfterDialog::StaleAfterDialog(int days, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(STALE_DIALOG_TITLE);
    setWindowModality(Qt::WindowModal);

    m_days = new QSpinBox;
    // The range comes before the value, because a spin box cuts its value to the range it has:
    // with the default 0 to 99, a threshold of 120 days would become 99.
    m_days->setRange(practice_plan::STALE_HIGHLIGHT_OFF, app::MAX_STALE_AFTER_DAYS);
    // A spin box shows this text in place of the number at its minimum, so the lowest step reads
    // as the highlight being off.
    m_days->setSpecialValueText(STALE_OFF_TEXT);
    m_days->setValue(days);

    auto* form = new QFormLayout;
    form->addRow(STALE_DAYS_LABEL, m_days);

    auto* hint = new QLabel(STALE_HINT);
    hint->setObjectName(u"pageHint"_s);
    hint->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    // Only the caption changes; the button keeps its accept role, so pressing it still ends in
    // accept().
    buttons->button(QDialogButtonBox::Save)->setText(mnemonics::with_mnemonic(ACCEPT_LABEL, u'Ü'));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(mnemonics::with_mnemonic(dialog_buttons::CANCEL_LABEL, u'A'));
    cancel->setObjectName(u"secondaryButton"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);

    fit_on_screen(this, parent);
}

// Worth storing only after exec() gave Accepted, since the field keeps an edited number after a
// cancel too.
int StaleAfterDialog::chosen_days() const {
    return m_days->value();
}

} // namespace taktstube
