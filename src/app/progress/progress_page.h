#pragma once

#include <QWidget>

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
class ProgressPage : public QWidget {
    Q_OBJECT

public:
    explicit ProgressPage(SongRepository& repository, QWidget* parent = nullptr);

    // Reads the figures anew from the store; throws what it throws and then changes nothing.
    void refresh();

    StatTile* total_time_tile() const { return m_total_time; }
    StatTile* session_tile() const { return m_sessions; }
    StatTile* song_tile() const { return m_songs; }
    StatTile* error_free_tile() const { return m_error_free; }
    StatTile* since_tile() const { return m_since; }

    WeeklyPracticeChart* weekly_chart = nullptr;

private:
    SongRepository& m_repository;
    StatTile* m_total_time = nullptr;
    StatTile* m_sessions = nullptr;
    StatTile* m_songs = nullptr;
    StatTile* m_error_free = nullptr;
    StatTile* m_since = nullptr;
};

} // namespace taktstube
