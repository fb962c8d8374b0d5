// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/metronome_widget.h"

#include "app/practice/recordings.h"
#include "app/settings.h"
#include "audio/metronome_sound_player.h"
#include "audio/pulse_recorder.h"
#include "audio/recording_session.h"
#include "core/repository.h"
#include "look/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSizePolicy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString START_TIP = u"Metronom starten oder stoppen (Strg+Leertaste; auf dieser Seite auch "
                          u"Leertaste)"_s;
const QString TAP_TIP = u"Tempo im Takt antippen – Taste T (Plus und Minus ändern das Tempo, mit "
                        u"Umschalt um 5 BPM)"_s;
const QString RECORD_TIP = u"Gegen das Metronom aufnehmen: Die Aufnahme beginnt mit dem nächsten "
                           u"Takt, bei gestopptem Metronom nach einem Takt zum Einzählen"_s;
const QString SEARCHING_MICROPHONE_TIP = u"Mikrofon wird gesucht …"_s;
const QString RECORD_ICON = u"record"_s;
// Wide enough for an hour of recording.
const QString LONGEST_RUNNING_TIME = u"88:88"_s;
constexpr int RECORDING_CLOCK_MILLISECONDS = 250;

// The red of an edge stands out against every ground, where the dark red of a fill would not.
QIcon record_icon() {
    return theme::icon(RECORD_ICON, theme::current().DANGER_EDGE);
}

const QString TRAINER_STEP_NAME = u"Tempo steigern um BPM"_s;
const QString TRAINER_BARS_NAME = u"Tempo steigern alle Takte"_s;
const QString TRAINER_LIMIT_NAME = u"Tempo steigern bis BPM"_s;

QLabel* label(const QString& text, const QString& object_name = {}) {
    auto* result = new QLabel(text);
    if (!object_name.isEmpty())
        result->setObjectName(object_name);
    return result;
}

// Widgets that stay together on one line of a row that wraps.
QWidget* group(std::initializer_list<QWidget*> members) {
    auto* result = new QWidget;
    auto* layout = new QHBoxLayout(result);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* member : members) {
        layout->addWidget(member);
    }
    return result;
}

// A field's label, which also names the field for a screen reader and moves to it with its
// mnemonic.
QLabel* labelling(const QString& text, QWidget* field) {
    auto* result = label(text);
    result->setBuddy(field);
    field->setAccessibleName(QString(text).remove(u':'));
    return result;
}

QSpinBox* number_box(int minimum, int maximum, int value, const QString& name) {
    auto* box = new QSpinBox;
    box->setAccessibleName(name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

// A push button as wide as the widest of the texts it takes turns showing, so that the row
// around it stays put when the text changes.
class SteadyButton : public QPushButton {
public:
    explicit SteadyButton(QStringList texts)
        : QPushButton(texts.value(0))
        , m_texts(std::move(texts)) {}

    QSize sizeHint() const override {
        QSize size = QPushButton::sizeHint();
        for (const QString& text : m_texts) {
            QStyleOptionButton option;
            initStyleOption(&option);
            option.text = text;
            const QSize content = fontMetrics().size(Qt::TextShowMnemonic, text);
            size = size.expandedTo(
                style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this));
        }
        return size;
    }

private:
    QStringList m_texts;
};

} // namespace

MetronomeWidget::MetronomeWidget(QWidget* parent, SoundPlayer* sound_player, QSettings* settings)
    : Card(parent)
    , m_player(sound_player)
    , m_settings(settings)
    , m_timer(new QTimer(this))
    , m_lamp_timer(new QTimer(this))
    , m_recording_clock(new QTimer(this)) {
    if (!m_player) {
        m_own_player = std::make_unique<MetronomeSoundPlayer>();
        m_player = m_own_player.get();
    }
    if (!m_settings) {
        m_own_settings = std::make_unique<QSettings>();
        m_settings = m_own_settings.get();
    }
    // A coarse timer may shift each beat by up to 5 % of the interval; a metronome must not.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MetronomeWidget::tick);
    m_lamp_timer->setSingleShot(true);
    m_lamp_timer->setTimerType(Qt::PreciseTimer);
    connect(m_lamp_timer, &QTimer::timeout, this, &MetronomeWidget::show_heard_beats);
    if (m_own_player) {
        connect(m_own_player.get(), &MetronomeSoundPlayer::beat_rendered, this,
                [this](const metronome::Beat& beat) {
                    m_coming.append(beat);
                    show_heard_beats();
                });
        // Should the device go away, the lamps go on by the timer, without sound.
        connect(m_own_player.get(), &MetronomeSoundPlayer::failed, this, [this] {
            if (m_session)
                end_recording();
            m_streaming = false;
            m_coming.clear();
            m_no_device_label->show();
            start_timer_beats();
        });
    }

    auto* title = label(TITLE, u"cardTitle"_s);
    auto* explanation = label(EXPLANATION, u"pageHint"_s);
    explanation->setWordWrap(true);

    m_tempo_box = new QSpinBox;
    m_tempo_box->setRange(app::MIN_BPM, app::MAX_BPM);
    m_tempo_box->setValue(START_BPM);
    m_tempo_box->setSuffix(TEMPO_SUFFIX);
    connect(m_tempo_box, &QSpinBox::valueChanged, this, &MetronomeWidget::update_interval);

    m_rhythm_chooser = new QComboBox;
    m_rhythm_chooser->addItems(metronome::METRONOME_RHYTHM_NAMES);
    connect(m_rhythm_chooser, &QComboBox::currentTextChanged, this, &MetronomeWidget::reset_rhythm);

    const QString default_sound = app::stored_default_sound(*m_settings);
    m_sound_chooser = new QComboBox;
    m_sound_chooser->addItems(metronome::METRONOME_SOUND_NAMES);
    m_sound_chooser->setCurrentIndex(m_sound_chooser->findText(default_sound));
    connect(m_sound_chooser, &QComboBox::currentTextChanged, this, &MetronomeWidget::use_sound);
    use_sound(m_sound_chooser->currentText());

    const metronome::TempoTrainer trainer = app::stored_trainer(*m_settings);
    m_trainer_box = new QCheckBox(TRAINER_TEXT);
    m_trainer_box->setChecked(trainer.on);
    m_trainer_step_box =
        number_box(1, app::MAX_TRAINER_STEP, trainer.step, TRAINER_STEP_NAME);
    m_trainer_bars_box =
        number_box(1, app::MAX_TRAINER_BARS, trainer.every_bars, TRAINER_BARS_NAME);
    m_trainer_limit_box =
        number_box(app::MIN_BPM, app::MAX_BPM, trainer.limit, TRAINER_LIMIT_NAME);
    connect(m_trainer_box, &QCheckBox::toggled, this, &MetronomeWidget::trainer_changed);
    for (QSpinBox* box : {m_trainer_step_box, m_trainer_bars_box, m_trainer_limit_box})
        connect(box, &QSpinBox::valueChanged, this, &MetronomeWidget::trainer_changed);

    m_save_sound_button = new QPushButton(SAVE_SOUND_TEXT);
    m_save_sound_button->setObjectName(u"secondaryButton"_s);
    connect(m_save_sound_button, &QPushButton::clicked, this, &MetronomeWidget::save_default_sound);
    m_default_sound_label = label(DEFAULT_SOUND_TEXT.arg(default_sound), u"pageHint"_s);

    m_start_button = new SteadyButton({START_TEXT, STOP_TEXT});
    m_start_button->setToolTip(START_TIP);
    connect(m_start_button, &QPushButton::clicked, this, &MetronomeWidget::toggle);

    m_tap_button = new QPushButton(TAP_TEXT);
    m_tap_button->setObjectName(u"secondaryButton"_s);
    m_tap_button->setToolTip(TAP_TIP);
    m_tap_button->setAutoRepeat(false);
    connect(m_tap_button, &QPushButton::pressed, this, &MetronomeWidget::tap);

    m_record_button = new SteadyButton({RECORD_TEXT, END_RECORDING_TEXT.arg(LONGEST_RUNNING_TIME)});
    m_record_button->setObjectName(u"secondaryButton"_s);
    m_record_button->setIcon(record_icon());
    m_record_button->setEnabled(false);
    m_record_button->setToolTip(m_own_player ? SEARCHING_MICROPHONE_TIP : NO_MICROPHONE_TEXT);
    connect(m_record_button, &QPushButton::clicked, this, &MetronomeWidget::toggle_recording);
    m_recording_clock->setInterval(RECORDING_CLOCK_MILLISECONDS);
    connect(m_recording_clock, &QTimer::timeout, this, &MetronomeWidget::show_recording_time);
    if (m_own_player) {
        // Asking the sound server takes a moment, which the window does not wait for.
        auto found = std::make_shared<std::atomic<bool>>(false);
        QThread* probe = QThread::create([found] { *found = PulseRecorder::has_source(); });
        connect(probe, &QThread::finished, this, [this, found] { set_microphone_found(*found); });
        connect(probe, &QThread::finished, probe, &QObject::deleteLater);
        probe->start();
    }
    m_recording_note = label(TOO_SHORT_TEXT, u"pageHint"_s);
    m_recording_note->hide();

    // Said once, quietly, when a start finds no sound device.
    m_no_device_label = label(NO_DEVICE_TEXT, u"pageHint"_s);
    // Its room is kept while hidden, so the card does not grow when a start shows it.
    QSizePolicy hint_policy = m_no_device_label->sizePolicy();
    hint_policy.setRetainSizeWhenHidden(true);
    m_no_device_label->setSizePolicy(hint_policy);
    m_no_device_label->hide();

    m_beat_indicator = new BeatIndicator;
    m_beat_indicator->set_beats_per_bar(current_rhythm().beats_per_bar());

    // The rows wrap where the card is narrow, so that the card can stand beside the others; a
    // label stays on the line of the field it names.
    auto* controls = new FlowLayout;
    controls->setSpacing(16);
    controls->addWidget(group({labelling(TEMPO_LABEL, m_tempo_box), m_tempo_box, m_tap_button}));
    controls->addWidget(group({labelling(RHYTHM_LABEL, m_rhythm_chooser), m_rhythm_chooser}));
    controls->addWidget(group({labelling(SOUND_LABEL, m_sound_chooser), m_sound_chooser}));
    controls->addWidget(group({m_start_button, m_record_button}));

    auto* trainer_row = new FlowLayout;
    trainer_row->setSpacing(8);
    trainer_row->addWidget(m_trainer_box);
    trainer_row->addWidget(
        group({label(TRAINER_BY_TEXT), m_trainer_step_box, label(TRAINER_EVERY_TEXT),
               m_trainer_bars_box, label(TRAINER_BARS_TEXT)}));
    trainer_row->addWidget(
        group({label(TRAINER_UP_TO_TEXT), m_trainer_limit_box, label(TRAINER_BPM_TEXT)}));

    auto* default_row = new FlowLayout;
    default_row->setSpacing(12);
    default_row->addWidget(m_save_sound_button);
    default_row->addWidget(m_default_sound_label);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 22);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addSpacing(4);
    layout->addWidget(m_beat_indicator);
    layout->addLayout(controls);
    layout->addLayout(trainer_row);
    layout->addLayout(default_row);
    layout->addWidget(m_no_device_label);
    layout->addWidget(m_recording_note);
    layout->addStretch();

    // The reading order, which the order of building does not give.
    const QList<QWidget*> order{m_tempo_box,         m_tap_button,       m_rhythm_chooser,
                                m_sound_chooser,     m_start_button,     m_record_button,
                                m_trainer_box,       m_trainer_step_box, m_trainer_bars_box,
                                m_trainer_limit_box, m_save_sound_button};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

MetronomeWidget::~MetronomeWidget() {
    // No beat may reach a player that is already gone.
    m_timer->stop();
    // A recording still running stays in its hidden files for the next start.
    m_session.reset();
    if (m_own_player) {
        m_own_player->disconnect(this);
        m_own_player.reset();
    }
}

Rhythm MetronomeWidget::current_rhythm() const {
    return metronome::rhythm(m_rhythm_chooser->currentText());
}

std::optional<Rhythm> MetronomeWidget::chosen_rhythm() const {
    try {
        return current_rhythm();
    } catch (const InvalidArgument&) {
        // The chooser names no rhythm while the user types.
        return std::nullopt;
    }
}

int MetronomeWidget::beat_interval() const {
    return metronome::interval_milliseconds(m_tempo_box->value(), current_rhythm().beat_ratio);
}

int MetronomeWidget::beat_index() const {
    return m_beats ? m_beats->next_index() : 0;
}

bool MetronomeWidget::is_running() const {
    return m_streaming || m_timer->isActive();
}

void MetronomeWidget::update_interval() {
    // The trainer's raise is already part of the beats.
    if (m_showing_tempo)
        return;
    const int bpm = m_tempo_box->value();
    // A tempo set by hand during a trainer's run is where the next run starts.
    if (m_trainer_start_bpm && is_running())
        m_trainer_start_bpm = bpm;
    if (m_streaming) {
        m_own_player->change_beats([bpm](metronome::BeatSequence& beats, qint64 heard) {
            beats.change_tempo(bpm, heard);
        });
        // A raise still on its way must not undo the tempo set by hand.
        for (metronome::Beat& beat : m_coming)
            beat.raised = false;
        return;
    }
    if (!m_timer->isActive())
        return;
    m_beats->change_tempo(bpm, 0);
    try {
        // Restarts a running timer: the next beat comes one new interval from now.
        m_timer->setInterval(beat_interval());
    } catch (const InvalidArgument&) {
        // The chooser names no rhythm while the user types; the interval stays.
    }
}

void MetronomeWidget::reset_rhythm() {
    const std::optional<Rhythm> rhythm = chosen_rhythm();
    if (rhythm)
        m_beat_indicator->set_beats_per_bar(rhythm->beats_per_bar());
    if (m_streaming) {
        m_own_player->change_beats([&rhythm](metronome::BeatSequence& beats, qint64 heard) {
            beats.change_rhythm(rhythm, heard);
        });
        // A beat of the old bar still on its way sounds without its lamp.
        m_coming.clear();
        return;
    }
    if (m_beats)
        m_beats->change_rhythm(rhythm, 0);
    if (rhythm)
        update_interval();
}

void MetronomeWidget::take_over(int bpm, const QString& category, int target_bpm) {
    // One click sets up practice from today's tempo up to the goal.
    if (target_bpm > 0)
        m_trainer_limit_box->setValue(target_bpm);
    m_tempo_box->setValue(bpm);
    const std::optional<QString> rhythm = metronome::rhythm_for_category(category);
    // Without a time signature of its own, the one set is a better guess than any other.
    if (!rhythm || m_rhythm_chooser->currentText() == *rhythm)
        return;
    m_rhythm_chooser->setCurrentIndex(m_rhythm_chooser->findText(*rhythm));
    // A half-typed name over the same entry leaves the index as it was.
    if (m_rhythm_chooser->currentText() != *rhythm)
        m_rhythm_chooser->setEditText(*rhythm);
}

void MetronomeWidget::save_default_sound() {
    const QString sound = m_sound_chooser->currentText();
    m_settings->setValue(app::DEFAULT_SOUND_SETTING, sound);
    m_settings->sync();
    m_default_sound_label->setText(DEFAULT_SOUND_TEXT.arg(sound));
}

void MetronomeWidget::tick() {
    if (!m_beats)
        return;
    const metronome::Beat beat = m_beats->take();
    if (beat.raised) {
        // The new tempo holds from this beat on.
        m_timer->setInterval(m_beats->interval());
    }
    // While the chooser names no rhythm, beats stay silent and dark.
    if (beat.index)
        m_player->play(beat.accented);
    show_beat(beat);
}

void MetronomeWidget::toggle() {
    if (is_running()) {
        // The recording ends with the click it was played against.
        if (m_session) {
            m_recording_started_metronome = false;
            end_recording();
        }
        stop_beats();
        m_beat_indicator->set_active_beat(std::nullopt);
        m_start_button->setText(START_TEXT);
        // The trainer's raises were for this run: the next one starts where this one did.
        if (m_trainer_start_bpm)
            show_tempo(*std::exchange(m_trainer_start_bpm, std::nullopt));
        return;
    }
    const std::optional<Rhythm> rhythm = chosen_rhythm();
    if (!rhythm)
        return;
    m_start_button->setText(STOP_TEXT);
    m_trainer_start_bpm = trainer().on ? std::optional(m_tempo_box->value()) : std::nullopt;
    if (m_own_player) {
        m_streaming = m_own_player->start(metronome::BeatSequence(
            MetronomeSoundPlayer::SAMPLE_RATE, 0, m_tempo_box->value(), rhythm, trainer()));
        if (m_streaming)
            return;
        m_no_device_label->show();
    }
    start_timer_beats();
}

void MetronomeWidget::start_timer_beats() {
    const std::optional<Rhythm> rhythm = chosen_rhythm();
    m_beats.emplace(1000, 0, m_tempo_box->value(), rhythm, trainer());
    m_timer->start(
        metronome::interval_milliseconds(m_tempo_box->value(), rhythm ? rhythm->beat_ratio : 1.0));
    // The first, accented beat sounds at once; the next one follows one interval later.
    tick();
}

void MetronomeWidget::stop_beats() {
    m_timer->stop();
    m_beats.reset();
    if (m_streaming)
        m_own_player->stop();
    m_streaming = false;
    m_coming.clear();
    m_lamp_timer->stop();
}

void MetronomeWidget::show_beat(const metronome::Beat& beat) {
    if (beat.raised)
        show_tempo(beat.bpm);
    if (!beat.index)
        return;
    m_beat_indicator->set_active_beat(*beat.index);
    Q_EMIT beat_shown(*beat.index);
}

void MetronomeWidget::show_heard_beats() {
    if (!m_streaming)
        return;
    const std::optional<qint64> now = m_own_player->heard_frame();
    if (!now) {
        // The server has not yet said where it is; it will in a moment.
        m_lamp_timer->start(1);
        return;
    }
    const qint64 heard = *now;
    while (!m_coming.isEmpty() && m_coming.first().frame <= heard)
        show_beat(m_coming.takeFirst());
    if (m_coming.isEmpty())
        return;
    // Wakes up when the next beat reaches the speaker, and looks again.
    const qint64 wait = (m_coming.first().frame - heard) * 1000 / MetronomeSoundPlayer::SAMPLE_RATE;
    m_lamp_timer->start(int(std::clamp<qint64>(wait, 1, 1000)));
}

void MetronomeWidget::trainer_changed() {
    const metronome::TempoTrainer now = trainer();
    if (now.on && is_running() && !m_trainer_start_bpm)
        m_trainer_start_bpm = m_tempo_box->value();
    m_settings->setValue(app::TRAINER_SETTING, now.on);
    m_settings->setValue(app::TRAINER_STEP_SETTING, now.step);
    m_settings->setValue(app::TRAINER_BARS_SETTING, now.every_bars);
    m_settings->setValue(app::TRAINER_LIMIT_SETTING, now.limit);
    m_settings->sync();
    if (m_streaming)
        m_own_player->change_beats(
            [now](metronome::BeatSequence& beats, qint64) { beats.change_trainer(now); });
    else if (m_beats)
        m_beats->change_trainer(now);
}

metronome::TempoTrainer MetronomeWidget::trainer() const {
    return {m_trainer_box->isChecked(), m_trainer_step_box->value(), m_trainer_bars_box->value(),
            m_trainer_limit_box->value()};
}

void MetronomeWidget::tap() {
    if (!m_tap_clock.isValid())
        m_tap_clock.start();
    const std::optional<int> bpm =
        m_taps.tap(m_tap_clock.elapsed(), m_tempo_box->minimum(), m_tempo_box->maximum());
    if (bpm)
        m_tempo_box->setValue(*bpm);
}

void MetronomeWidget::change_tempo_by(int bpm) {
    // The box clamps to its range.
    m_tempo_box->setValue(m_tempo_box->value() + bpm);
}

void MetronomeWidget::show_tempo(int bpm) {
    m_showing_tempo = true;
    m_tempo_box->setValue(bpm);
    m_showing_tempo = false;
}

void MetronomeWidget::set_timer_type(Qt::TimerType type) {
    m_timer->setTimerType(type);
}

void MetronomeWidget::set_microphone_found(bool found) {
    if (m_session)
        return;
    m_record_button->setEnabled(found && m_own_player);
    m_record_button->setToolTip(found && m_own_player ? RECORD_TIP : NO_MICROPHONE_TEXT);
}

void MetronomeWidget::theme_changed() {
    // The lamps and the recorder's dot paint in the palette's colours, which no style sheet
    // carries.
    m_beat_indicator->update();
    m_record_button->setIcon(record_icon());
}

void MetronomeWidget::toggle_recording() {
    if (m_session)
        end_recording();
    else
        start_recording();
}

void MetronomeWidget::start_recording() {
    const std::optional<Rhythm> rhythm = chosen_rhythm();
    if (!m_own_player || !rhythm)
        return;
    // Beats counted by the timer have no clock to place a recording on.
    if (is_running() && !m_streaming)
        return;
    m_recording_note->hide();
    if (!QDir().mkpath(m_recordings_folder)) {
        Q_EMIT recording_failed(
            recordings::FOLDER_MISSING.arg(QDir::toNativeSeparators(m_recordings_folder)));
        return;
    }
    const bool was_running = is_running();
    m_session = recording::RecordingSession::open(
        *m_own_player, {.folder = m_recordings_folder,
                        .song_id = m_song_in_view ? m_song_in_view() : std::nullopt,
                        .rhythm = *rhythm,
                        .rhythm_name = m_rhythm_chooser->currentText(),
                        // A metronome started for the recording counts its first bar in.
                        .count_in_until = was_running ? std::nullopt : std::optional<qint64>(0)});
    if (!m_session) {
        set_microphone_found(false);
        return;
    }
    connect(m_session.get(), &recording::RecordingSession::failed, this,
            [this](const QString& message) {
                m_recording_clock->stop();
                m_record_button->setText(RECORD_TEXT);
                // The session is still sending this signal.
                if (m_session)
                    m_session.release()->deleteLater();
                if (std::exchange(m_recording_started_metronome, false) && is_running())
                    toggle();
                Q_EMIT recording_failed(message);
            });
    if (!was_running) {
        toggle();
        if (!m_streaming) {
            m_session.reset();
            return;
        }
        m_recording_started_metronome = true;
    }
    m_record_button->setText(END_RECORDING_TEXT.arg(recordings::length_text(0)));
    m_recording_clock->start();
}

void MetronomeWidget::end_recording() {
    m_recording_clock->stop();
    m_record_button->setText(RECORD_TEXT);
    const std::unique_ptr<recording::RecordingSession> session = std::move(m_session);
    std::unique_ptr<recording::RecordingWriter> writer = session->end();
    if (std::exchange(m_recording_started_metronome, false) && is_running())
        toggle();
    if (!writer) {
        // Stopped before the first bar line: nothing was recorded.
        if (!session->has_failed())
            m_recording_note->show();
        return;
    }
    if (recording::shorter_than_a_bar(writer->info().beats, writer->frames())) {
        writer->discard();
        m_recording_note->show();
        return;
    }
    Q_EMIT recording_finished(std::shared_ptr<recording::RecordingWriter>(std::move(writer)));
}

void MetronomeWidget::show_recording_time() {
    if (m_session)
        m_record_button->setText(END_RECORDING_TEXT.arg(recordings::length_text(
            m_session->recorded_frames() / MetronomeSoundPlayer::SAMPLE_RATE)));
}

void MetronomeWidget::use_sound(const QString& name) {
    try {
        m_player->set_sound(name);
    } catch (const InvalidArgument&) {
        // A half-typed name: the previous sound keeps playing.
    }
}

} // namespace taktstube
