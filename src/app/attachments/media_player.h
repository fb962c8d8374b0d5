#pragma once

#include "core/media.h"

#include <QByteArray>
#include <QDialog>
#include <QMediaPlayer>
#include <QSlider>
#include <QString>
#include <optional>

class QAudioOutput;
class QCloseEvent;
class QComboBox;
class QLabel;
class QPaintEvent;
class QPixmap;
class QPushButton;
class QVideoWidget;

namespace taktstube {

namespace media_player {

// "mm:ss" below one hour, "h:mm:ss" from one hour on; negative values count as 0.
QString _format_clock(qint64 milliseconds);

// The tempo steps offered, in percent of the original speed.
inline constexpr int TEMPO_MINIMUM = 50;
inline constexpr int TEMPO_MAXIMUM = 100;
inline constexpr int TEMPO_STEP = 5;

// A practice loop: playback that reaches `end` jumps back to `start` (milliseconds).
struct Loop {
    qint64 start = 0;
    qint64 end = 0;
};

// What the player window needs from a playback engine. Recordings and videos use different
// engines: only a pipeline of our own can keep the pitch of a slowed-down recording.
class Playback : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void set_source(const QString& path) = 0;
    // Stops and lets go of the file.
    virtual void clear_source() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and goes back to the start.
    virtual void stop() = 0;
    virtual void set_position(qint64 milliseconds) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual QMediaPlayer::PlaybackState playback_state() const = 0;
    virtual void set_volume(float volume) = 0;
    virtual float volume() const = 0;
    // 1.0 is the original speed.
    virtual void set_rate(double rate) = 0;
    virtual double rate() const = 0;
    // While a loop is set, playback that reaches its end from before it jumps back to its start;
    // setting a loop while standing at or behind its end jumps to the start at once.
    virtual void set_loop(const std::optional<Loop>& loop) = 0;
    // Whether a rate below 1.0 keeps the pitch.
    virtual bool keeps_pitch() const = 0;

Q_SIGNALS:
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    void playback_state_changed(QMediaPlayer::PlaybackState state);
    void error_occurred(QMediaPlayer::Error error, const QString& message);
};

// The position slider, with the practice loop drawn as a band behind the groove.
class LoopSlider : public QSlider {
    Q_OBJECT

public:
    explicit LoopSlider(QWidget* parent = nullptr);
    void set_loop_marks(std::optional<qint64> start, std::optional<qint64> end);
    std::optional<qint64> loop_start_mark() const { return m_start; }
    std::optional<qint64> loop_end_mark() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qint64> m_start;
    std::optional<qint64> m_end;
};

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
    media_player::Playback* playback() const { return m_playback; }
    // The Qt player and its output of a video; recordings play through a pipeline of their own.
    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audio_output() const { return m_audio_output; }
    QVideoWidget* video_widget() const { return m_video_widget; }
    QLabel* title_label() const { return m_title_label; }
    QLabel* file_label() const { return m_file_label; }
    QPushButton* play_button() const { return m_play_button; }
    QPushButton* stop_button() const { return m_stop_button; }
    media_player::LoopSlider* position_slider() const { return m_position_slider; }
    QLabel* time_label() const { return m_time_label; }
    QSlider* volume_slider() const { return m_volume_slider; }
    QLabel* error_label() const { return m_error_label; }
    QPushButton* loop_start_button() const { return m_loop_start_button; }
    QPushButton* loop_end_button() const { return m_loop_end_button; }
    QPushButton* loop_off_button() const { return m_loop_off_button; }
    QLabel* loop_message_label() const { return m_loop_message_label; }
    QComboBox* tempo_box() const { return m_tempo_box; }
    std::optional<qint64> loop_start() const { return m_loop_start; }
    std::optional<qint64> loop_end() const { return m_loop_end; }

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

    // "A", "B" and "Schleife aus": the practice loop at the current position.
    void set_loop_start();
    void set_loop_end();
    void clear_loop();
    // "Tempo", in percent of the original speed (50 to 100 in steps of 5).
    void set_tempo(int percent);
    int tempo() const { return m_tempo; }

    // Stops, lets go of the file, removes the temporary copy and unregisters; safe to repeat.
    void cleanup();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_error(const QString& message);
    void show_loop_message(const QString& message);
    void apply_loop();

    media::MediaKind m_kind;
    QString m_media_path;
    std::optional<media::TemporaryMedia> m_temporary;
    QString m_copy_error;
    bool m_scrubbing = false;
    std::optional<qint64> m_loop_start;
    std::optional<qint64> m_loop_end;
    int m_tempo = media_player::TEMPO_MAXIMUM;
    media_player::Playback* m_playback = nullptr;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio_output = nullptr;
    QVideoWidget* m_video_widget = nullptr;
    QLabel* m_title_label = nullptr;
    QLabel* m_file_label = nullptr;
    QPushButton* m_play_button = nullptr;
    QPushButton* m_stop_button = nullptr;
    media_player::LoopSlider* m_position_slider = nullptr;
    QLabel* m_time_label = nullptr;
    QSlider* m_volume_slider = nullptr;
    QLabel* m_error_label = nullptr;
    QPushButton* m_loop_start_button = nullptr;
    QPushButton* m_loop_end_button = nullptr;
    QPushButton* m_loop_off_button = nullptr;
    QLabel* m_loop_message_label = nullptr;
    QComboBox* m_tempo_box = nullptr;
};

// Shows an image at its natural size, scrollable when it is larger than the window.
class AttachmentViewerDialog : public QDialog {
    Q_OBJECT

public:
    AttachmentViewerDialog(const QPixmap& image, const QString& title, QWidget* parent = nullptr);
};

} // namespace taktstube
