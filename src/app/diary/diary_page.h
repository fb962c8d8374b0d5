// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/common/page.h"
#include "core/repository.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPoint;
class QPushButton;
class QTableWidget;

namespace taktstube {

// "Übetagebuch": the practice sessions of a chosen year, month or week, grouped by day.
class DiaryPage : public Page {
    Q_OBJECT

public:
    static constexpr int DATE_COLUMN = 0;
    static constexpr int SONG_COLUMN = 1;
    static constexpr int DURATION_COLUMN = 2;
    static constexpr int TEMPO_COLUMN = 3;
    static constexpr int FIRST_PROGRESS_COLUMN = 4;
    static constexpr int NOTES_COLUMN = 9;
    static constexpr int ACTION_COLUMN = 10;
    static constexpr int COLUMN_COUNT = 11;
    // The note column takes the room the titles leave, but never less than this.
    static constexpr int NOTES_MINIMUM_WIDTH = 120;
    static constexpr int PERIOD_FILTER_WIDTH = 150;
    // Up to this many rows every entry row gets its clip button at once; beyond it only the
    // rows that come into view do, which keeps a diary of years quick to open.
    static constexpr int EAGER_BUTTON_ROWS = 300;

    explicit DiaryPage(SongRepository& repository, QWidget* parent = nullptr);

    void show_row_menu(const QPoint& position);
    // Asks for the row's practice session to be edited.
    void open_row(int row, int column);
    void delete_practice_session(qint64 session_id, const QString& title);
    // The session id of a row; absent for header rows and empty rows.
    std::optional<qint64> _session_at(int row);
    // Forgets the preset period and fills the diary as at the program's start on `today`
    // (default: the current local time).
    void _restart_period_preset(std::optional<LocalDateTime> today = std::nullopt);

    QTableWidget* table();
    QComboBox* year_field();
    QComboBox* month_field();
    QComboBox* week_field();
    QLabel* total_label();

    void theme_changed() override;

Q_SIGNALS:
    void new_entry_requested();
    void entry_requested(const taktstube::PracticeSession& session);
    void attachments_requested(qint64 song_id);

protected:
    void build() override;
    void fill() override;

private:
    static constexpr int BUTTON_ROW_MARGIN = 5;

    QWidget* _build_period_filters();
    void _fill_period_choices(QComboBox* field, const QList<int>& values,
                              const std::function<QString(int)>& describe,
                              const QString& first_text);
    void _prefer(QComboBox* field, int value);
    // `moments`: one per day with entries is enough.
    void _refill_period_filters(const QList<LocalDateTime>& moments);
    void _add_day_header(int row, const LocalDateTime& moment, int minutes, int song_count);
    void _fill_row(int row, const PracticeSession& session, bool with_button);
    QWidget* _attachment_button_cell(const Song& song);
    void _open_attachments(int row);
    int _button_row_height();
    void _add_visible_buttons();

    SongRepository& m_repository;
    QTableWidget* m_table = nullptr;
    QComboBox* m_year = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_week = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_new_practice_button = nullptr;
    bool m_period_preset = false;
    std::optional<LocalDateTime> m_today;
    // The pieces of the current fill by id and the piece of each row (0: none), for the clip
    // buttons of rows that come into view later. Replaced at every refresh.
    QHash<qint64, Song> m_songs;
    QList<qint64> m_row_songs;
};

} // namespace taktstube
