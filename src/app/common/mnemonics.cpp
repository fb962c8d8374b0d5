// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/mnemonics.h"

namespace taktstube::mnemonics {

// Matches case-sensitively: "Löschen" with 'L' gives "&Löschen". Where assertions are off, a
// missing letter leaves the label unchanged.
QString with_mnemonic(const QString& label, QChar letter) {
    const qsizetype at = label.indexOf(letter);
    Q_ASSERT(at >= 0);
    QString text = label;
    if (at >= 0)
        text.insert(at, u'&');
    return text;
}

} // namespace taktstube::mnemonics
