#include "app/window/main_window.h"

#include "app/settings.h"
#include "app/identity.h"
#include "app/attachments/attachments.h"
#include "app/window/help.h"
#include "app/attachments/media_player.h"
#include "app/practice/metronome_widget.h"
#include "app/diary/practice_dialog.h"
#include "app/practice/practice_timer_card.h"
#include "app/progress/progress_page.h"
#include "app/library/song_dialog.h"
#include "app/common/store_errors.h"
#include "app/practice/suggestion_card.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString LIBRARY_TAB = u"Meine Stücke"_s;
const QString PRACTICE_TAB = u"Üben && Metronom"_s;
const QString DIARY_TAB = u"Übetagebuch"_s;
const QString PROGRESS_TAB = u"Fortschritt"_s;

const QString FILE_MENU = u"&Datei"_s;
const QString BACKUP_ENTRY = u"Sicherung speichern …"_s;
const QString RESTORE_ENTRY = u"Sicherung einlesen …"_s;
const QString DIARY_EXPORT_ENTRY = u"Übetagebuch als CSV …"_s;
const QString LIBRARY_EXPORT_ENTRY = u"Stückliste als CSV …"_s;
const QString QUIT_ENTRY = u"Beenden"_s;
const QString VIEW_MENU = u"&Ansicht"_s;
const QString STALE_MENU_LABEL = u"Liegengeblieben hervorheben …"_s;
const QString HELP_ENTRY = u"&Hilfe"_s;

const QString SAVE_PRACTICE_LABEL = u"Übeeinheit im Tagebuch speichern"_s;

// Warning titles name the page; this tab's text carries mnemonic markup.
const QString PRACTICE_PAGE_TITLE = u"Üben & Metronom"_s;
const QString REFRESH_FAILED =
    u"Die Seite ließ sich nicht neu laden und zeigt noch den vorigen Stand.\n\n%1"_s;

} // namespace

MainWindow::MainWindow(SongRepository& repository, QWidget* parent)
    : QMainWindow(parent)
    , m_repository(repository) {
    theme::use_palette(app::stored_appearance(m_settings));
    setWindowTitle(app::APPLICATION_DISPLAY_NAME);
    setWindowIcon(app::application_icon());
    resize(1400, 820);
    setMinimumSize(1200, 650);
    if (qApp->styleSheet().isEmpty()) {
        setStyleSheet(theme::stylesheet());
    }

    _build_menu();

    // The frame comes first, so that each page moves into its final place once: every move of
    // a built page under new parents makes the style sheet run over all its widgets again.
    m_wood_panel = new WoodPanel;
    auto* frame = new QVBoxLayout(m_wood_panel);
    frame->setContentsMargins(16, 16, 16, 16);
    frame->setSpacing(14);
    m_title_header = new TitleHeader(app::APPLICATION_DISPLAY_NAME, app::APPLICATION_SUBTITLE);
    m_tabs = new QTabWidget;
    m_tabs->setIconSize(QSize(TAB_ICON_SIZE, TAB_ICON_SIZE));
    frame->addWidget(m_title_header);
    frame->addWidget(m_tabs);
    setCentralWidget(m_wood_panel);

    build_library_page();
    build_diary_page();
    build_practice_page();
    build_progress_page();

    m_tabs->addTab(m_library_page, tab_icon(u"note"_s), LIBRARY_TAB);
    m_tabs->addTab(m_practice_page, tab_icon(u"metronome"_s), PRACTICE_TAB);
    m_tabs->addTab(m_diary_page, tab_icon(u"book"_s), DIARY_TAB);
    m_tabs->addTab(m_progress_page, tab_icon(u"chart"_s), PROGRESS_TAB);
    m_tabs->setCurrentIndex(0);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::_page_shown);

    // The page in view is read here, so a store that cannot be read fails the start; the other
    // pages follow when they are first shown.
    _fill_library();
    m_stale_pages = {m_diary_page, m_practice_page, m_progress_page};
}

bool MainWindow::_refresh_page(const QString& page, void (MainWindow::*fill)()) {
    return store_errors::warn_on_failure(
        this, page, [this, fill] { (this->*fill)(); }, REFRESH_FAILED);
}

bool MainWindow::refresh_all() {
    return _refresh_pages({m_library_page, m_diary_page, m_practice_page, m_progress_page});
}

bool MainWindow::_refresh_pages(const QList<QWidget*>& pages) {
    bool refreshed = true;
    for (QWidget* page : pages) {
        if (page == m_tabs->currentWidget()) {
            m_stale_pages.removeAll(page);
            refreshed = _refresh_shown_page(page) && refreshed;
        } else if (!m_stale_pages.contains(page)) {
            m_stale_pages.append(page);
        }
    }
    return refreshed;
}

bool MainWindow::_refresh_shown_page(QWidget* page) {
    if (page == m_library_page) {
        return refresh_library();
    }
    if (page == m_diary_page) {
        return refresh_diary();
    }
    if (page == m_practice_page) {
        return refresh_practice_page();
    }
    if (page == m_progress_page) {
        return refresh_progress_page();
    }
    return true;
}

void MainWindow::_page_shown(int index) {
    QWidget* page = m_tabs->widget(index);
    if (m_stale_pages.removeAll(page) > 0) {
        _refresh_shown_page(page);
    }
}

bool MainWindow::refresh_library() {
    return _refresh_page(LIBRARY_TAB, &MainWindow::_fill_library);
}

bool MainWindow::refresh_diary() {
    return _refresh_page(DIARY_TAB, &MainWindow::_fill_diary);
}

bool MainWindow::refresh_practice_page() {
    return _refresh_page(PRACTICE_PAGE_TITLE, &MainWindow::_fill_practice_page);
}

bool MainWindow::refresh_progress_page() {
    return _refresh_page(PROGRESS_TAB, &MainWindow::_fill_progress_page);
}

int MainWindow::bpm_step() const {
    return app::stored_bpm_step(m_settings);
}

int MainWindow::stale_after() const {
    return app::stored_stale_after(m_settings);
}

QIcon MainWindow::tab_icon(const QString& name) const {
    QIcon icon;
    const QSize size(TAB_ICON_SIZE, TAB_ICON_SIZE);
    const QPixmap muted = theme::icon(name, theme::current().TEXT_MUTED).pixmap(size);
    const QPixmap ink = theme::icon(name, theme::current().INK).pixmap(size);
    icon.addPixmap(muted, QIcon::Normal, QIcon::Off);
    icon.addPixmap(ink, QIcon::Normal, QIcon::On);
    return icon;
}

void MainWindow::_build_menu() {
    QMenu* file_menu = menuBar()->addMenu(FILE_MENU);
    m_backup_action = file_menu->addAction(BACKUP_ENTRY, this, &MainWindow::ask_for_backup);
    m_restore_action = file_menu->addAction(RESTORE_ENTRY, this, &MainWindow::ask_for_restore);
    file_menu->addSeparator();
    m_diary_export_action =
        file_menu->addAction(DIARY_EXPORT_ENTRY, this, &MainWindow::ask_for_diary_export);
    m_library_export_action =
        file_menu->addAction(LIBRARY_EXPORT_ENTRY, this, &MainWindow::ask_for_library_export);
    file_menu->addSeparator();
    file_menu->addAction(QUIT_ENTRY, this, &QWidget::close);

    QMenu* view_menu = menuBar()->addMenu(VIEW_MENU);
    m_appearance_group = new QActionGroup(this);
    m_appearance_group->setExclusive(true);
    const QString current_name = theme::current().name;
    for (const theme::Palette* palette : theme::PALETTES) {
        QAction* action = view_menu->addAction(palette->label);
        action->setToolTip(palette->description);
        action->setData(palette->name);
        action->setCheckable(true);
        action->setChecked(palette->name == current_name);
        m_appearance_group->addAction(action);
        const QString name = palette->name;
        connect(action, &QAction::triggered, this, [this, name] { use_appearance(name); });
    }
    view_menu->setToolTipsVisible(true);
    view_menu->addSeparator();
    m_stale_action = view_menu->addAction(STALE_MENU_LABEL, this, &MainWindow::ask_for_stale_after);

    m_help_action = menuBar()->addAction(HELP_ENTRY, this, &MainWindow::open_help);
}

void MainWindow::build_practice_page() {
    auto* suggestions = new SuggestionCard;
    auto* clock = new PracticeTimerCard;
    auto* metronome = new MetronomeWidget(nullptr, nullptr, &m_settings);
    connect(suggestions, &SuggestionCard::practice_requested, this,
            &MainWindow::open_practice_dialog_for);
    connect(suggestions, &SuggestionCard::attachments_requested, this,
            &MainWindow::open_attachments);
    connect(suggestions, &SuggestionCard::edit_requested, this, &MainWindow::open_song_dialog);
    connect(suggestions, &SuggestionCard::tempo_requested, metronome, &MetronomeWidget::take_over);
    connect(clock, &PracticeTimerCard::practice_finished, this,
            &MainWindow::open_practice_dialog_with_duration);
    m_suggestion_card = suggestions;
    m_timer_card = clock;
    m_metronome_card = metronome;

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);

    auto* first_row = new QHBoxLayout;
    first_row->setSpacing(16);
    first_row->addWidget(m_suggestion_card, 3);
    first_row->addWidget(m_timer_card, 2);
    layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout;
    m_metronome_card->setMaximumWidth(METRONOME_CARD_WIDTH);
    second_row->addWidget(m_metronome_card);
    second_row->addStretch();
    layout->addLayout(second_row);

    auto* third_row = new QHBoxLayout;
    m_save_practice_button = new QPushButton(SAVE_PRACTICE_LABEL);
    connect(m_save_practice_button, &QPushButton::clicked, this, &MainWindow::open_practice_dialog);
    third_row->addWidget(m_save_practice_button);
    third_row->addStretch();
    layout->addLayout(third_row);
    layout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    m_practice_page = new QWidget;
    auto* page_layout = new QVBoxLayout(m_practice_page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(scroll);
}

void MainWindow::_fill_practice_page() {
    // The tempo advice reads each piece's newest entries only as far as its error-free run
    // goes, so the card gets just those, newest first, instead of the whole diary.
    PracticeOverview overview = m_repository.practice_overview();
    qobject_cast<SuggestionCard*>(m_suggestion_card)
        ->refresh(overview.songs, overview.recent_sessions,
                  {.step = bpm_step(), .stale_after_days = stale_after()});
}

void MainWindow::open_new_song_dialog() {
    std::optional<NewSongDialog> dialog;
    if (!store_errors::warn_on_failure(this, song_dialog::NEW_SONG_TITLE, [&] {
            dialog.emplace(
                m_repository, this,
                SongDialogOptions{.default_category = current_category().value_or(NO_CATEGORY)});
        })) {
        return;
    }
    if (dialog->exec() == QDialog::Accepted) {
        refresh_all();
    }
}

void MainWindow::open_song_dialog(qint64 song_id) {
    std::optional<NewSongDialog> dialog;
    if (!store_errors::warn_on_failure(
            this, song_dialog::EDIT_SONG_TITLE,
            [&] {
                if (const std::optional<Song> song = m_repository.song(song_id)) {
                    dialog.emplace(m_repository, this, SongDialogOptions{.song = *song});
                }
            }) ||
        !dialog) {
        return;
    }
    if (dialog->exec() == QDialog::Accepted) {
        refresh_all();
    }
}

void MainWindow::build_progress_page() {
    m_progress = new ProgressPage(m_repository);
    m_progress_page = m_progress;
}

void MainWindow::_fill_progress_page() {
    m_progress->refresh();
}

bool MainWindow::_make_practice_dialog(std::optional<PracticeDialog>& dialog,
                                       const PracticeDialogOptions& options) {
    const QString title =
        options.session ? practice_dialog::EDIT_ENTRY_TITLE : practice_dialog::NEW_ENTRY_TITLE;
    return store_errors::warn_on_failure(this, title,
                                         [&] { dialog.emplace(m_repository, this, options); });
}

void MainWindow::open_practice_dialog() {
    std::optional<PracticeDialog> dialog;
    if (_make_practice_dialog(dialog, {}) && dialog->exec() == QDialog::Accepted) {
        refresh_all();
    }
}

void MainWindow::open_practice_dialog_for(qint64 song_id, int bpm) {
    auto* clock = qobject_cast<PracticeTimerCard*>(m_timer_card);
    const int minutes = clock != nullptr ? clock->minutes_on_the_clock() : 0;
    PracticeDialogOptions options{.song_id = song_id, .practiced_bpm = bpm};
    if (minutes != 0) {
        options.duration_minutes = minutes;
    }
    std::optional<PracticeDialog> dialog;
    if (!_make_practice_dialog(dialog, options) || dialog->exec() != QDialog::Accepted) {
        return;
    }
    // The clock's minutes went into the entry; a cancelled dialog leaves the clock running.
    if (minutes != 0) {
        clock->reset();
    }
    refresh_all();
}

void MainWindow::open_practice_dialog_with_duration(int minutes) {
    std::optional<PracticeDialog> dialog;
    if (_make_practice_dialog(dialog, {.duration_minutes = minutes}) &&
        dialog->exec() == QDialog::Accepted) {
        refresh_all();
    }
}

void MainWindow::open_help() {
    HelpDialog dialog(this);
    dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Players have no parent, so nothing else would close them; their copies go with them.
    for (MediaPlayerDialog* player : attachments::open_players()) {
        player->close();
    }
    attachments::cleanup_handed_over();
    QMainWindow::closeEvent(event);
}

} // namespace taktstube
