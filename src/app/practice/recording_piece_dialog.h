// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QDialog>
#include <QList>
#include <optional>

// Declares the dialog that asks for a recording's piece and hands back the id of the chosen song.
// It is run with exec(), after which the caller reads chosen_song_id().
class QComboBox;
class QLineEdit;
class QPushButton;

namespace taktstube {

// Asks which piece a recording belongs to, when the practice page shows none in particular.
class RecordingPieceDialog : public QDialog {
    Q_OBJECT

public:
    static inline const QString TITLE = QStringLiteral("Aufnahme speichern");
    static inline const QString QUESTION = QStringLiteral("Zu welchem Stück gehört die Aufnahme?");
    static inline const QString PIECE_LABEL = QStringLiteral("Stück:");
    static inline const QString SAVE_LABEL = QStringLiteral("Speichern");
    static constexpr int MINIMUM_WIDTH = 480;

    RecordingPieceDialog(const QList<Song>& songs, QWidget* parent = nullptr);

    // Empty while nothing is selected or a heading is, so check it before use.
    std::optional<qint64> chosen_song_id() const;
    QComboBox* piece_chooser() const { return m_piece; }
    QLineEdit* search_field() const { return m_search; }
    QPushButton* save_button() const { return m_save; }

private:
    void fill();

    // The full list, never narrowed by a search, so clearing the search field brings every piece
    // back.
    QList<Song> m_songs;
    QComboBox* m_piece = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace taktstube
