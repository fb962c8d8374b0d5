// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace taktstube {

namespace song_dialog {

inline const QString NEW_SONG_TITLE = QStringLiteral("Neues Stück / Teil");
inline const QString EDIT_SONG_TITLE = QStringLiteral("Stück / Teil bearbeiten");
inline const QString NO_PARENT_LABEL = QStringLiteral("Stück auswählen");
inline const QStringList STATUS_CHOICES = {QStringLiteral("Lerne ich"), QStringLiteral("Kann ich"),
                                           QStringLiteral("Auffrischen")};
inline const QString PART_CATEGORY_HINT =
    QStringLiteral("Ein Teil liegt in derselben Kategorie wie sein Stück.");
inline const QString PIECE_CATEGORY_HINT =
    QStringLiteral("Die Stückliste hat für jede Kategorie einen eigenen Reiter.");
inline const QString MISSING_TITLE_ERROR = QStringLiteral("Bitte gib dem Stück einen Namen.");
inline const QString DELETE_SONG_TITLE = QStringLiteral("Stück löschen?");

// The question before a piece or part is deleted; `part_count` names the parts that go along.
QString delete_song_question(const QString& title, qsizetype part_count);

} // namespace song_dialog

struct SongDialogOptions {
    std::optional<Song> song{}; // the entry to edit; absent for a new one
    QString default_category = NO_CATEGORY;
};

// Creates, edits or deletes a piece or part; ends accepted after saving or deleting.
class NewSongDialog : public QDialog {
    Q_OBJECT

public:
    NewSongDialog(SongRepository& repository, QWidget* parent,
                  const SongDialogOptions& options = {});

    void save();
    // Asks first; only for an existing entry.
    void delete_song();

    // Reads the pieces anew; a failure shows in the error line and keeps the choices.
    void _fill_parent_choices();
    void _show_parent_choices(const QList<Song>& songs);
    void _update_category_state();

    QLineEdit* title_field() const { return m_title; }
    QLineEdit* parent_search_field() const { return m_parent_search; }
    QComboBox* parent_chooser() const { return m_parent; }
    QComboBox* category_chooser() const { return m_category; }
    QLabel* category_hint() const { return m_category_hint; }
    QComboBox* status_chooser() const { return m_status; }
    QSpinBox* current_bpm_field() const { return m_current_bpm; }
    QSpinBox* target_bpm_field() const { return m_target_bpm; }
    QPlainTextEdit* notes_field() const { return m_notes; }
    QCheckBox* stage_box(int index) const { return m_stages.at(index); }
    QLabel* error_label() const { return m_error; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* delete_button() const { return m_delete_button; }

private:
    std::optional<qint64> chosen_parent() const;

    SongRepository& m_repository;
    std::optional<Song> m_song;

    QLineEdit* m_title = nullptr;
    QLineEdit* m_parent_search = nullptr;
    QComboBox* m_parent = nullptr;
    QComboBox* m_category = nullptr;
    QLabel* m_category_hint = nullptr;
    QComboBox* m_status = nullptr;
    QSpinBox* m_current_bpm = nullptr;
    QSpinBox* m_target_bpm = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QList<QCheckBox*> m_stages;
    QLabel* m_error = nullptr;
    QPushButton* m_save_button = nullptr;
    QPushButton* m_delete_button = nullptr;
    // Once the player sets a tempo, choosing a piece no longer brings the piece's tempos.
    bool m_tempo_set_by_hand = false;
};

} // namespace taktstube
