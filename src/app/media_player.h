#pragma once

#include "core/media.h"

#include <QByteArray>
#include <QDialog>
#include <QMediaPlayer>
#include <QString>
#include <optional>

class QAudioOutput;
class QCloseEvent;
class QLabel;
class QPixmap;
class QPushButton;
class QSlider;
class QVideoWidget;

namespace taktstube {

namespace media_player {

// "mm:ss" below one hour, "h:mm:ss" from one hour on; negative values count as 0.
QString _format_clock(qint64 milliseconds);

} // namespace media_player

// Plays a recording or video in a window of its own without a parent, so that it stays usable
// while a modal dialog blocks the main window. An embedded attachment is played from a
// temporary copy that goes when the window closes; a linked file is played where it lies.
class MediaPlayerDialog : public QDialog {
    Q_OBJECT

public:
    MediaPlayerDialog(const std::optional<QByteArray>& content, const QString& filename,
                      const QString& title, QWidget* centre_on = nullptr,
                      const std::optional<QString>& linked_path = std::nullopt);
    ~MediaPlayerDialog() override;

    media::MediaKind kind() const { return m_kind; }
    const QString& media_path() const { return m_media_path; }
    const std::optional<media::TemporaryMedia>& temporary() const { return m_temporary; }
    bool is_scrubbing() const { return m_scrubbing; }
    // The reason the temporary copy could not be written; empty when it was.
    const QString& copy_error() const { return m_copy_error; }
    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audio_output() const { return m_audio_output; }
    QVideoWidget* video_widget() const { return m_video_widget; }
    QLabel* title_label() const { return m_title_label; }
    QLabel* file_label() const { return m_file_label; }
    QPushButton* play_button() const { return m_play_button; }
    QPushButton* stop_button() const { return m_stop_button; }
    QSlider* position_slider() const { return m_position_slider; }
    QLabel* time_label() const { return m_time_label; }
    QSlider* volume_slider() const { return m_volume_slider; }
    QLabel* error_label() const { return m_error_label; }

    void toggle_playback();
    void stop();
    void _change_volume(int value);
    void _start_scrubbing();
    void _finish_scrubbing();
    void _position_changed(qint64 position);
    void _duration_changed(qint64 duration);
    void _playback_state_changed(QMediaPlayer::PlaybackState state);
    void _report_error(QMediaPlayer::Error error, const QString& message);
    void _update_time_label(qint64 position, qint64 duration);

    // Stops, lets go of the file, removes the temporary copy and unregisters; safe to repeat.
    void cleanup();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_error(const QString& message);

    media::MediaKind m_kind;
    QString m_media_path;
    std::optional<media::TemporaryMedia> m_temporary;
    QString m_copy_error;
    bool m_scrubbing = false;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio_output = nullptr;
    QVideoWidget* m_video_widget = nullptr;
    QLabel* m_title_label = nullptr;
    QLabel* m_file_label = nullptr;
    QPushButton* m_play_button = nullptr;
    QPushButton* m_stop_button = nullptr;
    QSlider* m_position_slider = nullptr;
    QLabel* m_time_label = nullptr;
    QSlider* m_volume_slider = nullptr;
    QLabel* m_error_label = nullptr;
};

// Shows an image at its natural size, scrollable when it is larger than the window.
class AttachmentViewerDialog : public QDialog {
    Q_OBJECT

public:
    AttachmentViewerDialog(const QPixmap& image, const QString& title, QWidget* parent = nullptr);
};

} // namespace taktstube
