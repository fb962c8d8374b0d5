// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/mnemonics.h"

namespace taktstube::mnemonics {

namespace {

bool starts_word(const QString& text, qsizetype at) {
    return at == 0 || !text.at(at - 1).isLetterOrNumber();
}

} // namespace

QString marked(const QString& text, QSet<QChar>& taken) {
    qsizetype chosen = -1;
    for (const bool initials_only : {true, false}) {
        for (qsizetype at = 0; at < text.size() && chosen < 0; ++at) {
            const QChar letter = text.at(at).toLower();
            if (text.at(at).isLetter() && !taken.contains(letter) &&
                (!initials_only || starts_word(text, at)))
                chosen = at;
        }
    }
    QString result = text;
    result.replace(u'&', QStringLiteral("&&"));
    if (chosen < 0)
        return result;
    taken.insert(text.at(chosen).toLower());
    // Every "&" before the letter became two.
    const qsizetype shift = text.left(chosen).count(u'&');
    result.insert(chosen + shift, u'&');
    return result;
}

} // namespace taktstube::mnemonics
