// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/practice_plan.h"
#include "look/widgets.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace taktstube {

struct SuggestionRefreshOptions {
    int step = practice_plan::DEFAULT_BPM_STEP;
    // Absent: the current date at each computation.
    std::optional<QDate> today{};
    int stale_after_days = practice_plan::STALE_HIGHLIGHT_OFF;
    // The pieces whose sheet music the "Noten" button can open.
    QSet<qint64> with_sheet_music{};
};

// What to practise today: three suggestions, or the rows of the pieces found by the search
// field, each with its waiting time, tempo advice and actions. The card reads no store; the main
// window hands it the songs and diary entries and listens to its signals.
class SuggestionCard : public Card {
    Q_OBJECT

public:
    static inline const QString SUGGESTION_TITLE = QStringLiteral("Woran heute arbeiten?");
    static inline const QString SEARCH_TITLE = QStringLiteral("Gefundene Stücke");
    static inline const QString SUGGESTION_EXPLANATION = QStringLiteral(
        "Vorgeschlagen wird, was am längsten liegt. Das Tempo richtet sich danach, wie sicher die "
        "Stelle zuletzt saß. Ein anderes Stück findest Du über das Suchfeld.");
    // Where to begin says the page above the cards; the card says what it will show.
    static inline const QString EMPTY_TEXT =
        QStringLiteral("Hier stehen Vorschläge, sobald Du Stücke angelegt hast.");
    static inline const QString TEMPO_BUTTON_TEXT = QStringLiteral("Tempo ins Metronom");
    static inline const QString PRACTICE_BUTTON_TEXT = QStringLiteral("Eintragen");
    static inline const QString EDIT_BUTTON_TEXT = QStringLiteral("Bearbeiten");
    static inline const QString SHEET_MUSIC_BUTTON_TEXT = QStringLiteral("Noten");

    using RefreshOptions = SuggestionRefreshOptions;

    explicit SuggestionCard(QWidget* parent = nullptr);

    // `sessions_by_song`: each song's diary entries, newest first.
    void refresh(const QList<Song>& songs, const practice_plan::SessionsBySong& sessions_by_song,
                 const RefreshOptions& options = {});

    void _show_rows();
    // Each found piece or part with its tempo advice, in the given order.
    QList<PracticeSuggestion> _described(const QList<Song>& songs) const;
    void _clear_rows();

    // The piece the player is working on, as far as the card can tell: the one whose tempo went
    // into the metronome last while its row is still shown, else the only row shown.
    std::optional<qint64> piece_in_view() const;
    // The widgets in the rows area now: one per row, or the empty text.
    QList<QWidget*> row_widgets() const;

    QLabel* title_label() const { return m_title; }
    QLabel* explanation_label() const { return m_explanation; }
    QLineEdit* search_field() const { return m_search; }

Q_SIGNALS:
    void practice_requested(qint64 song_id, int bpm);
    void attachments_requested(qint64 song_id);
    void sheet_music_requested(qint64 song_id);
    void edit_requested(qint64 song_id);
    void tempo_requested(int bpm, const QString& category, int target_bpm);

private:
    QWidget* make_row(const PracticeSuggestion& suggestion);

    QList<Song> m_songs;
    QHash<qint64, QString> m_titles; // parts with their piece
    practice_plan::SessionsBySong m_sessions_by_song;
    RefreshOptions m_options;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<qint64> m_shown;
    std::optional<qint64> m_tempo_taken_from;
};

} // namespace taktstube
