// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

namespace taktstube::mnemonics {

// Gives each text of one menu or window a mnemonic letter of its own: the first free initial of
// one of its words, else its first free letter. `taken` holds the letters given so far
// (lower case); a text without a free letter stays without one. A "&" in the text is kept as
// one.
QString marked(const QString& text, QSet<QChar>& taken);

} // namespace taktstube::mnemonics
