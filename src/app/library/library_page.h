// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/common/page.h"

#include <QLineEdit>
#include <optional>

class QLabel;
class QPoint;
class QPushButton;
class QSettings;
class QTabBar;
class QTableWidget;
class QTableWidgetItem;

namespace taktstube {

struct Song;

// "Meine Stücke": the pieces with their parts below them, by category or found by a search, with
// the learning stages ticked in place.
class LibraryPage : public Page {
    Q_OBJECT

public:
    static constexpr int TITLE_COLUMN = 0;
    static constexpr int CATEGORY_COLUMN = 1;
    static constexpr int STATUS_COLUMN = 2;
    static constexpr int TEMPO_COLUMN = 3;
    static constexpr int LAST_PRACTICED_COLUMN = 4;
    static constexpr int FIRST_PROGRESS_COLUMN = 5;
    static constexpr int ACTION_COLUMN = 10;
    static constexpr int COLUMN_COUNT = 11;

    LibraryPage(SongRepository& repository, QSettings& settings, QWidget* parent = nullptr);

    // The open category tab's category, or absent for "Alle".
    std::optional<QString> current_category();
    void category_chosen(int index);
    void save_progress(QTableWidgetItem* item);
    void open_row(int row, int column);
    void show_row_menu(const QPoint& position);
    void delete_song(qint64 song_id, const QString& title);

    QTableWidget* table();
    QTabBar* category_tab_bar();
    QLineEdit* search_field() override;
    QLabel* hint();

    void theme_changed() override;

Q_SIGNALS:
    void new_song_requested();
    void song_requested(qint64 song_id);
    void attachments_requested(qint64 song_id);
    void sheet_music_requested(qint64 song_id);

protected:
    void build() override;
    void fill() override;

private:
    void _update_category_tabs(const QList<Song>& songs);
    QList<Song> _songs_to_show(const QList<Song>& songs);
    QWidget* _attachment_button_cell(const Song& song);
    void _open_attachments(int row);
    bool _has_sheet_music(qint64 song_id) const;
    // Clip buttons are made only for the rows in view (and a few beyond): thousands of styled
    // buttons would make every refresh and every search keystroke slow.
    void _add_visible_buttons();
    int _row_height();

    SongRepository& m_repository;
    QSettings& m_settings;
    int m_row_height = 0;
    QTabBar* m_category_tabs = nullptr;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_empty_hint = nullptr;
    QPushButton* m_new_song_button = nullptr;
};

} // namespace taktstube
