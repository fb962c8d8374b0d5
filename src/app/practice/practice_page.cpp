// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/practice_page.h"

#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_timer_card.h"
#include "app/practice/recording_piece_dialog.h"
#include "app/practice/recordings.h"
#include "app/practice/suggestion_card.h"
#include "app/settings.h"
#include "audio/recording_file.h"
#include "core/file_error.h"
#include "core/repository.h"
#include "look/widgets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Warnings name the page; the tab's text carries mnemonic markup.
const QString PRACTICE_PAGE_TITLE = u"Üben & Metronom"_s;
const QString PRACTICE_TAB = u"Üben && Metronom"_s;
const QString SAVE_PRACTICE_LABEL = u"Übeeinheit im Tagebuch speichern"_s;
// Shift with + or −.
constexpr int BIG_TEMPO_STEP = 5;
const QString RECORDING_TITLE = u"Aufnahme"_s;
const QString RECORDING_KEPT_FOR_LATER =
    u"Die Aufnahme bleibt erhalten und wird beim nächsten Start angeboten."_s;
const QString EMPTY_PRACTICE_HINT =
    u"Noch keine Stücke. Lege Dein erstes Stück unter „Meine Stücke“ an."_s;

} // namespace

PracticePage::PracticePage(SongRepository& repository, QSettings& settings, QWidget* parent)
    : Page(PRACTICE_PAGE_TITLE, PRACTICE_TAB, u"metronome"_s,
           Changes(Change::Songs) | Change::Stages | Change::Sessions | Change::Attachments |
               Change::Appearance | Change::Settings,
           parent)
    , m_repository(repository)
    , m_settings(settings) {}

SuggestionCard* PracticePage::suggestion_card() {
    ensure_built();
    return m_suggestions;
}

PracticeTimerCard* PracticePage::timer_card() {
    ensure_built();
    return m_clock;
}

MetronomeWidget* PracticePage::metronome_card() {
    ensure_built();
    return m_metronome;
}

QPushButton* PracticePage::save_button() {
    ensure_built();
    return m_save_button;
}

void PracticePage::build() {
    m_suggestions = new SuggestionCard;
    m_clock = new PracticeTimerCard;
    m_metronome = new MetronomeWidget(nullptr, nullptr, &m_settings);
    connect(m_suggestions, &SuggestionCard::practice_requested, this,
            &PracticePage::practice_requested);
    connect(m_suggestions, &SuggestionCard::attachments_requested, this,
            &PracticePage::attachments_requested);
    connect(m_suggestions, &SuggestionCard::sheet_music_requested, this,
            &PracticePage::sheet_music_requested);
    connect(m_suggestions, &SuggestionCard::edit_requested, this, &PracticePage::song_requested);
    connect(m_suggestions, &SuggestionCard::tempo_requested, m_metronome,
            &MetronomeWidget::take_over);
    connect(m_clock, &PracticeTimerCard::practice_finished, this, &PracticePage::practice_finished);
    m_metronome->set_recordings_folder(recordings::folder_of(m_repository));
    m_metronome->set_song_in_view([this] { return m_suggestions->piece_in_view(); });
    connect(m_metronome, &MetronomeWidget::recording_finished, this, &PracticePage::keep_recording);
    connect(m_metronome, &MetronomeWidget::recording_failed, this,
            [this](const QString& message) { prompts::warn(this, RECORDING_TITLE, message); });

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);

    // Above the cards, where it is seen first: the suggestions lie below the fold in a small
    // window.
    m_empty_hint = new QLabel(EMPTY_PRACTICE_HINT);
    m_empty_hint->setObjectName(EMPTY_HINT_NAME);
    m_empty_hint->setTextFormat(Qt::PlainText);
    m_empty_hint->setWordWrap(true);
    m_empty_hint->hide();
    layout->addWidget(m_empty_hint);

    // The tools come first: the metronome and the clock stay in use while the hands are busy,
    // the suggestions are read once when the practice begins.
    auto* tools_row = new QHBoxLayout;
    tools_row->setSpacing(16);
    m_metronome->setMaximumWidth(METRONOME_CARD_WIDTH);
    tools_row->addWidget(m_metronome, 2);
    tools_row->addWidget(m_clock, 1);
    layout->addLayout(tools_row);

    layout->addWidget(m_suggestions);

    auto* save_row = new QHBoxLayout;
    m_save_button = new QPushButton(SAVE_PRACTICE_LABEL);
    connect(m_save_button, &QPushButton::clicked, this, &PracticePage::new_entry_requested);
    save_row->addWidget(m_save_button);
    save_row->addStretch();
    layout->addLayout(save_row);
    layout->addStretch();

    // Reading order: the tools at the top, then what to practise, then saving. The suggestion
    // card keeps its rows behind its search field.
    setTabOrder(m_metronome->save_sound_button(), m_clock->start_button());
    setTabOrder(m_clock->start_button(), m_clock->finish_button());
    setTabOrder(m_clock->finish_button(), m_clock->reset_button());
    setTabOrder(m_clock->reset_button(), m_suggestions->search_field());
    setTabOrder(m_suggestions->search_field(), m_save_button);

    set_scrolling_content(content);
}

void PracticePage::fill() {
    // The tempo advice reads each piece's newest entries only as far as its error-free run
    // goes, so the card gets just those, newest first, instead of the whole diary.
    const PracticeOverview overview = m_repository.practice_overview();
    m_suggestions->refresh(overview.songs, overview.recent_sessions,
                           {.step = app::stored_bpm_step(m_settings),
                            .stale_after_days = app::stored_stale_after(m_settings),
                            .with_sheet_music = overview.with_sheet_music});
    m_empty_hint->setVisible(overview.songs.isEmpty());
}

void PracticePage::keep_recording(const std::shared_ptr<recording::RecordingWriter>& writer) {
    // The piece in view when the recording began, unless it has gone since; else the one in
    // view now; else the player says.
    std::optional<qint64> song_id = writer->info().song_id;
    QList<Song> songs;
    const bool read = store_errors::warn_on_failure(this, RECORDING_TITLE, [&] {
        if (song_id && !m_repository.song(*song_id))
            song_id = m_suggestions->piece_in_view();
        if (!song_id)
            songs = m_repository.list_songs();
    });
    if (!read) {
        prompts::inform(this, RECORDING_TITLE, RECORDING_KEPT_FOR_LATER);
        return;
    }
    if (!song_id) {
        RecordingPieceDialog chooser(songs, this);
        if (chooser.exec() != QDialog::Accepted || !chooser.chosen_song_id()) {
            prompts::inform(this, RECORDING_TITLE, RECORDING_KEPT_FOR_LATER);
            return;
        }
        song_id = chooser.chosen_song_id();
    }
    qint64 attachment_id = 0;
    const QString folder = recordings::folder_of(m_repository);
    if (store_errors::warn_on_failure(this, RECORDING_TITLE, [&] {
            if (!QDir().mkpath(folder))
                throw FileError(recordings::FOLDER_MISSING.arg(QDir::toNativeSeparators(folder)));
            attachment_id = recordings::keep(m_repository, *song_id, folder, *writer);
        }))
        Q_EMIT recording_kept(attachment_id);
}

QWidget* PracticePage::search_field() {
    return suggestion_card()->search_field();
}

void PracticePage::keyPressEvent(QKeyEvent* event) {
    if (!is_built() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        Page::keyPressEvent(event);
        return;
    }
    // Shift with + or − gives * or _ on a German keyboard; those count as the shifted keys.
    const bool shifted = event->modifiers() & Qt::ShiftModifier;
    const int step = shifted ? BIG_TEMPO_STEP : 1;
    switch (event->key()) {
    case Qt::Key_Space:
        m_metronome->toggle();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Asterisk:
        m_metronome->change_tempo_by(step);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        m_metronome->change_tempo_by(-step);
        break;
    case Qt::Key_T:
        m_metronome->tap();
        break;
    default:
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PracticePage::theme_changed() {
    m_metronome->theme_changed();
}

} // namespace taktstube
