// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace taktstube::dialog_buttons {

inline const QString CANCEL_LABEL = QStringLiteral("Abbrechen");
inline const QString DELETE_LABEL = QStringLiteral("Löschen");
inline const QString CLOSE_LABEL = QStringLiteral("Schließen");

// "Schl&ießen": the letter stays clear of "Speichern".
QString close_text();
// A "Schließen" button of the secondary look that Enter does not reach.
QPushButton* make_close_button(QWidget* parent);

// The foot of an editing dialog: saving and cancelling on the left and, for a record that
// already exists, deleting on the right. The caller connects `save` and `remove`, and gives
// `save_label` its mnemonic; "&Abbrechen" and "&Löschen" have theirs.
struct Row {
    QHBoxLayout* layout = nullptr;
    QPushButton* save = nullptr;
    QPushButton* remove = nullptr;
};

Row make_row(QDialog* dialog, const QString& save_label, bool with_delete);

} // namespace taktstube::dialog_buttons
