#pragma once

#include "core/repository.h"

#include <QHash>
#include <QMainWindow>
#include <QSettings>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QCloseEvent;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace taktstube {

class PracticeDialog;
class ProgressPage;
class SongRepository;
class TitleHeader;
class WoodPanel;
struct PracticeDialogOptions;
struct Song;

// The program's one main window; it holds the store for the whole run. Each page and area keeps
// its members and methods in a block of its own below, implemented in its own source file.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Library table columns.
    static constexpr int LIBRARY_TITLE_COLUMN = 0;
    static constexpr int LIBRARY_CATEGORY_COLUMN = 1;
    static constexpr int LIBRARY_STATUS_COLUMN = 2;
    static constexpr int LIBRARY_TEMPO_COLUMN = 3;
    static constexpr int LIBRARY_LAST_PRACTICED_COLUMN = 4;
    static constexpr int LIBRARY_FIRST_PROGRESS_COLUMN = 5;
    static constexpr int LIBRARY_ACTION_COLUMN = 10;
    static constexpr int LIBRARY_COLUMN_COUNT = 11;
    static constexpr int ATTACHMENT_COLUMN_WIDTH = 104;

    static constexpr int TAB_ICON_SIZE = 18;
    static constexpr int METRONOME_CARD_WIDTH = 880;

    // Fills every page from the store; a failure to read throws, since it belongs to the start.
    explicit MainWindow(SongRepository& repository, QWidget* parent = nullptr);

    // ---- Frame, refresh cascade and dialog openers (main_window.cpp) -------------------------
    // Each refresh reads fresh records. The cascade fills the page in view at once and every
    // other page the next time it is shown, so a refresh never pays for pages nobody looks at.
    // A page that cannot be read keeps what it showed, and a warning titled with the page says
    // why; the refresh then gives false.
    bool refresh_all();
    bool refresh_practice_page();
    // Read from the settings at every call, validated.
    int bpm_step() const;
    int stale_after() const;

    void open_new_song_dialog();
    void open_song_dialog(qint64 song_id);
    void open_practice_dialog();
    void open_practice_dialog_for(qint64 song_id, int bpm);
    void open_practice_dialog_with_duration(int minutes);
    void open_attachments(qint64 song_id);
    void open_help();

    QTabWidget* page_tabs() const { return m_tabs; }

    // ---- Library page (main_window_library.cpp) ---------------------------------------------
    bool refresh_library();
    // The open category tab's category, or absent for "Alle".
    std::optional<QString> current_category() const;
    void category_chosen(int index);
    void save_library_progress(QTableWidgetItem* item);
    void open_edit_song_dialog(int row, int column);
    void show_library_menu(const QPoint& position);
    void delete_song(qint64 song_id, const QString& title);

    QTableWidget* library_table() const { return m_library_table; }
    QTabBar* category_tab_bar() const { return m_category_tabs; }
    QLineEdit* library_search_field() const { return m_library_search; }
    QLabel* library_hint() const { return m_library_hint; }
    QPushButton* new_song_button() const { return m_new_song_button; }

    // ---- Diary page (main_window_diary.cpp) -------------------------------------------------
    static constexpr int DIARY_DATE_COLUMN = 0;
    static constexpr int DIARY_SONG_COLUMN = 1;
    static constexpr int DIARY_DURATION_COLUMN = 2;
    static constexpr int DIARY_TEMPO_COLUMN = 3;
    static constexpr int DIARY_FIRST_PROGRESS_COLUMN = 4;
    static constexpr int DIARY_NOTES_COLUMN = 9;
    static constexpr int DIARY_ACTION_COLUMN = 10;
    static constexpr int DIARY_COLUMN_COUNT = 11;
    static constexpr int DIARY_NOTES_WIDTH = 260;
    static constexpr int PERIOD_FILTER_WIDTH = 150;
    // Up to this many rows every entry row gets its clip button at once; beyond it only the
    // rows that come into view do, which keeps a diary of years quick to open.
    static constexpr int DIARY_EAGER_BUTTON_ROWS = 300;

    bool refresh_diary();
    void show_diary_menu(const QPoint& position);
    void open_edit_practice_dialog(int row, int column);
    void delete_practice_session(qint64 session_id, const QString& title);
    // The session id of a diary row; absent for header rows and empty rows.
    std::optional<qint64> _diary_session_at(int row) const;
    // Forgets the preset period and fills the diary as at the program's start on `today`
    // (default: the current local time).
    void _restart_period_preset(std::optional<LocalDateTime> today = std::nullopt);

    QTableWidget* diary_table() const { return m_diary_table; }
    QComboBox* diary_year_field() const { return m_diary_year; }
    QComboBox* diary_month_field() const { return m_diary_month; }
    QComboBox* diary_week_field() const { return m_diary_week; }
    QLabel* diary_total_label() const { return m_diary_total; }
    QPushButton* new_practice_button() const { return m_new_practice_button; }

    // ---- Progress page (progress_page.cpp) --------------------------------------------------
    bool refresh_progress_page();
    ProgressPage* progress_page() const { return m_progress; }

    // ---- File menu (main_window_file_menu.cpp) ----------------------------------------------
    void ask_for_backup();
    // The companions do the work without any dialog and give back the path of the file written.
    QString save_backup_to(const QString& target);
    QString backup_message(const QString& path) const;
    void ask_for_restore();
    QString restore_question(const BackupInfo& info) const;
    // Gives back the path of the fallback copy.
    QString restore_backup_from(const QString& source);
    void ask_for_diary_export();
    QString export_diary_to(const QString& target);
    void ask_for_library_export();
    QString export_library_to(const QString& target);

    // ---- Appearance (main_window_appearance.cpp) --------------------------------------------
    void use_appearance(const QString& palette_name);
    void refresh_theme();
    void ask_for_stale_after();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- Frame ------------------------------------------------------------------------------
    void _build_menu();
    QIcon tab_icon(const QString& name) const;
    // Runs one page's fill; see the refresh functions above.
    bool _refresh_page(const QString& page, void (MainWindow::*fill)());
    // The pages' fills: each reads everything it needs before it changes a widget, and throws
    // what the store throws.
    void _fill_library();
    void _fill_diary();
    void _fill_practice_page();
    void _fill_progress_page();
    // Builds a practice dialog, whose constructor reads the store; false after a warning.
    bool _make_practice_dialog(std::optional<PracticeDialog>& dialog,
                               const PracticeDialogOptions& options);
    // Brings the given pages up to date: the one in view now, the others when they are shown.
    bool _refresh_pages(const QList<QWidget*>& pages);
    bool _refresh_shown_page(QWidget* page);
    void _page_shown(int index);

    SongRepository& m_repository;
    QSettings m_settings;
    WoodPanel* m_wood_panel = nullptr;
    TitleHeader* m_title_header = nullptr;
    QTabWidget* m_tabs = nullptr;
    // Pages whose content is older than the store's; each is filled when it is next shown.
    QList<QWidget*> m_stale_pages;

    // ---- Library page -----------------------------------------------------------------------
    void build_library_page();
    void _update_category_tabs(const QList<Song>& songs);
    QList<Song> _songs_to_show(const QList<Song>& songs);
    QWidget* _attachment_button_cell(const Song& song);
    // Clip buttons are made only for the rows in view (and a few beyond): thousands of styled
    // buttons would make every refresh and every search keystroke slow.
    void _add_visible_library_buttons();
    int _library_row_height();

    QWidget* m_library_page = nullptr;
    int m_library_row_height = 0;
    QTabBar* m_category_tabs = nullptr;
    QTableWidget* m_library_table = nullptr;
    QLineEdit* m_library_search = nullptr;
    QLabel* m_library_hint = nullptr;
    QPushButton* m_new_song_button = nullptr;

    // ---- Diary page -------------------------------------------------------------------------
    static constexpr int DIARY_BUTTON_ROW_MARGIN = 5;

    void build_diary_page();
    QWidget* _build_period_filters();
    void _fill_period_choices(QComboBox* field, const QList<int>& values,
                              const std::function<QString(int)>& describe,
                              const QString& first_text);
    void _prefer(QComboBox* field, int value);
    // `moments`: one per day with entries is enough.
    void _refill_period_filters(const QList<LocalDateTime>& moments);
    void _add_diary_day_header(int row, const LocalDateTime& moment, int minutes, int song_count);
    void _fill_diary_row(int row, const PracticeSession& session, bool with_button);
    int _diary_button_row_height();
    void _add_visible_diary_buttons();

    QWidget* m_diary_page = nullptr;
    QTableWidget* m_diary_table = nullptr;
    QComboBox* m_diary_year = nullptr;
    QComboBox* m_diary_month = nullptr;
    QComboBox* m_diary_week = nullptr;
    QLabel* m_diary_total = nullptr;
    QPushButton* m_new_practice_button = nullptr;
    bool m_period_preset = false;
    std::optional<LocalDateTime> m_diary_today;
    // The pieces of the current fill by id and the piece of each row (0: none), for the clip
    // buttons of rows that come into view later. Replaced at every refresh.
    QHash<qint64, Song> m_diary_songs;
    QList<qint64> m_diary_row_songs;

    // ---- Practice page (the cards are placeholders until they land) -------------------------
    void build_practice_page();

    QWidget* m_practice_page = nullptr;
    QWidget* m_suggestion_card = nullptr;
    QWidget* m_timer_card = nullptr;
    QWidget* m_metronome_card = nullptr;
    QPushButton* m_save_practice_button = nullptr;

    // ---- Progress page ----------------------------------------------------------------------
    void build_progress_page();

    QWidget* m_progress_page = nullptr;
    ProgressPage* m_progress = nullptr;

    // ---- File menu --------------------------------------------------------------------------
    QAction* m_backup_action = nullptr;
    QAction* m_restore_action = nullptr;
    QAction* m_diary_export_action = nullptr;
    QAction* m_library_export_action = nullptr;

    // ---- Appearance -------------------------------------------------------------------------
    QActionGroup* m_appearance_group = nullptr;
    QAction* m_stale_action = nullptr;

    // ---- Help -------------------------------------------------------------------------------
    QAction* m_help_action = nullptr;
};

} // namespace taktstube
