// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/main_window.h"

#include "app/attachments/attachment_dialog.h"
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "app/attachments/sheet_music_window.h"
#include "app/common/change_notice.h"
#include "app/common/mnemonics.h"
#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/diary/diary_page.h"
#include "app/diary/practice_dialog.h"
#include "app/identity.h"
#include "app/library/library_page.h"
#include "app/library/song_dialog.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "app/practice/practice_timer_card.h"
#include "app/practice/recordings.h"
#include "app/progress/progress_page.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/window/auto_backups.h"
#include "app/window/auto_backups_dialog.h"
#include "app/window/file_commands.h"
#include "app/window/help.h"
#include "app/window/stale_after_dialog.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Builds the main window: menu, status bar, title banner and a tab for each page in m_pages, then
// joins their signals to the dialogs. A page asks for something by signal, the window opens the
// matching dialog, and m_notice reports the resulting change back through _changed, which
// refreshes the page in view. A page out of view is read again in _page_shown if it is stale by
// then. Appearance changes take the same road through m_notice. The palette must be chosen before
// the menu and the tab icons are made, because both read the current one.
const QString FILE_MENU = u"&Datei"_s;
// The entries of the "Datei" menu are kept without an ampersand; _build_menu hands their mnemonic
// letter to with_mnemonic. FILE_MENU, VIEW_MENU and HELP_ENTRY go straight to the menu bar and
// carry theirs in the text.
const QString BACKUP_ENTRY = u"Sicherung speichern …"_s;
const QString RESTORE_ENTRY = u"Sicherung einlesen …"_s;
const QString DIARY_EXPORT_ENTRY = u"Übetagebuch als CSV …"_s;
const QString LIBRARY_EXPORT_ENTRY = u"Stückliste als CSV …"_s;
const QString AUTO_BACKUPS_ENTRY = u"Automatische Sicherungen …"_s;
const QString STATUS_NAME = u"Statuszeile"_s;
// Eight seconds. Only successes run out by themselves; show_status passes 0 for a failure, which
// Qt takes as no time limit.
constexpr int STATUS_SUCCESS_MILLISECONDS = 8000;
const QString QUIT_ENTRY = u"Beenden"_s;
const QString VIEW_MENU = u"&Ansicht"_s;
const QString STALE_MENU_LABEL = u"Liegengeblieben hervorheben …"_s;
const QString HELP_ENTRY = u"&Hilfe"_s;
// Also the title of the warnings in open_recording, since a kept recording is stored as an
// attachment.
const QString ATTACHMENTS_TITLE = u"Anhänge"_s;
const QString SHEET_MUSIC_TITLE = u"Noten"_s;
const QString PAGES_NAME = u"Seiten"_s;
// The mnemonic letters of the appearances in the "Ansicht" menu.
const QHash<QString, QChar> APPEARANCE_LETTERS = {
    {u"nussholz"_s, u'N'}, {u"ahorn"_s, u'A'}, {u"nachtblau"_s, u'b'}};

} // namespace

MainWindow::MainWindow(SongRepository& repository, QWidget* parent)
    : QMainWindow(parent)
    , m_repository(repository) {
    // Comes first because theme::current() is read further down, by the check marks of the
    // "Ansicht" menu and by tab_icon.
    theme::use_palette(app::stored_appearance(m_settings));
    setWindowTitle(app::APPLICATION_DISPLAY_NAME);
    setWindowIcon(app::application_icon());
    resize(1400, 820);
    setMinimumSize(1200, 650);
    // With no application-wide style sheet the window sets one on itself. use_appearance later
    // tells the two cases apart by whether the window's own sheet is empty.
    if (qApp->styleSheet().isEmpty()) {
        setStyleSheet(theme::stylesheet());
    }

    m_notice = new ChangeNotice(m_repository, this);
    // Qt calls slots in the order of their connection, so the pages take note of a change before
    // the automatic backups do.
    connect(m_notice, &ChangeNotice::changed, this, &MainWindow::_changed);
    m_file_commands = new FileCommands(m_repository, this);
    m_auto_backups = new AutoBackups(m_repository, m_settings, this);
    connect(m_notice, &ChangeNotice::changed, m_auto_backups, &AutoBackups::note);
    connect(m_auto_backups, &AutoBackups::finished, this, &MainWindow::show_status);
    _build_menu();
    // Hidden while it has nothing to say, so the pages keep their height.
    statusBar()->setAccessibleName(STATUS_NAME);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->hide();
    // Qt also sends this signal with an empty text when a message runs out or is cleared, so the
    // bar hides again without a timer here.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        statusBar()->setVisible(!message.isEmpty());
    });

    // The frame comes first, so that each page moves into its final place once: every move of
    // a built page under new parents makes the style sheet run over all its widgets again.
    m_wood_panel = new WoodPanel;
    auto* frame = new QVBoxLayout(m_wood_panel);
    frame->setContentsMargins(16, 16, 16, 16);
    frame->setSpacing(14);
    m_title_header = new TitleHeader(app::APPLICATION_DISPLAY_NAME, app::APPLICATION_SUBTITLE);
    // The resize above has already set the height to 820, so the banner is fitted once before the
    // first resize event arrives.
    m_title_header->fit_to_window_height(height());
    m_tabs = new QTabWidget;
    m_tabs->setIconSize(QSize(TAB_ICON_SIZE, TAB_ICON_SIZE));
    m_tabs->setAccessibleName(PAGES_NAME);
    frame->addWidget(m_title_header);
    frame->addWidget(m_tabs);
    setCentralWidget(m_wood_panel);

    // The pages are empty shells until first shown.
    m_library = new LibraryPage(m_repository, m_settings);
    m_practice = new PracticePage(m_repository, m_settings);
    m_diary = new DiaryPage(m_repository);
    m_progress = new ProgressPage(m_repository);
    // The order here is the order of the tabs. _repaint_frame and the Ctrl+number keys use one
    // index for both, so a tab must not be added or moved without this list.
    m_pages = {m_library, m_practice, m_diary, m_progress};
    for (Page* page : std::as_const(m_pages)) {
        m_tabs->addTab(page, tab_icon(page->icon_name()), page->tab_text());
    }

    connect(m_library, &LibraryPage::new_song_requested, this, &MainWindow::open_new_song_dialog);
    connect(m_library, &LibraryPage::song_requested, this, &MainWindow::open_song_dialog);
    connect(m_library, &LibraryPage::attachments_requested, this, &MainWindow::open_attachments);
    connect(m_library, &LibraryPage::sheet_music_requested, this, &MainWindow::open_sheet_music);
    connect(m_diary, &DiaryPage::new_entry_requested, this, &MainWindow::open_practice_dialog);
    connect(m_diary, &DiaryPage::entry_requested, this, &MainWindow::open_edit_practice_dialog);
    connect(m_diary, &DiaryPage::attachments_requested, this, &MainWindow::open_attachments);
    connect(m_practice, &PracticePage::practice_requested, this,
            &MainWindow::open_practice_dialog_for);
    connect(m_practice, &PracticePage::attachments_requested, this, &MainWindow::open_attachments);
    connect(m_practice, &PracticePage::sheet_music_requested, this, &MainWindow::open_sheet_music);
    connect(m_practice, &PracticePage::recording_kept, this, &MainWindow::open_recording);
    connect(m_practice, &PracticePage::song_requested, this, &MainWindow::open_song_dialog);
    // A finished practice brings its own duration along, while practice_requested above names a
    // song and a tempo and leaves the minutes to be read from the clock.
    connect(m_practice, &PracticePage::practice_finished, this,
            &MainWindow::open_practice_dialog_with_duration);
    connect(m_practice, &PracticePage::new_entry_requested, this,
            &MainWindow::open_practice_dialog);

    m_tabs->setCurrentIndex(0);
    // Connected only after the tabs are filled and the first is chosen, so building the window
    // does not trigger _page_shown. The first page is read explicitly at the end instead.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::_page_shown);
    _add_shortcuts();

    // The page in view is read here, so a store that cannot be read fails the start.
    m_library->fill_or_throw();
}

MainWindow::~MainWindow() {
    // The notice goes before the pages it would otherwise still tell of changes.
    delete m_notice;
    m_notice = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Pages

bool MainWindow::_refresh(Page* page) {
    // A page out of view is not read now but marked stale, and that counts as success. _page_shown
    // does the reading once its tab is opened, so a failure there does not show in this result.
    if (page != m_tabs->currentWidget()) {
        page->mark_stale();
        return true;
    }
    return page->refresh();
}

bool MainWindow::refresh_all() {
    bool refreshed = true;
    for (Page* page : std::as_const(m_pages)) {
        // _refresh stands on the left so that it runs for the remaining pages even after one has
        // failed. The other way round, && would skip them after the first false.
        refreshed = _refresh(page) && refreshed;
    }
    return refreshed;
}

// This and the three methods below read their page at once, whether or not it is in view, unlike
// _refresh, which puts off the hidden ones.
bool MainWindow::refresh_library() {
    return m_library->refresh();
}

bool MainWindow::refresh_diary() {
    return m_diary->refresh();
}

bool MainWindow::refresh_practice_page() {
    return m_practice->refresh();
}

bool MainWindow::refresh_progress_page() {
    return m_progress->refresh();
}

void MainWindow::_changed(Changes what) {
    for (Page* page : std::as_const(m_pages)) {
        // note comes first in the condition so that hidden pages are told of the change too. Only
        // the page in view is refreshed here, and only if its note returned true.
        if (page->note(what) && page == m_tabs->currentWidget()) {
            page->refresh();
        }
    }
    if (what & Change::Appearance) {
        _repaint_frame();
        for (Page* page : std::as_const(m_pages)) {
            // Pages that are still empty shells are left out; they have no widgets to recolour
            // yet.
            if (page->is_built()) {
                page->theme_changed();
            }
        }
    }
}

void MainWindow::_page_shown(int index) {
    // With no tab selected the index is -1, widget() returns null and the cast passes the null on,
    // so the check below covers that case as well.
    auto* page = qobject_cast<Page*>(m_tabs->widget(index));
    if (page != nullptr && page->is_stale()) {
        page->refresh();
    }
}

int MainWindow::bpm_step() const {
    return app::stored_bpm_step(m_settings);
}

// Asks the settings at each call and keeps no copy in the window, so the value saved by
// ask_for_stale_after is what the next caller gets.
int MainWindow::stale_after() const {
    return app::stored_stale_after(m_settings);
}

std::optional<QString> MainWindow::current_category() const {
    return m_library->current_category();
}

void MainWindow::delete_song(qint64 song_id, const QString& title) {
    m_library->delete_song(song_id, title);
}

void MainWindow::delete_practice_session(qint64 session_id, const QString& title) {
    m_diary->delete_practice_session(session_id, title);
}

QTableWidget* MainWindow::library_table() const {
    return m_library->table();
}

QTabBar* MainWindow::category_tab_bar() const {
    return m_library->category_tab_bar();
}

QLineEdit* MainWindow::library_search_field() const {
    return m_library->search_field();
}

QLabel* MainWindow::library_hint() const {
    return m_library->hint();
}

QTableWidget* MainWindow::diary_table() const {
    return m_diary->table();
}

QComboBox* MainWindow::diary_year_field() const {
    return m_diary->year_field();
}

QComboBox* MainWindow::diary_month_field() const {
    return m_diary->month_field();
}

QComboBox* MainWindow::diary_week_field() const {
    return m_diary->week_field();
}

QLabel* MainWindow::diary_total_label() const {
    return m_diary->total_label();
}

// ---------------------------------------------------------------------------------------------
// Frame and menus

QIcon MainWindow::tab_icon(const QString& name) const {
    // One icon holds both colours: Qt draws a tab's icon in the On state while the tab is selected
    // and in the Off state otherwise. The colours are baked into the pixmaps, so a new palette
    // needs new icons.
    QIcon icon;
    const QSize size(TAB_ICON_SIZE, TAB_ICON_SIZE);
    const QPixmap muted = theme::icon(name, theme::current().TEXT_MUTED).pixmap(size);
    const QPixmap ink = theme::icon(name, theme::current().INK).pixmap(size);
    icon.addPixmap(muted, QIcon::Normal, QIcon::Off);
    icon.addPixmap(ink, QIcon::Normal, QIcon::On);
    return icon;
}

void MainWindow::_build_menu() {
    using mnemonics::with_mnemonic;
    QMenu* file_menu = menuBar()->addMenu(FILE_MENU);
    file_menu->addAction(with_mnemonic(BACKUP_ENTRY, u's'), this, &MainWindow::ask_for_backup);
    file_menu->addAction(with_mnemonic(RESTORE_ENTRY, u'e'), this, &MainWindow::ask_for_restore);
    file_menu->addAction(with_mnemonic(AUTO_BACKUPS_ENTRY, u'A'), this,
                         &MainWindow::open_auto_backups);
    file_menu->addSeparator();
    file_menu->addAction(with_mnemonic(DIARY_EXPORT_ENTRY, u'Ü'), this,
                         &MainWindow::ask_for_diary_export);
    file_menu->addAction(with_mnemonic(LIBRARY_EXPORT_ENTRY, u'l'), this,
                         &MainWindow::ask_for_library_export);
    file_menu->addSeparator();
    // Quitting goes through close(), so closeEvent runs and the players and sheet music windows
    // are closed as well.
    QAction* quit = file_menu->addAction(with_mnemonic(QUIT_ENTRY, u'B'), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view_menu = menuBar()->addMenu(VIEW_MENU);
    m_appearance_group = new QActionGroup(this);
    m_appearance_group->setExclusive(true);
    const QString current_name = theme::current().name;
    for (const theme::Palette* palette : theme::PALETTES) {
        QAction* action = view_menu->addAction(
            with_mnemonic(palette->label, APPEARANCE_LETTERS.value(palette->name, QChar())));
        action->setToolTip(palette->description);
        // The name travels with the action, so that use_appearance can find the entry to check by
        // comparing it, without relying on the label or the position.
        action->setData(palette->name);
        action->setCheckable(true);
        action->setChecked(palette->name == current_name);
        m_appearance_group->addAction(action);
        // The lambda keeps its own copy of the name, as it runs long after this loop has ended.
        const QString name = palette->name;
        connect(action, &QAction::triggered, this, [this, name] { use_appearance(name); });
    }
    // Qt menus do not show the tool tips of their actions unless told to; without this the palette
    // descriptions would stay unseen.
    view_menu->setToolTipsVisible(true);
    view_menu->addSeparator();
    view_menu->addAction(with_mnemonic(STALE_MENU_LABEL, u'L'), this,
                         &MainWindow::ask_for_stale_after);

    // Sits in the menu bar itself without a submenu, so a click opens the help directly.
    QAction* help = menuBar()->addAction(HELP_ENTRY, this, &MainWindow::open_help);
    help->setShortcut(QKeySequence(Qt::Key_F1));
}

void MainWindow::_add_shortcuts() {
    // The window's own keys: they work wherever the focus is in the window, and not in dialogs.
    const auto add = [this](const QKeySequence& keys, const std::function<void()>& action) {
        // These actions appear in no menu. Adding them to the window is what makes their keys
        // work; the returned pointer lets the first two be shared with the sheet music windows.
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(keys);
        connect(shortcut, &QAction::triggered, this, action);
        addAction(shortcut);
        return shortcut;
    };
    // The sheet music stands beside the window, so the metronome and the clock answer there too.
    attachments::share_window_keys(
        {add(QKeySequence(Qt::CTRL | Qt::Key_Space),
             [this] { m_practice->metronome_card()->toggle(); }),
         add(QKeySequence(Qt::CTRL | Qt::Key_U), [this] { m_practice->timer_card()->toggle(); })});
    add(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { open_new_song_dialog(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { open_practice_dialog(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { _focus_search(); });
    for (int index = 0; index < m_pages.size(); ++index) {
        // The digit keys have consecutive codes, so index 0 gives Ctrl+1 and index 3 gives Ctrl+4,
        // matching the number in the tool tip below. The scheme ends at nine pages, because the
        // code after Key_9 is no digit.
        add(QKeySequence(Qt::CTRL | (Qt::Key_1 + index)), [this, index] { show_page(index); });
        m_tabs->setTabToolTip(index, u"%1 (Strg+%2)"_s.arg(m_pages[index]->title()).arg(index + 1));
    }
}

void MainWindow::show_page(int index) {
    // A change of tab runs _page_shown before this call returns, so a stale page is refreshed
    // before it gets the focus. If the tab is already open no signal comes and only the focus
    // moves.
    m_tabs->setCurrentIndex(index);
    // The focus goes onto the page, so that its own keys work at once and Tab begins there.
    m_tabs->currentWidget()->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::_focus_search() {
    auto* page = qobject_cast<Page*>(m_tabs->currentWidget());
    // A page without a search field returns null, and Ctrl+F then does nothing.
    QWidget* field = page != nullptr ? page->search_field() : nullptr;
    if (field == nullptr)
        return;
    field->setFocus(Qt::ShortcutFocusReason);
    // In a line edit the old text is selected, so typing replaces it. Another kind of field only
    // receives the focus.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
}

void MainWindow::ask_for_backup() {
    m_file_commands->ask_for_backup();
}

void MainWindow::ask_for_restore() {
    m_file_commands->ask_for_restore();
}

void MainWindow::open_auto_backups() {
    // The dialog works on the window's own AutoBackups and FileCommands objects and must not
    // outlive them; exec() blocks, so it is gone when this method returns.
    AutoBackupsDialog dialog(*m_auto_backups, *m_file_commands, this);
    dialog.exec();
}

void MainWindow::show_status(bool ok, const QString& message) {
    // A failure stays until another message replaces it or it is cleared. Showing the text also
    // makes the hidden bar visible, through messageChanged.
    statusBar()->showMessage(message, ok ? STATUS_SUCCESS_MILLISECONDS : 0);
}

void MainWindow::ask_for_diary_export() {
    m_file_commands->ask_for_diary_export();
}

void MainWindow::ask_for_library_export() {
    m_file_commands->ask_for_library_export();
}

// ---------------------------------------------------------------------------------------------
// Appearance

void MainWindow::use_appearance(const QString& palette_name) {
    // What is stored and checked below is the name of the palette that use_palette returned, not
    // the name passed in.
    const theme::Palette& palette = theme::use_palette(palette_name);
    m_settings.setValue(app::APPEARANCE_SETTING, palette.name);
    // Writes the choice out now instead of waiting for the next automatic write of the settings.
    m_settings.sync();
    app::apply_theme_to_application();
    // A window built without the application's stylesheet carries a copy of its own.
    if (!styleSheet().isEmpty()) {
        setStyleSheet(theme::stylesheet());
    }
    for (QAction* action : m_appearance_group->actions()) {
        // Sets the check marks from the palette itself, so the menu is also right when the call
        // did not come from one of its entries.
        action->setChecked(action->data().toString() == palette.name);
    }
    // Raised last, because the pages and the frame recolour themselves in answer and need the new
    // palette and style sheet in place.
    m_notice->raise(Change::Appearance);
}

void MainWindow::_repaint_frame() {
    m_title_header->refresh_theme();
    m_wood_panel->refresh_theme();
    // The tab icons hold colours of their own; made anew, nothing keeps the old palette's.
    for (int index = 0; index < m_tabs->count(); ++index) {
        m_tabs->setTabIcon(index, tab_icon(m_pages.at(index)->icon_name()));
    }
    update();
}

void MainWindow::ask_for_stale_after() {
    // The dialog starts from the stored number of days. Cancelling leaves the settings untouched
    // and raises no notice.
    StaleAfterDialog dialog(stale_after(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_settings.setValue(app::STALE_AFTER_SETTING, dialog.chosen_days());
    m_settings.sync();
    m_notice->raise(Change::Settings);
}

// ---------------------------------------------------------------------------------------------
// Dialogs. The store's notice of change refreshes the pages after whatever a dialog saved.

void MainWindow::open_new_song_dialog() {
    // The optional lets the dialog be built inside the guarded call and still live on afterwards.
    // Only building it is guarded: exec() runs outside, so errors during the dialog are not caught
    // here.
    std::optional<NewSongDialog> dialog;
    if (!store_errors::warn_on_failure(this, song_dialog::NEW_SONG_TITLE, [&] {
            // The new song starts in the category the library is showing; if it names none,
            // NO_CATEGORY is used.
            dialog.emplace(
                m_repository, this,
                SongDialogOptions{.default_category = current_category().value_or(NO_CATEGORY)});
        })) {
        return;
    }
    dialog->exec();
}

void MainWindow::open_song_dialog(qint64 song_id) {
    std::optional<NewSongDialog> dialog;
    if (!store_errors::warn_on_failure(
            this, song_dialog::EDIT_SONG_TITLE,
            [&] {
                // If the song no longer exists, the lookup succeeds without a result and the
                // dialog stays empty. The !dialog test below then ends the method without a
                // warning.
                if (const std::optional<Song> song = m_repository.song(song_id)) {
                    dialog.emplace(m_repository, this, SongDialogOptions{.song = *song});
                }
            }) ||
        !dialog) {
        return;
    }
    dialog->exec();
}

bool MainWindow::_make_practice_dialog(std::optional<PracticeDialog>& dialog,
                                       const PracticeDialogOptions& options) {
    // Only the title of the warning is chosen here: options with a session mean an existing entry
    // is edited, empty options mean a new one.
    const QString title =
        options.session ? practice_dialog::EDIT_ENTRY_TITLE : practice_dialog::NEW_ENTRY_TITLE;
    return store_errors::warn_on_failure(this, title,
                                         [&] { dialog.emplace(m_repository, this, options); });
}

bool MainWindow::_run_practice_dialog(const PracticeDialogOptions& options) {
    std::optional<PracticeDialog> dialog;
    // True only if the dialog could be built and was accepted. The callers rely on this to reset
    // the clock, so a failed start must count like a cancelled dialog.
    return _make_practice_dialog(dialog, options) && dialog->exec() == QDialog::Accepted;
}

void MainWindow::open_practice_dialog() {
    _run_practice_dialog({});
}

void MainWindow::open_edit_practice_dialog(const PracticeSession& session) {
    _run_practice_dialog({.session = session});
}

void MainWindow::open_practice_dialog_for(qint64 song_id, int bpm) {
    PracticeTimerCard* clock = m_practice->timer_card();
    // Read once before the dialog opens. The clock may run on meanwhile, but the same number
    // decides both the suggested duration and the reset afterwards.
    const int minutes = clock->minutes_on_the_clock();
    PracticeDialogOptions options{.song_id = song_id, .practiced_bpm = bpm};
    // With 12 minutes on the clock the dialog receives 12, and accepting it resets the clock. With
    // 0 the duration keeps its default and the clock is left alone, even if the entry is saved.
    if (minutes != 0) {
        options.duration_minutes = minutes;
    }
    // The clock's minutes went into the entry; a cancelled dialog leaves the clock running.
    if (_run_practice_dialog(options) && minutes != 0) {
        clock->reset();
    }
}

void MainWindow::open_practice_dialog_with_duration(int minutes) {
    // The clock is reset only once the entry is accepted; after a cancelled or failed dialog its
    // minutes are still there.
    if (_run_practice_dialog({.duration_minutes = minutes})) {
        m_practice->timer_card()->reset();
    }
}

void MainWindow::open_attachments(qint64 song_id) {
    std::optional<AttachmentDialog> dialog;
    if (!store_errors::warn_on_failure(this, ATTACHMENTS_TITLE,
                                       [&] {
                                           // Same pattern as open_song_dialog: a song that is gone
                                           // leaves the optional empty and nothing opens, while a
                                           // store error has already been reported by
                                           // warn_on_failure.
                                           if (const auto song = m_repository.song(song_id)) {
                                               dialog.emplace(m_repository, *song, this);
                                           }
                                       }) ||
        !dialog) {
        return;
    }
    dialog->exec();
}

void MainWindow::open_sheet_music(qint64 song_id) {
    // The result is not needed, since nothing follows that depends on the window having opened.
    store_errors::warn_on_failure(this, SHEET_MUSIC_TITLE,
                                  [&] { SheetMusicWindow::open(m_repository, song_id); });
}

void MainWindow::open_recording(qint64 attachment_id) {
    std::optional<Attachment> attachment;
    std::optional<QByteArray> content;
    if (!store_errors::warn_on_failure(this, ATTACHMENTS_TITLE,
                                       [&] {
                                           attachment = m_repository.attachment(attachment_id);
                                           // For a linked attachment no content is read from the
                                           // store; content stays empty and the player gets the
                                           // path instead.
                                           if (attachment && !attachment->is_linked())
                                               content =
                                                   m_repository.attachment_content(attachment_id);
                                       }) ||
        !attachment)
        return;
    auto* player = new MediaPlayerDialog(content, attachment->filename, attachment->filename, this,
                                         attachment->path());
    // The player reports a failed copy through this text instead of an exception. It has not been
    // shown yet, so it is deleted here by hand.
    if (!player->copy_error().isEmpty()) {
        prompts::warn(this, ATTACHMENTS_TITLE, player->copy_error());
        delete player;
        return;
    }
    // show() does not block, unlike the exec() of the dialogs, so the main window stays usable
    // while the recording plays. The two calls after it bring the player to the front.
    player->show();
    player->raise();
    player->activateWindow();
}

void MainWindow::offer_unfinished_recordings() {
    recordings::offer_unfinished(this, m_repository);
}

void MainWindow::open_help() {
    HelpDialog dialog(this);
    dialog.exec();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    // The banner gives a low window's height to the pages.
    m_title_header->fit_to_window_height(event->size().height());
    QMainWindow::resizeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Players have no parent, so nothing else would close them; their copies go with them.
    for (MediaPlayerDialog* player : attachments::open_players()) {
        player->close();
    }
    for (SheetMusicWindow* sheets : SheetMusicWindow::open_windows()) {
        sheets->close();
    }
    // Comes after the loops, so the players and sheet music windows have been asked to close
    // before the clean-up starts.
    attachments::cleanup_handed_over();
    QMainWindow::closeEvent(event);
}

} // namespace taktstube
