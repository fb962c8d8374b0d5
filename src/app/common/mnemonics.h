// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

namespace taktstube::mnemonics {

// `label` with its mnemonic before the first `letter`: Alt and the letter choose the menu entry
// or press the button. Label constants stay without one, for the texts that name them; each
// menu or window picks letters that none other of its entries has, and the same letter for the
// same word everywhere (Alt+S saves, Alt+A cancels, Alt+L deletes).
QString with_mnemonic(const QString& label, QChar letter);

} // namespace taktstube::mnemonics
