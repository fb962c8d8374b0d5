/*
 * Shows an attachment in a window: sound and video with playback controls, pictures in a
 * scrollable viewer. The player works from a file path, either a linked file played in place or a
 * temporary copy written from embedded bytes. Buttons and sliders act on the QMediaPlayer, and its
 * signals bring position, duration, state and errors back to the widgets. The dialog is entered as
 * an open player on construction. However it ends, cleanup() stops playback, lets go of the file,
 * removes the copy and takes the entry out again.
 */
#include "app/media_player.h"

#include "app/app.h"
#include "app/attachments.h"
#include "core/file_error.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString PLAY_TEXT = u"▶ Abspielen"_s;
const QString PAUSE_TEXT = u"❚❚ Pause"_s;
const QString STOP_TEXT = u"■ Stopp"_s;
const QString CLOSE_TEXT = u"Schließen"_s;
const QString VOLUME_TEXT = u"Lautstärke:"_s;
const QString LINKED_FILE_TEXT = u"Verknüpft: %1 · %2"_s;
const QString EMBEDDED_FILE_TEXT = u"%1 · %2"_s;
const QString TIME_TEXT = u"%1 / %2"_s;
const QString NOT_PLAYABLE = u"Diese Datei lässt sich nicht abspielen: %1"_s;
const QString NOT_PLAYABLE_PLAIN = u"Diese Datei lässt sich nicht abspielen."_s;
const QString FILE_GONE = u"Die Datei liegt nicht mehr unter %1"_s;

// Object names given to labels and buttons below, by which a style sheet can select them.
const QString CARD_TITLE = u"cardTitle"_s;
const QString PAGE_HINT = u"pageHint"_s;
const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString ERROR_LABEL = u"errorLabel"_s;

// The same volume twice, as the audio output's fraction and the slider's percentage. Both are set
// before the slider is connected, so a change to one needs the same change to the other.
constexpr float DEFAULT_VOLUME = 0.8F;
constexpr int DEFAULT_VOLUME_PERCENT = 80;
constexpr int VIDEO_MINIMUM_HEIGHT = 360;
constexpr QSize VIDEO_WINDOW_SIZE(940, 660);
constexpr QSize AUDIO_WINDOW_SIZE(620, 300);
constexpr int VOLUME_SLIDER_WIDTH = 140;
constexpr QSize VIEWER_SIZE(880, 660);

} // namespace

namespace media_player {

// Whole seconds, rounded down, with hours only when there are some: 65,999 ms gives "01:05" and
// 3,725,000 ms gives "1:02:05". A negative time counts as zero.
QString _format_clock(qint64 milliseconds) {
    const qint64 total_seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const qint64 hours = total_seconds / 3600;
    const qint64 minutes = total_seconds / 60 % 60;
    const qint64 seconds = total_seconds % 60;
    const QString minutes_and_seconds =
        u"%1:%2"_s.arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0) {
        return minutes_and_seconds;
    }
    return u"%1:%2"_s.arg(QString::number(hours), minutes_and_seconds);
}

} // namespace media_player

// With a linked path the content is ignored. The window has no parent, so centre_on serves only to
// place it at the end.
MediaPlayerDialog::MediaPlayerDialog(const std::optional<QByteArray>& content,
                                     const QString& filename, const QString& title,
                                     QWidget* centre_on, const std::optional<QString>& linked_path)
    : QDialog(nullptr)
    , m_kind(media::kind_for(filename)) {
    attachments::_register_player(this);
    // The dialog deletes itself on closing, so it must be created with new, and a pointer kept to
    // it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setWindowTitle(u"%1 %2"_s.arg(media::KIND_SYMBOLS[m_kind], title));

    QString file_text;
    if (linked_path) {
        m_media_path = *linked_path;
        const QFileInfo info(*linked_path);
        // A linked file that is gone is shown with size zero here; the error itself is reported
        // once the widgets exist.
        const qint64 size = info.isFile() ? info.size() : 0;
        // Both values go into one arg() call, so a "%2" inside the path is left alone instead of
        // being replaced by the size.
        file_text = LINKED_FILE_TEXT.arg(*linked_path, media::format_size(size));
    } else {
        // Absent content is treated as an empty file and still gets a copy.
        const QByteArray bytes = content.value_or(QByteArray());
        try {
            m_temporary.emplace(bytes, filename);
            m_media_path = m_temporary->path();
        } catch (const FileError& error) {
            // The error label does not exist yet, so the message is kept until the end of the
            // constructor.
            m_copy_error = error.message();
        }
        file_text = EMBEDDED_FILE_TEXT.arg(filename, media::format_size(bytes.size()));
    }

    m_player = new QMediaPlayer(this);
    m_audio_output = new QAudioOutput(this);
    m_audio_output->setVolume(DEFAULT_VOLUME);
    m_player->setAudioOutput(m_audio_output);
    // Only video gets a picture area and the larger window; any other kind is laid out as audio.
    if (m_kind == media::MediaKind::VIDEO) {
        m_video_widget = new QVideoWidget(this);
        m_video_widget->setMinimumHeight(VIDEO_MINIMUM_HEIGHT);
        m_player->setVideoOutput(m_video_widget);
        resize(VIDEO_WINDOW_SIZE);
    } else {
        resize(AUDIO_WINDOW_SIZE);
    }

    m_title_label = new QLabel(title, this);
    m_title_label->setObjectName(CARD_TITLE);
    m_title_label->setWordWrap(true);
    m_file_label = new QLabel(file_text, this);
    m_file_label->setObjectName(PAGE_HINT);
    m_file_label->setWordWrap(true);
    m_play_button = new QPushButton(PLAY_TEXT, this);
    m_stop_button = new QPushButton(STOP_TEXT, this);
    m_stop_button->setObjectName(SECONDARY_BUTTON);
    m_position_slider = new QSlider(Qt::Horizontal, this);
    // The slider has no room to move until _duration_changed() sets the real length.
    m_position_slider->setRange(0, 0);
    m_time_label = new QLabel(
        TIME_TEXT.arg(media_player::_format_clock(0), media_player::_format_clock(0)), this);
    m_time_label->setObjectName(PAGE_HINT);
    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setRange(0, 100);
    m_volume_slider->setValue(DEFAULT_VOLUME_PERCENT);
    m_volume_slider->setMaximumWidth(VOLUME_SLIDER_WIDTH);
    m_error_label = new QLabel(this);
    m_error_label->setObjectName(ERROR_LABEL);
    m_error_label->setWordWrap(true);
    m_error_label->hide();
    auto* close_button = new QPushButton(CLOSE_TEXT, this);
    close_button->setObjectName(SECONDARY_BUTTON);
    // Buttons in a dialog are auto-default otherwise, and Enter would press one of them.
    close_button->setAutoDefault(false);
    m_play_button->setAutoDefault(false);
    m_stop_button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(m_title_label);
    layout->addWidget(m_file_label);
    if (m_video_widget != nullptr) {
        layout->addWidget(m_video_widget, 1);
    } else {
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
    controls_row->addWidget(new QLabel(VOLUME_TEXT, this));
    controls_row->addWidget(m_volume_slider);
    layout->addLayout(controls_row);
    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);

    // Connected before setSource(), so that a duration or error announced during loading reaches
    // the widgets.
    connect(m_play_button, &QPushButton::clicked, this, &MediaPlayerDialog::toggle_playback);
    connect(m_stop_button, &QPushButton::clicked, this, &MediaPlayerDialog::stop);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_volume_slider, &QSlider::valueChanged, this, &MediaPlayerDialog::_change_volume);
    connect(m_position_slider, &QSlider::sliderPressed, this, &MediaPlayerDialog::_start_scrubbing);
    connect(m_position_slider, &QSlider::sliderReleased, this,
            &MediaPlayerDialog::_finish_scrubbing);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayerDialog::_position_changed);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayerDialog::_duration_changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &MediaPlayerDialog::_playback_state_changed);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayerDialog::_report_error);

    if (!m_copy_error.isEmpty()) {
        // Without a copy there is nothing to play or to release: the window is no open player.
        show_error(m_copy_error);
        m_play_button->setEnabled(false);
        attachments::_unregister_player(this);
    } else if (QFileInfo(m_media_path).isFile()) {
        m_player->setSource(QUrl::fromLocalFile(m_media_path));
    } else {
        // The missing path becomes the detail of the general "cannot be played" message.
        _report_error(QMediaPlayer::ResourceError, FILE_GONE.arg(m_media_path));
        m_play_button->setEnabled(false);
    }

    app::fit_on_screen(this, centre_on);
}

// Covers a dialog destroyed without being closed. The player is a child object, deleted only after
// this body has run, so cleanup() can still use it.
MediaPlayerDialog::~MediaPlayerDialog() {
    cleanup();
}

// Playing pauses; paused or stopped plays. The button's text is not touched here but follows the
// player's state signal.
void MediaPlayerDialog::toggle_playback() {
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        m_player->pause();
    } else {
        m_player->play();
    }
}

void MediaPlayerDialog::stop() {
    m_player->stop();
}

void MediaPlayerDialog::_change_volume(int value) {
    m_audio_output->setVolume(static_cast<float>(value) / 100.0F);
}

// While the handle is held, _position_changed() leaves the slider alone, or playback would pull it
// out of the player's hand. The time label goes on showing the position being played.
void MediaPlayerDialog::_start_scrubbing() {
    m_scrubbing = true;
}

void MediaPlayerDialog::_finish_scrubbing() {
    m_scrubbing = false;
    // One seek on release. The slider counts in milliseconds, so its value is the position as it
    // stands.
    m_player->setPosition(m_position_slider->value());
}

void MediaPlayerDialog::_position_changed(qint64 position) {
    if (!m_scrubbing) {
        m_position_slider->setValue(static_cast<int>(position));
    }
    _update_time_label(position, m_player->duration());
}

void MediaPlayerDialog::_duration_changed(qint64 duration) {
    // QSlider works with int, which holds about 24 days in milliseconds. The range has to be there
    // before positions arrive, since setValue() clamps to it.
    m_position_slider->setRange(0, static_cast<int>(duration));
    _update_time_label(m_player->position(), duration);
}

// Driven by the player, so the text also returns to "play" when the recording reaches its end by
// itself.
void MediaPlayerDialog::_playback_state_changed(QMediaPlayer::PlaybackState state) {
    m_play_button->setText(state == QMediaPlayer::PlayingState ? PAUSE_TEXT : PLAY_TEXT);
}

// The error code is ignored; only whether the message is empty decides the wording.
void MediaPlayerDialog::_report_error(QMediaPlayer::Error, const QString& message) {
    show_error(message.isEmpty() ? NOT_PLAYABLE_PLAIN : NOT_PLAYABLE.arg(message));
}

void MediaPlayerDialog::show_error(const QString& message) {
    m_error_label->setText(message);
    m_error_label->show();
}

void MediaPlayerDialog::_update_time_label(qint64 position, qint64 duration) {
    m_time_label->setText(TIME_TEXT.arg(media_player::_format_clock(position),
                                        media_player::_format_clock(duration)));
}

// May run several times for one dialog, for instance from done() and again from the destructor.
// The second run finds no temporary copy, and _unregister_player() has to accept a dialog that is
// already unregistered.
void MediaPlayerDialog::cleanup() {
    if (m_player != nullptr) {
        // The source is released before the copy is removed, because Windows does not delete a
        // file that is still open.
        m_player->stop();
        m_player->setSource(QUrl());
    }
    if (m_temporary) {
        m_temporary->cleanup();
        m_temporary.reset();
    }
    attachments::_unregister_player(this);
}

// Accepting and rejecting both end here, so the close button and Escape release the file before
// anyone hears that the dialog has finished.
void MediaPlayerDialog::done(int result) {
    cleanup();
    QDialog::done(result);
}

// For the window's own close button. QDialog then rejects a visible dialog, which leads through
// done() and a second, harmless cleanup().
void MediaPlayerDialog::closeEvent(QCloseEvent* event) {
    cleanup();
    QDialog::closeEvent(event);
}

AttachmentViewerDialog::AttachmentViewerDialog(const QPixmap& image, const QString& title,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    resize(VIEWER_SIZE);

    auto* image_label = new QLabel;
    // The picture keeps its full size; one larger than the window is reached with the scroll bars.
    image_label->setPixmap(image);
    image_label->setAlignment(Qt::AlignCenter);
    auto* scroll_area = new QScrollArea(this);
    // Lets the label grow to fill the area, so that a small picture sits in the middle.
    scroll_area->setWidgetResizable(true);
    scroll_area->setAlignment(Qt::AlignCenter);
    // The scroll area takes ownership of the label, which was created without a parent.
    scroll_area->setWidget(image_label);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(CLOSE_TEXT);
    // A standard Close button has the reject role, so it arrives as rejected() and not as
    // accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(scroll_area, 1);
    layout->addWidget(buttons);
}

} // namespace taktstube
