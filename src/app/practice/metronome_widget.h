// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/metronome.h"
#include "look/widgets.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace taktstube::recording {
class RecordingSession;
class RecordingWriter;
} // namespace taktstube::recording

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QSpinBox;
class QTimer;

namespace taktstube {

class MetronomeSoundPlayer;

// The metronome of the practice page: tempo, time signature and click sound, an accented first
// beat per bar and a row of lamps showing the beat.
class MetronomeWidget : public Card {
    Q_OBJECT

public:
    static inline const QString TITLE = QStringLiteral("Metronom");
    static inline const QString EXPLANATION = QStringLiteral(
        "Stelle ein ruhiges Tempo ein und erhöhe es erst, wenn die Stelle sicher sitzt. Der erste "
        "Ton jedes Taktes klingt betont, die Begleittöne leiser. Das Tempo gilt für die "
        "Viertelnote "
        "– im Dreiachteltakt zählst Du Achtel, dort klingt es doppelt so schnell.");
    static inline const QString TEMPO_LABEL = QStringLiteral("Tempo:");
    static inline const QString RHYTHM_LABEL = QStringLiteral("Taktart:");
    static inline const QString SOUND_LABEL = QStringLiteral("Klang:");
    static inline const QString TEMPO_SUFFIX = QStringLiteral(" BPM");
    static inline const QString SAVE_SOUND_TEXT = QStringLiteral("Klang als Standard speichern");
    static inline const QString DEFAULT_SOUND_TEXT = QStringLiteral("Standard: %1");
    static inline const QString START_TEXT = QStringLiteral("Metronom starten");
    static inline const QString STOP_TEXT = QStringLiteral("Metronom stoppen");
    static inline const QString NO_DEVICE_TEXT =
        QStringLiteral("Kein Audiogerät gefunden – das Metronom läuft ohne Ton.");
    static inline const QString TRAINER_TEXT = QStringLiteral("Tempo steigern");
    static inline const QString TRAINER_BY_TEXT = QStringLiteral("um");
    static inline const QString TRAINER_EVERY_TEXT = QStringLiteral("BPM alle");
    static inline const QString TRAINER_BARS_TEXT = QStringLiteral("Takte");
    static inline const QString TRAINER_UP_TO_TEXT = QStringLiteral("bis");
    static inline const QString TRAINER_BPM_TEXT = QStringLiteral("BPM");
    static inline const QString TAP_TEXT = QStringLiteral("Tippen");
    static inline const QString RECORD_TEXT = QStringLiteral("Aufnehmen");
    // With the running time, "0:42".
    static inline const QString END_RECORDING_TEXT = QStringLiteral("Aufnahme beenden %1");
    static inline const QString NO_MICROPHONE_TEXT = QStringLiteral("Kein Mikrofon gefunden");
    static inline const QString TOO_SHORT_TEXT =
        QStringLiteral("Die Aufnahme war kürzer als ein Takt und wurde verworfen.");
    static constexpr int START_BPM = 70;

    // Neither `sound_player` nor `settings` is taken over by the card; when absent the card
    // makes its own MetronomeSoundPlayer and uses the application's settings. Only its own player
    // sounds the beats in an audio stream, on the stream's clock; any other player, and its own
    // one when no audio device is found, is driven by a precise timer, one beat per timeout.
    explicit MetronomeWidget(QWidget* parent = nullptr, SoundPlayer* sound_player = nullptr,
                             QSettings* settings = nullptr);
    ~MetronomeWidget() override;

    // Fails with InvalidArgument while the chooser names no rhythm.
    Rhythm current_rhythm() const;
    int beat_interval() const;
    // Place in the bar of the next beat.
    int beat_index() const;
    bool is_running() const;
    // Whether the beats sound in the audio stream (else the beat timer runs them).
    bool is_streaming() const { return m_streaming; }

    void update_interval();
    void reset_rhythm();
    // A target tempo above 0 becomes the trainer's limit.
    void take_over(int bpm, const QString& category = QString(), int target_bpm = 0);
    void save_default_sound();
    void tick();
    void toggle();
    // One tap of "Tippen" or the T key; from the second tap on the tempo follows the taps.
    void tap();
    // Within the tempo box's range.
    void change_tempo_by(int bpm);

    // Starts a recording against the click (the metronome with it, one bar counted in) or ends
    // the one running. Only the card's own player, which sounds the beats in a stream, can be
    // recorded against.
    void toggle_recording();
    bool is_recording() const { return m_session != nullptr; }
    // The hidden files of a running recording go here, so that the next start finds them.
    void set_recordings_folder(const QString& folder) { m_recordings_folder = folder; }
    // Tells which piece a recording begun now belongs to, as far as the page knows.
    void set_song_in_view(std::function<std::optional<qint64>()> song_in_view) {
        m_song_in_view = std::move(song_in_view);
    }
    // Whether a record stream can be opened; the button follows.
    void set_microphone_found(bool found);
    void theme_changed();

    // Benchmarks compare the beat timer with Qt's coarse timer through this.
    void set_timer_type(Qt::TimerType type);

    // The trainer as its row sets it.
    metronome::TempoTrainer trainer() const;

    QSpinBox* tempo_box() const { return m_tempo_box; }
    QComboBox* rhythm_chooser() const { return m_rhythm_chooser; }
    QComboBox* sound_chooser() const { return m_sound_chooser; }
    QCheckBox* trainer_box() const { return m_trainer_box; }
    QSpinBox* trainer_step_box() const { return m_trainer_step_box; }
    QSpinBox* trainer_bars_box() const { return m_trainer_bars_box; }
    QSpinBox* trainer_limit_box() const { return m_trainer_limit_box; }
    QPushButton* start_button() const { return m_start_button; }
    QPushButton* tap_button() const { return m_tap_button; }
    QPushButton* record_button() const { return m_record_button; }
    // Notes on a recording that was not kept.
    QLabel* recording_note_label() const { return m_recording_note; }
    QPushButton* save_sound_button() const { return m_save_sound_button; }
    QLabel* default_sound_label() const { return m_default_sound_label; }
    BeatIndicator* beat_indicator() const { return m_beat_indicator; }
    QTimer* beat_timer() const { return m_timer; }
    QLabel* no_device_label() const { return m_no_device_label; }

Q_SIGNALS:
    // A lamp lit: the beat of that place in the bar is heard now.
    void beat_shown(int index);
    // A recording of at least one bar ended; its hidden files wait to be finished or discarded.
    void recording_finished(std::shared_ptr<taktstube::recording::RecordingWriter> writer);
    // A recording broke off; the message says what stays.
    void recording_failed(const QString& message);

private:
    void use_sound(const QString& name);
    std::optional<Rhythm> chosen_rhythm() const;
    void start_timer_beats();
    void stop_beats();
    void show_beat(const metronome::Beat& beat);
    void show_heard_beats();
    void show_tempo(int bpm);
    void trainer_changed();
    void start_recording();
    void end_recording();
    void show_recording_time();

    std::unique_ptr<MetronomeSoundPlayer> m_own_player;
    SoundPlayer* m_player = nullptr;
    std::unique_ptr<QSettings> m_own_settings;
    QSettings* m_settings = nullptr;
    // The beats while the timer runs them.
    std::optional<metronome::BeatSequence> m_beats;
    bool m_streaming = false;
    // Beats in the stream that are not heard yet; their lamps wait for the stream's clock.
    QList<metronome::Beat> m_coming;
    bool m_showing_tempo = false;
    QTimer* m_timer = nullptr;
    QTimer* m_lamp_timer = nullptr;
    QLabel* m_no_device_label = nullptr;
    QSpinBox* m_tempo_box = nullptr;
    QComboBox* m_rhythm_chooser = nullptr;
    QComboBox* m_sound_chooser = nullptr;
    QCheckBox* m_trainer_box = nullptr;
    QSpinBox* m_trainer_step_box = nullptr;
    QSpinBox* m_trainer_bars_box = nullptr;
    QSpinBox* m_trainer_limit_box = nullptr;
    // The tempo a run with the trainer started at; it comes back when the run stops.
    std::optional<int> m_trainer_start_bpm;
    QPushButton* m_save_sound_button = nullptr;
    QLabel* m_default_sound_label = nullptr;
    QPushButton* m_start_button = nullptr;
    QPushButton* m_tap_button = nullptr;
    metronome::TapTempo m_taps;
    QElapsedTimer m_tap_clock;
    BeatIndicator* m_beat_indicator = nullptr;
    QPushButton* m_record_button = nullptr;
    QLabel* m_recording_note = nullptr;
    QTimer* m_recording_clock = nullptr;
    std::unique_ptr<recording::RecordingSession> m_session;
    // Whether the recording started the metronome, which then stops with it.
    bool m_recording_started_metronome = false;
    QString m_recordings_folder;
    std::function<std::optional<qint64>()> m_song_in_view;
};

} // namespace taktstube
