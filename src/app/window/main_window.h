// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QList>
#include <QMainWindow>
#include <QSettings>
#include <optional>

class QAction;
class QActionGroup;
class QCloseEvent;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QPoint;
class QResizeEvent;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace taktstube {

class AutoBackups;
class ChangeNotice;
class DiaryPage;
class FileCommands;
class LibraryPage;
class Page;
class PracticeDialog;
class PracticePage;
class ProgressPage;
class TitleHeader;
class WoodPanel;
struct PracticeDialogOptions;

// The program's one main window: the frame under the title banner, the menus, the dialogs, and
// the switching between its pages. It holds the store for the whole run. Each page is built
// when it is first shown, and refills itself when a change it shows arrives.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int TAB_ICON_SIZE = 18;

    explicit MainWindow(SongRepository& repository, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- Pages and their refresh -------------------------------------------------------------
    // Each refresh reads fresh records. refresh_all fills the page in view and every other page
    // when it is next shown, so it never pays for pages nobody looks at; the others fill their
    // page at once. A page that cannot be read keeps what it showed, and a warning titled with
    // the page says why; the refresh then gives false.
    bool refresh_all();
    bool refresh_library();
    bool refresh_diary();
    bool refresh_practice_page();
    bool refresh_progress_page();
    // Shows the page at `index` (in the order of the tabs) and puts the focus on it.
    void show_page(int index);
    // Read from the settings at every call, validated.
    int bpm_step() const;
    int stale_after() const;

    QTabWidget* page_tabs() const { return m_tabs; }
    ChangeNotice* change_notice() const { return m_notice; }
    LibraryPage* library_page() const { return m_library; }
    DiaryPage* diary_page() const { return m_diary; }
    PracticePage* practice_page() const { return m_practice; }
    ProgressPage* progress_page() const { return m_progress; }

    // ---- Dialogs -----------------------------------------------------------------------------
    void open_new_song_dialog();
    void open_song_dialog(qint64 song_id);
    void open_practice_dialog();
    void open_practice_dialog_for(qint64 song_id, int bpm);
    void open_practice_dialog_with_duration(int minutes);
    void open_edit_practice_dialog(const PracticeSession& session);
    void open_attachments(qint64 song_id);
    // The piece's first PDF, else its pictures, in the "Noten" window.
    void open_sheet_music(qint64 song_id);
    void open_help();
    // A recording kept just now, in the player with its rhythm.
    void open_recording(qint64 attachment_id);
    void offer_unfinished_recordings();

    // ---- The library and the diary, as the pages offer them ----------------------------------
    std::optional<QString> current_category() const;
    void delete_song(qint64 song_id, const QString& title);
    void delete_practice_session(qint64 session_id, const QString& title);
    QTableWidget* library_table() const;
    QTabBar* category_tab_bar() const;
    QLineEdit* library_search_field() const;
    QLabel* library_hint() const;
    QTableWidget* diary_table() const;
    QComboBox* diary_year_field() const;
    QComboBox* diary_month_field() const;
    QComboBox* diary_week_field() const;
    QLabel* diary_total_label() const;

    // ---- File menu ---------------------------------------------------------------------------
    FileCommands* file_commands() const { return m_file_commands; }
    AutoBackups* auto_backups() const { return m_auto_backups; }
    void ask_for_backup();
    void ask_for_restore();
    void ask_for_diary_export();
    void ask_for_library_export();
    void open_auto_backups();
    // One line in the status bar, which shows only while it has one: a success for a few
    // seconds, a failure until the next line.
    void show_status(bool ok, const QString& message);

    // ---- Appearance --------------------------------------------------------------------------
    void use_appearance(const QString& palette_name);
    void ask_for_stale_after();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_menu();
    // Ctrl+Space, Ctrl+U, Ctrl+N, Ctrl+E, Ctrl+F and Ctrl+1 … 4.
    void _add_shortcuts();
    void _focus_search();
    QIcon tab_icon(const QString& name) const;
    // Every page hears of a change; the one in view refills at once, the others when shown.
    void _changed(Changes what);
    void _page_shown(int index);
    bool _refresh(Page* page);
    // The banner, the wood and the tab icons take the palette in use now.
    void _repaint_frame();
    // Builds a practice dialog, whose constructor reads the store; false after a warning.
    bool _make_practice_dialog(std::optional<PracticeDialog>& dialog,
                               const PracticeDialogOptions& options);
    // Runs a practice dialog; true when it was accepted.
    bool _run_practice_dialog(const PracticeDialogOptions& options);

    SongRepository& m_repository;
    QSettings m_settings;
    ChangeNotice* m_notice = nullptr;
    FileCommands* m_file_commands = nullptr;
    AutoBackups* m_auto_backups = nullptr;
    WoodPanel* m_wood_panel = nullptr;
    TitleHeader* m_title_header = nullptr;
    QTabWidget* m_tabs = nullptr;
    LibraryPage* m_library = nullptr;
    PracticePage* m_practice = nullptr;
    DiaryPage* m_diary = nullptr;
    ProgressPage* m_progress = nullptr;
    // In the order of the tabs.
    QList<Page*> m_pages;

    QActionGroup* m_appearance_group = nullptr;
};

} // namespace taktstube
