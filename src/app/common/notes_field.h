// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QPlainTextEdit;

namespace taktstube::notes_field {

// Tab and Shift+Tab leave `field` for the next or previous control, as in every other field of a
// form; Ctrl+Tab writes a tab into the text.
void leave_on_tab(QPlainTextEdit* field);

} // namespace taktstube::notes_field
