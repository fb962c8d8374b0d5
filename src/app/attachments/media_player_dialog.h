// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/playback.h"
#include "core/media.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <optional>

class QAudioOutput;
class QCloseEvent;
class QComboBox;
class QKeySequence;
class QLabel;
class QPushButton;
class QSlider;
class QVideoWidget;

namespace taktstube {

namespace media_player {
class LoopSlider;
class RhythmStrip;
}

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
    // "A: 0:12,3" and "B: 0:20,0" beside the buttons that set them.
    QLabel* loop_start_label() const { return m_loop_start_label; }
    QLabel* loop_end_label() const { return m_loop_end_label; }
    // The small buttons that move A or B by a tenth of a second.
    QPushButton* loop_start_earlier_button() const { return m_loop_start_earlier_button; }
    QPushButton* loop_start_later_button() const { return m_loop_start_later_button; }
    QPushButton* loop_end_earlier_button() const { return m_loop_end_earlier_button; }
    QPushButton* loop_end_later_button() const { return m_loop_end_later_button; }
    QLabel* loop_message_label() const { return m_loop_message_label; }
    QComboBox* tempo_box() const { return m_tempo_box; }
    std::optional<qint64> loop_start() const { return m_loop_start; }
    std::optional<qint64> loop_end() const { return m_loop_end; }
    // Where each note sat on the beat: only for a recording that carries its beat grid.
    media_player::RhythmStrip* rhythm_strip() const { return m_rhythm_strip; }

    void toggle_playback();
    void stop();
    // Moves playback by the milliseconds (negative: back), within the file.
    void seek_by(qint64 milliseconds);
    // What ← and → move.
    static constexpr qint64 SEEK_MILLISECONDS = 5000;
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
    // Moves A or B by the milliseconds (negative: earlier), within the file and the loop.
    void nudge_loop_start(qint64 milliseconds);
    void nudge_loop_end(qint64 milliseconds);
    static constexpr qint64 LOOP_NUDGE_MILLISECONDS = 100;
    // "Tempo", in percent of the original speed (50 to 100 in steps of 5).
    void set_tempo(int percent);
    int tempo() const { return m_tempo; }
    // Plays from the milliseconds on, as a mark of the rhythm strip asks.
    void play_from(qint64 milliseconds);

    // Stops, lets go of the file, removes the temporary copy and unregisters; safe to repeat.
    void cleanup();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void show_error(const QString& message);
    void show_loop_message(const QString& message);
    void apply_loop();
    void show_loop_marks();
    void show_play_state(bool playing);
    QPushButton* make_nudge_button(const QString& text, const QString& name, const QString& tip,
                                   const QKeySequence& keys,
                                   void (MediaPlayerDialog::*nudge)(qint64), qint64 milliseconds);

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
    QLabel* m_loop_start_label = nullptr;
    QLabel* m_loop_end_label = nullptr;
    QPushButton* m_loop_start_earlier_button = nullptr;
    QPushButton* m_loop_start_later_button = nullptr;
    QPushButton* m_loop_end_earlier_button = nullptr;
    QPushButton* m_loop_end_later_button = nullptr;
    QLabel* m_loop_message_label = nullptr;
    QComboBox* m_tempo_box = nullptr;
    media_player::RhythmStrip* m_rhythm_strip = nullptr;
};

} // namespace taktstube
