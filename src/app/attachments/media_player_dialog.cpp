// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/media_player_dialog.h"

#include "app/attachments/loop_slider.h"
#include "app/attachments/open_players.h"
#include "app/attachments/rhythm_strip.h"
#include "app/common/dialog_buttons.h"
#include "audio/qt_playback.h"
#include "audio/recording_file.h"
#include "core/file_error.h"
#include "look/window_geometry.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <functional>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// The symbols are for the eye; a screen reader says the names.
const QString PLAY_NAME = u"Abspielen"_s;
const QString PAUSE_NAME = u"Pause"_s;
const QString STOP_NAME = u"Stopp"_s;
// Composed from the name above, so the name must stay defined first: constants of one source file
// are initialised in the order in which they are written.
const QString PLAY_TEXT = u"▶ "_s + PLAY_NAME;
const QString PAUSE_TEXT = u"❚❚ "_s + PAUSE_NAME;
const QString STOP_TEXT = u"■ "_s + STOP_NAME;
const QString SPACE_KEY_TIP = u"%1 (Leertaste)"_s;
const QString POSITION_NAME = u"Position"_s;
const QString POSITION_TIP = u"5 Sekunden zurück oder vor: Pfeil links oder rechts"_s;
const QString VOLUME_NAME = u"Lautstärke"_s;
const QString VOLUME_TEXT = VOLUME_NAME + u':';
const QString LINKED_FILE_TEXT = u"Verknüpft: %1 · %2"_s;
const QString EMBEDDED_FILE_TEXT = u"%1 · %2"_s;
const QString TIME_TEXT = u"%1 / %2"_s;
const QString NOT_PLAYABLE = u"Diese Datei lässt sich nicht abspielen."_s;
const QString UNKNOWN_FORMAT = u"Dieses Format kann die Taktstube nicht abspielen."_s;
const QString NOT_REACHABLE = u"Die Datei ist über das Netz nicht erreichbar."_s;
const QString ACCESS_DENIED = u"Die Datei darf nicht gelesen werden – keine Berechtigung."_s;
// First line the German sentence, second line the engine's own words; _report_error() fills both.
const QString WITH_ENGINE_TEXT = u"%1\nMeldung: %2"_s;
const QString FILE_GONE = u"Die Datei liegt nicht mehr unter %1"_s;
const QString LOOP_START_TEXT = u"A"_s;
const QString LOOP_END_TEXT = u"B"_s;
const QString LOOP_OFF_TEXT = u"Schleife aus"_s;
const QString LOOP_TEXT = u"Schleife:"_s;
const QString TEMPO_NAME = u"Tempo"_s;
const QString TEMPO_TEXT = TEMPO_NAME + u':';
// Only "%1" is a placeholder; the lone percent sign stays in the text, so 85 becomes "85 %".
const QString TEMPO_ITEM = u"%1 %"_s;
const QString LOOP_START_NAME = u"Schleifenanfang A setzen"_s;
const QString LOOP_END_NAME = u"Schleifenende B setzen"_s;
const QString LOOP_START_TIP = u"Anfang der Schleife an die jetzige Stelle setzen (Taste A)"_s;
const QString LOOP_END_TIP = u"Ende der Schleife an die jetzige Stelle setzen (Taste B)"_s;
const QString LOOP_OFF_TIP = u"Schleife ausschalten (Taste L)"_s;
const QString TEMPO_TIP = u"Langsamer abspielen, ohne dass der Ton tiefer wird"_s;
// Shown instead of TEMPO_TIP when the playback engine cannot keep the pitch.
const QString LOWERING_TEMPO_TIP = u"Langsamer abspielen – der Ton wird dabei tiefer"_s;
const QString LOOP_START_MARK = u"A: %1"_s;
const QString LOOP_END_MARK = u"B: %1"_s;
// Takes the place of the time in "A: %1" and "B: %1" as long as that mark is not set.
const QString NO_MARK = u"–"_s;
const QString EARLIER_TEXT = u"−"_s;
const QString LATER_TEXT = u"+"_s;
const QString LOOP_START_EARLIER_NAME = u"A 0,1 Sekunden früher"_s;
const QString LOOP_START_LATER_NAME = u"A 0,1 Sekunden später"_s;
const QString LOOP_END_EARLIER_NAME = u"B 0,1 Sekunden früher"_s;
const QString LOOP_END_LATER_NAME = u"B 0,1 Sekunden später"_s;
const QString LOOP_START_EARLIER_TIP = u"A um 0,1 Sekunden früher setzen (Umschalt+Pfeil links)"_s;
const QString LOOP_START_LATER_TIP = u"A um 0,1 Sekunden später setzen (Umschalt+Pfeil rechts)"_s;
const QString LOOP_END_EARLIER_TIP = u"B um 0,1 Sekunden früher setzen (Strg+Pfeil links)"_s;
const QString LOOP_END_LATER_TIP = u"B um 0,1 Sekunden später setzen (Strg+Pfeil rechts)"_s;
const QString NO_LOOP_START = u"Erst A setzen, dann B."_s;
const QString END_BEFORE_START = u"B muss hinter A liegen."_s;
const QString START_AFTER_END = u"A muss vor B liegen."_s;

const QString CARD_TITLE = u"cardTitle"_s;
const QString PAGE_HINT = u"pageHint"_s;
const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString ERROR_LABEL = u"errorLabel"_s;

// The engine takes a fraction and the slider takes percent. Both are set separately at
// construction, so the two constants have to be changed together.
constexpr float DEFAULT_VOLUME = 0.8F;
constexpr int DEFAULT_VOLUME_PERCENT = 80;
constexpr int VIDEO_MINIMUM_HEIGHT = 360;
constexpr QSize VIDEO_WINDOW_SIZE(940, 660);
constexpr QSize AUDIO_WINDOW_SIZE(700, 330);
constexpr QSize RHYTHM_WINDOW_SIZE(780, 600);
constexpr int VOLUME_SLIDER_WIDTH = 140;
constexpr int LOOP_MESSAGE_MILLISECONDS = 4000;

} // namespace

// The order matters: the media path is settled first, because the rhythm strip and the engine read
// it; widgets get their starting values before the signals are connected, so that setting up
// triggers no slot; the source is loaded last, when the slots for duration, state and errors are
// in place.
MediaPlayerDialog::MediaPlayerDialog(const std::optional<QByteArray>& content,
                                     const QString& filename, const QString& title,
                                     QWidget* centre_on, const std::optional<QString>& linked_path)
    : QDialog(nullptr)
    , m_kind(media::kind_for(filename)) {
    attachments::_register_player(this);
    // The window deletes itself once it is closed, so it has to be created with new, and a plain
    // pointer to it must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    // Both values are filled in by one arg() call, so a title that itself contains "%1" stays as
    // it is.
    setWindowTitle(u"%1 %2"_s.arg(media::KIND_SYMBOLS[m_kind], title));

    QString file_text;
    // A linked path wins over the content, which is then not looked at.
    if (linked_path) {
        m_media_path = *linked_path;
        const QFileInfo info(*linked_path);
        // A missing linked file counts as 0 bytes here; the window still opens and reports the
        // missing file at the end of the constructor.
        const qint64 size = info.isFile() ? info.size() : 0;
        file_text = LINKED_FILE_TEXT.arg(*linked_path, media::format_size(size));
    } else {
        // Without any content an empty copy is written rather than none, so the code below has one
        // case less.
        const QByteArray bytes = content.value_or(QByteArray());
        try {
            // If writing fails, m_temporary stays empty and so does the media path. The message is
            // only stored here, since the error label does not exist yet.
            m_temporary.emplace(bytes, filename);
            m_media_path = m_temporary->path();
        } catch (const FileError& error) {
            m_copy_error = error.message();
        }
        file_text = EMBEDDED_FILE_TEXT.arg(filename, media::format_size(bytes.size()));
    }

    // Keeps the concrete type, because the video output is not part of the Playback interface.
    // From here on a null pointer means "this is a recording".
    media_player::QtPlayback* video_playback = nullptr;
    if (m_kind == media::MediaKind::VIDEO) {
        video_playback = new media_player::QtPlayback(this);
        m_player = video_playback->player();
        m_audio_output = video_playback->output();
        m_playback = video_playback;
    } else {
        // For recordings the Qt player, its audio output and the video widget stay null, so
        // callers of those accessors have to check.
        m_playback = media_player::new_recording_playback(this);
    }
    m_playback->set_volume(DEFAULT_VOLUME);
    if (video_playback != nullptr) {
        m_video_widget = new QVideoWidget(this);
        m_video_widget->setMinimumHeight(VIDEO_MINIMUM_HEIGHT);
        video_playback->set_video_output(m_video_widget);
        resize(VIDEO_WINDOW_SIZE);
    } else {
        resize(AUDIO_WINDOW_SIZE);
    }

    // Title and file name come from the collection: plain text, never markup.
    m_title_label = new QLabel(title, this);
    m_title_label->setTextFormat(Qt::PlainText);
    m_title_label->setObjectName(CARD_TITLE);
    m_title_label->setWordWrap(true);
    m_file_label = new QLabel(file_text, this);
    m_file_label->setTextFormat(Qt::PlainText);
    m_file_label->setObjectName(PAGE_HINT);
    m_file_label->setWordWrap(true);
    m_play_button = new QPushButton(this);
    show_play_state(false);
    m_stop_button = new QPushButton(STOP_TEXT, this);
    m_stop_button->setObjectName(SECONDARY_BUTTON);
    m_stop_button->setAccessibleName(STOP_NAME);
    m_position_slider = new media_player::LoopSlider(this);
    // The length is unknown until the engine reports it; _duration_changed() sets the real range
    // in milliseconds.
    m_position_slider->setRange(0, 0);
    m_position_slider->setAccessibleName(POSITION_NAME);
    m_position_slider->setToolTip(POSITION_TIP);
    m_time_label = new QLabel(
        TIME_TEXT.arg(media_player::_format_clock(0), media_player::_format_clock(0)), this);
    m_time_label->setObjectName(PAGE_HINT);
    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setRange(0, 100);
    // Set before valueChanged is connected, so it does not reach _change_volume(); the engine
    // already got the same volume above.
    m_volume_slider->setValue(DEFAULT_VOLUME_PERCENT);
    m_volume_slider->setMaximumWidth(VOLUME_SLIDER_WIDTH);
    m_volume_slider->setAccessibleName(VOLUME_NAME);
    m_error_label = new QLabel(this);
    m_error_label->setTextFormat(Qt::PlainText);
    m_error_label->setObjectName(ERROR_LABEL);
    m_error_label->setWordWrap(true);
    m_error_label->hide();
    m_loop_start_button = new QPushButton(LOOP_START_TEXT, this);
    m_loop_start_button->setObjectName(SECONDARY_BUTTON);
    m_loop_start_button->setToolTip(LOOP_START_TIP);
    m_loop_start_button->setAccessibleName(LOOP_START_NAME);
    m_loop_end_button = new QPushButton(LOOP_END_TEXT, this);
    m_loop_end_button->setObjectName(SECONDARY_BUTTON);
    m_loop_end_button->setToolTip(LOOP_END_TIP);
    m_loop_end_button->setAccessibleName(LOOP_END_NAME);
    m_loop_off_button = new QPushButton(LOOP_OFF_TEXT, this);
    m_loop_off_button->setObjectName(SECONDARY_BUTTON);
    m_loop_off_button->setToolTip(LOOP_OFF_TIP);
    m_loop_off_button->setEnabled(false);
    for (QPushButton* button : {m_loop_start_button, m_loop_end_button, m_loop_off_button}) {
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then
        // press one of them.
        button->setAutoDefault(false);
    }
    m_loop_start_label = new QLabel(this);
    m_loop_end_label = new QLabel(this);
    for (QLabel* label : {m_loop_start_label, m_loop_end_label}) {
        // As wide as the widest mark below an hour in the appearance's font, so the row neither
        // shifts as the marks move nor squeezes them.
        label->ensurePolished();
        // 59 * 60'000 + 59'900 is 3,599,900 ms, that is 59 minutes and 59.9 seconds. The text with
        // "A" sets the width of both labels.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(
            LOOP_START_MARK.arg(media_player::format_mark(59 * 60'000 + 59'900))));
    }
    // The sign gives the direction: a negative step moves the mark earlier. The names and tooltips
    // promise 0.1 seconds, so they have to change along with LOOP_NUDGE_MILLISECONDS.
    m_loop_start_earlier_button =
        make_nudge_button(EARLIER_TEXT, LOOP_START_EARLIER_NAME, LOOP_START_EARLIER_TIP,
                          QKeySequence(Qt::SHIFT | Qt::Key_Left),
                          &MediaPlayerDialog::nudge_loop_start, -LOOP_NUDGE_MILLISECONDS);
    m_loop_start_later_button =
        make_nudge_button(LATER_TEXT, LOOP_START_LATER_NAME, LOOP_START_LATER_TIP,
                          QKeySequence(Qt::SHIFT | Qt::Key_Right),
                          &MediaPlayerDialog::nudge_loop_start, LOOP_NUDGE_MILLISECONDS);
    m_loop_end_earlier_button =
        make_nudge_button(EARLIER_TEXT, LOOP_END_EARLIER_NAME, LOOP_END_EARLIER_TIP,
                          QKeySequence(Qt::CTRL | Qt::Key_Left), &MediaPlayerDialog::nudge_loop_end,
                          -LOOP_NUDGE_MILLISECONDS);
    m_loop_end_later_button = make_nudge_button(
        LATER_TEXT, LOOP_END_LATER_NAME, LOOP_END_LATER_TIP, QKeySequence(Qt::CTRL | Qt::Key_Right),
        &MediaPlayerDialog::nudge_loop_end, LOOP_NUDGE_MILLISECONDS);
    m_loop_message_label = new QLabel(this);
    m_loop_message_label->setTextFormat(Qt::PlainText);
    m_loop_message_label->setObjectName(ERROR_LABEL);
    m_loop_message_label->setWordWrap(true);
    m_loop_message_label->hide();
    m_tempo_box = new QComboBox(this);
    // Counts down from 100 to 50 in steps of 5, which gives 11 entries with the original speed
    // first and therefore preselected, matching the initial m_tempo.
    for (int percent = media_player::TEMPO_MAXIMUM; percent >= media_player::TEMPO_MINIMUM;
         percent -= media_player::TEMPO_STEP) {
        // The percent value is stored as item data: set_tempo() finds the entry by it and the
        // box's signal reads it back, so neither depends on the text or the order.
        m_tempo_box->addItem(TEMPO_ITEM.arg(percent), percent);
    }
    m_tempo_box->setToolTip(m_playback->keeps_pitch() ? TEMPO_TIP : LOWERING_TEMPO_TIP);
    m_tempo_box->setAccessibleName(TEMPO_NAME);
    // A recording made against the metronome carries its beats: the strip shows where each
    // note sat. Built before "Schließen", so that Tab reaches it in reading order.
    if (m_video_widget == nullptr && m_copy_error.isEmpty()) {
        // Only a recording with a stored grid gets a strip; for others m_rhythm_strip stays null,
        // and each later use checks for that.
        if (const std::optional<recording::RecordingInfo> grid =
                recording::read_grid(m_media_path)) {
            m_rhythm_strip = new media_player::RhythmStrip(m_media_path, *grid, this);
            // Replaces the smaller audio size chosen above, as the strip needs more height.
            resize(RHYTHM_WINDOW_SIZE);
        }
    }
    QPushButton* close_button = dialog_buttons::make_close_button(this);
    m_play_button->setAutoDefault(false);
    m_stop_button->setAutoDefault(false);
    // Reached by Tab, not taken by a click: the space bar stays with what had the focus
    // before, so a click on "Stopp" does not make the next space stop again.
    for (QPushButton* button :
         {m_play_button, m_stop_button, m_loop_start_button, m_loop_end_button, m_loop_off_button,
          m_loop_start_earlier_button, m_loop_start_later_button, m_loop_end_earlier_button,
          m_loop_end_later_button}) {
        button->setFocusPolicy(Qt::TabFocus);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(m_title_label);
    layout->addWidget(m_file_label);
    // One element takes up spare height: the video, the rhythm strip further down, or this empty
    // stretch when there is neither.
    if (m_video_widget != nullptr) {
        layout->addWidget(m_video_widget, 1);
    } else if (m_rhythm_strip == nullptr) {
        layout->addStretch(1);
    }
    layout->addWidget(m_error_label);
    auto* position_row = new QHBoxLayout;
    position_row->setSpacing(12);
    position_row->addWidget(m_position_slider, 1);
    position_row->addWidget(m_time_label);
    layout->addLayout(position_row);
    auto* controls_row = new QHBoxLayout;
    controls_row->setSpacing(10);
    controls_row->addWidget(m_play_button);
    controls_row->addWidget(m_stop_button);
    controls_row->addStretch(1);
    auto* volume_label = new QLabel(VOLUME_TEXT, this);
    volume_label->setBuddy(m_volume_slider);
    controls_row->addWidget(volume_label);
    controls_row->addWidget(m_volume_slider);
    layout->addLayout(controls_row);
    auto* loop_row = new QHBoxLayout;
    loop_row->setSpacing(4);
    loop_row->addWidget(new QLabel(LOOP_TEXT, this));
    loop_row->addSpacing(6);
    // Each tuple is one group of the row: set button, current mark, earlier, later. The nudge
    // buttons must exist by now, because the tuples copy the pointers.
    for (const auto& [set_button, label, earlier, later] :
         {std::tuple{m_loop_start_button, m_loop_start_label, m_loop_start_earlier_button,
                     m_loop_start_later_button},
          std::tuple{m_loop_end_button, m_loop_end_label, m_loop_end_earlier_button,
                     m_loop_end_later_button}}) {
        loop_row->addWidget(set_button);
        loop_row->addSpacing(4);
        loop_row->addWidget(label);
        loop_row->addWidget(earlier);
        loop_row->addWidget(later);
        loop_row->addSpacing(14);
    }
    loop_row->addWidget(m_loop_off_button);
    loop_row->addStretch(1);
    layout->addLayout(loop_row);
    auto* tempo_row = new QHBoxLayout;
    tempo_row->setSpacing(10);
    auto* tempo_label = new QLabel(TEMPO_TEXT, this);
    tempo_label->setBuddy(m_tempo_box);
    tempo_row->addWidget(tempo_label);
    tempo_row->addWidget(m_tempo_box);
    tempo_row->addStretch(1);
    layout->addLayout(tempo_row);
    layout->addWidget(m_loop_message_label);
    if (m_rhythm_strip != nullptr) {
        // The room a taller window gives goes to the strip.
        layout->addWidget(m_rhythm_strip, 1);
    }
    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);

    connect(m_play_button, &QPushButton::clicked, this, &MediaPlayerDialog::toggle_playback);
    connect(m_stop_button, &QPushButton::clicked, this, &MediaPlayerDialog::stop);
    // accept() ends in done(), which releases the file before the window goes.
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_volume_slider, &QSlider::valueChanged, this, &MediaPlayerDialog::_change_volume);
    connect(m_position_slider, &QSlider::sliderPressed, this, &MediaPlayerDialog::_start_scrubbing);
    connect(m_position_slider, &QSlider::sliderReleased, this,
            &MediaPlayerDialog::_finish_scrubbing);
    connect(m_loop_start_button, &QPushButton::clicked, this, &MediaPlayerDialog::set_loop_start);
    connect(m_loop_end_button, &QPushButton::clicked, this, &MediaPlayerDialog::set_loop_end);
    connect(m_loop_off_button, &QPushButton::clicked, this, &MediaPlayerDialog::clear_loop);
    // Also fires when set_tempo() itself selects an entry; see there why this does not go round in
    // circles.
    connect(m_tempo_box, &QComboBox::currentIndexChanged, this,
            [this](int index) { set_tempo(m_tempo_box->itemData(index).toInt()); });
    connect(m_playback, &media_player::Playback::position_changed, this,
            &MediaPlayerDialog::_position_changed);
    connect(m_playback, &media_player::Playback::duration_changed, this,
            &MediaPlayerDialog::_duration_changed);
    connect(m_playback, &media_player::Playback::playback_state_changed, this,
            &MediaPlayerDialog::_playback_state_changed);
    connect(m_playback, &media_player::Playback::error_occurred, this,
            &MediaPlayerDialog::_report_error);
    if (m_rhythm_strip != nullptr) {
        connect(m_rhythm_strip, &media_player::RhythmStrip::play_from, this,
                &MediaPlayerDialog::play_from);
    }

    // The window's keys, shown in the tooltips. A focused control keeps those it uses itself
    // (see event()).
    const auto on_key = [this](Qt::Key key, std::function<void()> action) {
        // The shortcut belongs to the dialog and outlives this helper, so the action is moved into
        // the connection instead of being referenced.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    on_key(Qt::Key_Space, [this] {
        // The shortcut works independently of the button, so it has to check for itself that there
        // is something to play: the button is disabled when the copy failed or the file is
        // missing.
        if (m_play_button->isEnabled()) {
            toggle_playback();
        }
    });
    on_key(Qt::Key_Left, [this] { seek_by(-SEEK_MILLISECONDS); });
    on_key(Qt::Key_Right, [this] { seek_by(SEEK_MILLISECONDS); });
    on_key(Qt::Key_A, [this] { set_loop_start(); });
    on_key(Qt::Key_B, [this] { set_loop_end(); });
    on_key(Qt::Key_L, [this] { clear_loop(); });

    // Puts dashes in both labels and disables the nudge buttons. It needs the slider, labels and
    // buttons created above and does not touch the engine.
    show_loop_marks();

    if (!m_copy_error.isEmpty()) {
        // Without a copy there is nothing to play or to release: the window is no open player.
        show_error(m_copy_error);
        m_play_button->setEnabled(false);
        // cleanup() will unregister the same window again later, so unregistering has to cope with
        // a window that is no longer listed.
        attachments::_unregister_player(this);
    } else if (QFileInfo(m_media_path).isFile()) {
        // Only loads the file; playback waits for the play button, the space bar or the rhythm
        // strip.
        m_playback->set_source(m_media_path);
    } else {
        // ResourceError has no sentence of its own, so the label shows the general "lässt sich
        // nicht abspielen" with the missing path as the detail below it.
        _report_error(QMediaPlayer::ResourceError, FILE_GONE.arg(m_media_path));
        m_play_button->setEnabled(false);
    }

    // Comes after the last resize(), since it has to work with the final size.
    fit_on_screen(this, centre_on);
}

MediaPlayerDialog::~MediaPlayerDialog() {
    // Covers a window that is destroyed without being closed. The engine is a child object and is
    // deleted only after this body, so cleanup() may still use it.
    cleanup();
}

// Paused and stopped both lead to play(). The button is not changed here: its text follows when
// the engine reports the new state, so it also fits changes that did not come from the button.
void MediaPlayerDialog::toggle_playback() {
    if (m_playback->playback_state() == QMediaPlayer::PlayingState) {
        m_playback->pause();
    } else {
        m_playback->play();
    }
}

// The loop marks and the tempo are kept, so the next start practises the same passage.
void MediaPlayerDialog::stop() {
    m_playback->stop();
}

// Jumps relative to the current position and stays inside the file: from 3000 ms a step of -5000
// gives -2000 and so 0; from 58,000 ms of 60,000 a step of +5000 ends at 60,000. While the
// duration is still 0, meaning unknown, there is no upper limit, as it would pull every jump back
// to the start.
void MediaPlayerDialog::seek_by(qint64 milliseconds) {
    qint64 to = std::max<qint64>(m_playback->position() + milliseconds, 0);
    if (m_playback->duration() > 0) {
        to = std::min(to, m_playback->duration());
    }
    m_playback->set_position(to);
}

void MediaPlayerDialog::play_from(qint64 milliseconds) {
    // The position is set before play(), so that nothing is heard from the old place.
    m_playback->set_position(milliseconds);
    if (m_playback->playback_state() != QMediaPlayer::PlayingState) {
        m_playback->play();
    }
}

void MediaPlayerDialog::_change_volume(int value) {
    // The slider runs from 0 to 100, the engine from 0.0 to 1.0: 35 becomes 0.35.
    m_playback->set_volume(static_cast<float>(value) / 100.0F);
}

void MediaPlayerDialog::_start_scrubbing() {
    // While this is set, _position_changed() leaves the slider alone; otherwise running playback
    // would pull the handle away from the mouse.
    m_scrubbing = true;
}

void MediaPlayerDialog::_finish_scrubbing() {
    // Cleared before the jump, so that the position report it causes may move the slider again.
    // The jump happens once, on release, and not for each step of the drag.
    m_scrubbing = false;
    m_playback->set_position(m_position_slider->value());
}

void MediaPlayerDialog::_position_changed(qint64 position) {
    if (!m_scrubbing) {
        // Moving the handle from here causes no jump, because only pressing and releasing the
        // slider are connected, not its value. Sliders count in int, which holds about 24 days of
        // milliseconds.
        m_position_slider->setValue(static_cast<int>(position));
    }
    // The time and the strip keep following the playback even while the slider is being dragged.
    _update_time_label(position, m_playback->duration());
    if (m_rhythm_strip != nullptr) {
        m_rhythm_strip->set_position(position);
    }
}

void MediaPlayerDialog::_duration_changed(qint64 duration) {
    // The slider's value is the position in milliseconds itself, so _finish_scrubbing() can pass
    // it on without converting.
    m_position_slider->setRange(0, static_cast<int>(duration));
    _update_time_label(m_playback->position(), duration);
}

void MediaPlayerDialog::_playback_state_changed(QMediaPlayer::PlaybackState state) {
    show_play_state(state == QMediaPlayer::PlayingState);
}

// Text, spoken name and tooltip change together here, so that a screen reader never announces
// another action than the one shown. The button names what a press will do, not the current state.
void MediaPlayerDialog::show_play_state(bool playing) {
    const QString& name = playing ? PAUSE_NAME : PLAY_NAME;
    m_play_button->setText(playing ? PAUSE_TEXT : PLAY_TEXT);
    m_play_button->setAccessibleName(name);
    m_play_button->setToolTip(SPACE_KEY_TIP.arg(name));
}

void MediaPlayerDialog::_report_error(QMediaPlayer::Error error, const QString& message) {
    // The media engine's words are often English: the kind of failure picks a German sentence,
    // and the engine's text follows as a detail.
    QString reason = NOT_PLAYABLE;
    switch (error) {
    case QMediaPlayer::FormatError:
        reason = UNKNOWN_FORMAT;
        break;
    case QMediaPlayer::NetworkError:
        reason = NOT_REACHABLE;
        break;
    case QMediaPlayer::AccessDeniedError:
        reason = ACCESS_DENIED;
        break;
    // All other kinds, ResourceError among them, keep the general sentence.
    default:
        break;
    }
    // Without a detail from the engine the sentence stands alone, so no empty "Meldung:" line
    // appears.
    show_error(message.isEmpty() ? reason : WITH_ENGINE_TEXT.arg(reason, message));
}

// The class does not hide the label again after construction: a message stays until a newer one
// replaces it.
void MediaPlayerDialog::show_error(const QString& message) {
    m_error_label->setText(message);
    m_error_label->show();
}

// Both values are passed in because each caller has just received one of them from a signal.
// 65,000 of 180,000 ms reads "01:05 / 03:00".
void MediaPlayerDialog::_update_time_label(qint64 position, qint64 duration) {
    m_time_label->setText(TIME_TEXT.arg(media_player::_format_clock(position),
                                        media_player::_format_clock(duration)));
}

void MediaPlayerDialog::set_loop_start() {
    const qint64 here = m_playback->position();
    // A must lie strictly before B, and no B exists without an A; the loop code relies on both
    // rules. With B at 14,000, setting A at 14,000 or later is refused and the old marks stay.
    if (m_loop_end && here >= *m_loop_end) {
        show_loop_message(START_AFTER_END);
        return;
    }
    m_loop_start = here;
    apply_loop();
}

void MediaPlayerDialog::set_loop_end() {
    const qint64 here = m_playback->position();
    if (!m_loop_start) {
        show_loop_message(NO_LOOP_START);
        return;
    }
    // B at the same place as A would be a loop of no length. With A at 10,000, B is refused at
    // 10,000 and accepted from 10,001.
    if (here <= *m_loop_start) {
        show_loop_message(END_BEFORE_START);
        return;
    }
    m_loop_end = here;
    apply_loop();
}

void MediaPlayerDialog::clear_loop() {
    // Both marks go together, since a B without an A is not allowed.
    m_loop_start.reset();
    m_loop_end.reset();
    apply_loop();
}

void MediaPlayerDialog::nudge_loop_start(qint64 milliseconds) {
    if (!m_loop_start) {
        return;
    }
    // Limited to the start of the file before the comparisons: A at 40 ms moved by -100 gives -60
    // and so 0.
    const qint64 to = std::max<qint64>(*m_loop_start + milliseconds, 0);
    if (m_loop_end && to >= *m_loop_end) {
        show_loop_message(START_AFTER_END);
        return;
    }
    // At the limit nothing has changed. Setting the same loop again could make playback jump, so
    // it is not sent to the engine.
    if (to != *m_loop_start) {
        m_loop_start = to;
        apply_loop();
    }
}

void MediaPlayerDialog::nudge_loop_end(qint64 milliseconds) {
    if (!m_loop_start || !m_loop_end) {
        return;
    }
    // Limited to the end of the file once its length is known: B at 59,950 of 60,000 ms moved by
    // +100 gives 60,050 and so 60,000. The next step then changes nothing and is dropped below.
    qint64 to = *m_loop_end + milliseconds;
    if (m_playback->duration() > 0) {
        to = std::min(to, m_playback->duration());
    }
    if (to <= *m_loop_start) {
        show_loop_message(END_BEFORE_START);
        return;
    }
    if (to != *m_loop_end) {
        m_loop_end = to;
        apply_loop();
    }
}

// Creates a small button and a shortcut that both call the given member function with the same
// signed step.
QPushButton* MediaPlayerDialog::make_nudge_button(const QString& text, const QString& name,
                                                  const QString& tip, const QKeySequence& keys,
                                                  void (MediaPlayerDialog::*nudge)(qint64),
                                                  qint64 milliseconds) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(SECONDARY_BUTTON);
    // Small beside the others: only the padding is its own, the colours stay the appearance's.
    button->setStyleSheet(u"padding: 2px 9px;"_s);
    button->setAutoDefault(false);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    connect(button, &QPushButton::clicked, this,
            [this, nudge, milliseconds] { (this->*nudge)(milliseconds); });
    // The shortcut still fires when the button is disabled, so nudge_loop_start() and
    // nudge_loop_end() check for missing marks themselves.
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this,
            [this, nudge, milliseconds] { (this->*nudge)(milliseconds); });
    return button;
}

// Each change of the marks ends here, after it has been checked. An old message goes, the display
// is refreshed, and the engine gets the loop only when both marks are set; with A alone it plays
// straight through. Setting B at the current position, say A at 10,000 and B at 14,000, puts
// playback at the loop's end, and by the rule of Playback::set_loop() it jumps back to 10,000 at
// once.
void MediaPlayerDialog::apply_loop() {
    m_loop_message_label->hide();
    show_loop_marks();
    if (m_loop_start && m_loop_end) {
        m_playback->set_loop(media_player::Loop{*m_loop_start, *m_loop_end});
    } else {
        m_playback->set_loop(std::nullopt);
    }
}

void MediaPlayerDialog::show_loop_marks() {
    m_position_slider->set_loop_marks(m_loop_start, m_loop_end);
    // A alone is enough to enable "Schleife aus", as there is never a B without it; this way a
    // half-set loop can be dropped too.
    m_loop_off_button->setEnabled(m_loop_start.has_value());
    m_loop_start_label->setText(
        LOOP_START_MARK.arg(m_loop_start ? media_player::format_mark(*m_loop_start) : NO_MARK));
    m_loop_end_label->setText(
        LOOP_END_MARK.arg(m_loop_end ? media_player::format_mark(*m_loop_end) : NO_MARK));
    m_loop_start_earlier_button->setEnabled(m_loop_start.has_value());
    m_loop_start_later_button->setEnabled(m_loop_start.has_value());
    m_loop_end_earlier_button->setEnabled(m_loop_end.has_value());
    m_loop_end_later_button->setEnabled(m_loop_end.has_value());
}

// The timer is tied to the label, so it does not fire once the window and its label are gone.
void MediaPlayerDialog::show_loop_message(const QString& message) {
    m_loop_message_label->setText(message);
    m_loop_message_label->show();
    // A short note: it goes by itself unless a newer one replaced it.
    QTimer::singleShot(LOOP_MESSAGE_MILLISECONDS, m_loop_message_label,
                       [label = m_loop_message_label, message] {
                           if (label->text() == message) {
                               label->hide();
                           }
                       });
}

void MediaPlayerDialog::set_tempo(int percent) {
    // Any number is brought to an offered step, rounding down: 87 is 37 above the minimum, the
    // remainder by 5 is 2, and so 85 is set; 30 becomes 50 and 120 becomes 100. The result is
    // therefore always found in the tempo box.
    percent = std::clamp(percent, media_player::TEMPO_MINIMUM, media_player::TEMPO_MAXIMUM);
    percent -= (percent - media_player::TEMPO_MINIMUM) % media_player::TEMPO_STEP;
    m_tempo = percent;
    // If this changes the selection, the box's signal calls set_tempo() once more with the same
    // percent. The entry is then already selected, no further signal follows, and the recursion
    // ends.
    m_tempo_box->setCurrentIndex(m_tempo_box->findData(percent));
    m_playback->set_rate(percent / 100.0);
}

// Reached from done(), closeEvent() and the destructor, often more than once for one window, so
// each step has to be harmless when repeated.
void MediaPlayerDialog::cleanup() {
    if (m_playback != nullptr) {
        // The engine lets go of the file before the copy is removed: Windows, for one, normally
        // refuses to delete a file that is still open.
        m_playback->clear_source();
    }
    if (m_temporary) {
        m_temporary->cleanup();
        // Emptied so that a second call skips the removal. media_path() still returns the old path
        // afterwards, though the copy is gone.
        m_temporary.reset();
    }
    attachments::_unregister_player(this);
}

// The close button and Escape come through here. The file is released first, because
// QDialog::done() closes the window and thereby starts its deletion.
void MediaPlayerDialog::done(int result) {
    cleanup();
    QDialog::done(result);
}

// The window's own close button arrives here. QDialog may pass this on to reject() and so to
// done(), which makes cleanup() run a second time.
void MediaPlayerDialog::closeEvent(QCloseEvent* event) {
    cleanup();
    QDialog::closeEvent(event);
}

bool MediaPlayerDialog::event(QEvent* event) {
    // Before a key of the window fires, the focused control may claim it; it reaches here when
    // the control did not. Space still presses a focused button and opens the tempo list, and
    // the arrows still move the volume.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // May be null when nothing has the focus; the casts and the comparison below then simply
        // do not match.
        const QWidget* focused = focusWidget();
        // Shift and Ctrl with an arrow are never claimed, so they move the loop marks even while
        // the volume slider has the focus.
        const bool plain = key->modifiers() == Qt::NoModifier;
        const bool pressing = key->key() == Qt::Key_Space &&
                              (qobject_cast<const QAbstractButton*>(focused) != nullptr ||
                               qobject_cast<const QComboBox*>(focused) != nullptr);
        // The position slider is left out on purpose of the key's meaning: with the focus there,
        // the arrows jump through the recording like anywhere else in the window.
        const bool turning = (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
                             focused == m_volume_slider;
        if (plain && (pressing || turning)) {
            // Accepting this event tells Qt to deliver the key to the focused control as an
            // ordinary key press instead of firing the shortcut.
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

} // namespace taktstube
