// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace taktstube {

namespace practice_dialog {

inline const QString NEW_ENTRY_TITLE = QStringLiteral("Übeeintrag speichern");
inline const QString EDIT_ENTRY_TITLE = QStringLiteral("Übeeintrag bearbeiten");
inline const QString ALL_CATEGORIES_LABEL = QStringLiteral("Alle");
inline const QString EMPTY_CATEGORY_ERROR =
    QStringLiteral("In dieser Kategorie liegt noch kein Stück.");
inline const QString NO_SONGS_ERROR = QStringLiteral("Lege zuerst ein Stück in der Bibliothek an.");
inline const QString DELETE_ENTRY_TITLE = QStringLiteral("Eintrag löschen?");
inline constexpr int DEFAULT_DURATION = 30;
inline constexpr int MIN_DURATION = 1;
inline constexpr int MAX_DURATION = 600;
inline constexpr int MIN_BPM = 30;
inline constexpr int MAX_BPM = 240;
// Offered when there is no piece to take a tempo from.
inline constexpr int FALLBACK_BPM = 70;

// "Möchtest Du den Tagebucheintrag zu „{title}“ wirklich löschen?" — asked by the dialog and by
// the diary's row menu.
QString delete_entry_question(const QString& song_title);

} // namespace practice_dialog

struct PracticeDialogOptions {
    std::optional<PracticeSession> session{}; // the entry to edit; absent for a new one
    std::optional<qint64> song_id{};          // the piece to start at, with its category
    std::optional<int> duration_minutes{};    // clamped to 1 … 600
    std::optional<int> practiced_bpm{};
};

// Enters a practice session into the diary, or changes or deletes one. Ends accepted after a
// save or a delete.
class PracticeDialog : public QDialog {
    Q_OBJECT

public:
    PracticeDialog(SongRepository& repository, QWidget* parent,
                   const PracticeDialogOptions& options = {});

    void save();
    // Asks first; only for an existing entry.
    void delete_entry();

    void _fill_song_choices();
    void _show_song_progress();
    void _start_at_the_last_entry();
    void _select_song(qint64 song_id);

    // The chosen piece's id, or absent when the chooser is empty.
    std::optional<qint64> chosen_song_id() const;

    QComboBox* category_chooser() const { return m_category; }
    QLineEdit* song_search_field() const { return m_song_search; }
    QComboBox* song_chooser() const { return m_song; }
    QDateTimeEdit* practiced_at_field() const { return m_practiced_at; }
    QSpinBox* duration_field() const { return m_duration; }
    QSpinBox* bpm_field() const { return m_bpm; }
    QPlainTextEdit* notes_field() const { return m_notes; }
    QCheckBox* stage_box(int index) const { return m_stages.at(index); }
    QLabel* error_label() const { return m_error; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* delete_button() const { return m_delete_button; }

private:
    const Song* song_by_id(qint64 id) const;
    void preset_stages(const Song& song);

    SongRepository& m_repository;
    std::optional<PracticeSession> m_session;
    QList<Song> m_songs;
    QList<Song> m_choices; // m_songs with each part named with its piece

    QComboBox* m_category = nullptr;
    QLineEdit* m_song_search = nullptr;
    QComboBox* m_song = nullptr;
    QDateTimeEdit* m_practiced_at = nullptr;
    QSpinBox* m_duration = nullptr;
    QSpinBox* m_bpm = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QList<QCheckBox*> m_stages;
    QLabel* m_error = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_delete_button = nullptr;
};

} // namespace taktstube
