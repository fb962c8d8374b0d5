// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/text_prompt.h"

#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"

#include <QInputDialog>
#include <QLabel>
#include <utility>

namespace taktstube::attachments {

namespace {

// Asks for one line of text in a modal dialog unless a replacement function is installed; then
// that function answers and no dialog is built. The replacement is a single variable shared by
// every caller, which a guard object swaps when built and puts back when destroyed. Guards must
// therefore end in the reverse order of their creation.
const QString OK_LABEL = QStringLiteral("OK");

ReplacedTextInput::Input g_text_input_replacement;

} // namespace

std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text) {
    if (g_text_input_replacement) {
        return g_text_input_replacement(title, label, text);
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setOkButtonText(mnemonics::with_mnemonic(OK_LABEL, u'O'));
    dialog.setCancelButtonText(mnemonics::with_mnemonic(dialog_buttons::CANCEL_LABEL, u'A'));
    // The label names a stored file, which is no markup.
    for (QLabel* shown : dialog.findChildren<QLabel*>()) {
        shown->setTextFormat(Qt::PlainText);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

ReplacedTextInput::ReplacedTextInput(Input replacement)
    : m_previous(std::exchange(g_text_input_replacement, std::move(replacement))) {}

ReplacedTextInput::~ReplacedTextInput() {
    // With guard A installed first and B inside it, B's end brings back A's function and A's end
    // the empty one.
    g_text_input_replacement = std::move(m_previous);
}

} // namespace taktstube::attachments
