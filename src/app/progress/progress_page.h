// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/common/page.h"

namespace taktstube {

class SongRepository;
class StatTile;
class WeeklyPracticeChart;

namespace progress_page {

inline const QString TOTAL_TIME_CAPTION = QStringLiteral("Übezeit insgesamt");
inline const QString SESSIONS_CAPTION = QStringLiteral("Übeeinheiten");
inline const QString SONGS_CAPTION = QStringLiteral("Stücke und Teile");
inline const QString ERROR_FREE_CAPTION = QStringLiteral("davon fehlerfrei");
inline const QString SINCE_CAPTION = QStringLiteral("dabei seit");
inline const QString WEEKLY_TITLE = QStringLiteral("Übezeit je Woche");
inline const QString WEEKLY_HINT =
    QStringLiteral("Die letzten zwölf Wochen, Montag als Wochenbeginn.");

} // namespace progress_page

// Key figures of the collection and the diary, and the practice time of the last twelve weeks.
class ProgressPage : public Page {
    Q_OBJECT

public:
    explicit ProgressPage(SongRepository& repository, QWidget* parent = nullptr);

    StatTile* total_time_tile();
    StatTile* session_tile();
    StatTile* song_tile();
    StatTile* error_free_tile();
    StatTile* since_tile();
    WeeklyPracticeChart* weekly_chart();

protected:
    void build() override;
    // Reads the figures anew from the store; throws what it throws and then changes nothing.
    void fill() override;

private:
    SongRepository& m_repository;
    StatTile* m_total_time = nullptr;
    StatTile* m_sessions = nullptr;
    StatTile* m_songs = nullptr;
    StatTile* m_error_free = nullptr;
    StatTile* m_since = nullptr;
    WeeklyPracticeChart* m_weekly_chart = nullptr;
};

} // namespace taktstube
