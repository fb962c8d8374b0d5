// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include <QList>
#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace taktstube::text {

// Folds a text for caseless comparison with ICU, in a UTF-16 buffer from which the used part is
// copied into a new QString. An empty text comes back unchanged.
QString fold_case(const QString& text) {
    if (text.isEmpty())
        return text;
    static_assert(sizeof(UChar) == sizeof(char16_t));
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = static_cast<int32_t>(text.size());
    // Full folding grows a text at most threefold (e.g. ΐ → ΐ); ask ICU if that ever changes.
    QList<UChar> folded(length * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source,
                                   length, U_FOLD_CASE_DEFAULT, &status);
    // On overflow ICU still reports the full length, so the second attempt fits. The status must
    // be cleared first, because ICU does nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        folded.resize(needed + 1);
        status = U_ZERO_ERROR;
        needed = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source, length,
                               U_FOLD_CASE_DEFAULT, &status);
    }
    // Should ICU fail, Qt's simpler folding still gives a usable result.
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(folded.constData()), needed);
}

} // namespace taktstube::text
