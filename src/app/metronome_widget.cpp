/*
 * Builds the metronome card and drives its beats from a single QTimer. Each timeout reads the
 * chosen rhythm afresh, sounds one click through the sound player, lights the matching lamp and
 * moves the beat index on. The tempo box and the rhythm chooser feed the timer's interval while it
 * runs; when it is stopped, the next start works the interval out anew. The choosers can be typed
 * into, so a rhythm or sound may briefly have no valid name; the lookups then throw
 * InvalidArgument, which the handlers catch so that typing never disturbs a running beat.
 */
#include "app/metronome_widget.h"

#include "app/app.h"
#include "app/metronome_sound_player.h"
#include "app/song_search.h"
#include "core/repository.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// The label has no parent yet; it gets one when its layout is installed on a widget.
QLabel* label(const QString& text, const QString& object_name = {}) {
    auto* result = new QLabel(text);
    if (!object_name.isEmpty())
        result->setObjectName(object_name);
    return result;
}

// A push button as wide as the widest of the texts it takes turns showing, so that the row
// around it stays put when the text changes.
class SteadyButton : public QPushButton {
public:
    // The base class is built before m_texts, so the first text is read before the list is moved
    // from. An empty list gives an empty caption.
    explicit SteadyButton(QStringList texts)
        : QPushButton(texts.value(0))
        , m_texts(std::move(texts)) {}

    // Starts from the hint for the text now shown and grows it to fit each of the others. If the
    // texts need 80x30 and 96x30, the hint is 96x30 whichever is showing.
    QSize sizeHint() const override {
        QSize size = QPushButton::sizeHint();
        for (const QString& text : m_texts) {
            QStyleOptionButton option;
            initStyleOption(&option);
            option.text = text;
            // Measured with mnemonics, so that an ampersand marking a shortcut adds no width.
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
    , m_timer(new QTimer(this)) {
    // A player or settings object passed in is only borrowed and must outlive the widget; one made
    // here is owned by it.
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

    auto* title = label(TITLE, u"cardTitle"_s);
    auto* explanation = label(EXPLANATION, u"pageHint"_s);
    explanation->setWordWrap(true);

    m_tempo_box = new QSpinBox;
    m_tempo_box->setRange(MIN_BPM, MAX_BPM);
    m_tempo_box->setValue(START_BPM);
    m_tempo_box->setSuffix(TEMPO_SUFFIX);
    connect(m_tempo_box, &QSpinBox::valueChanged, this, &MetronomeWidget::update_interval);

    m_rhythm_chooser = new QComboBox;
    m_rhythm_chooser->addItems(metronome::METRONOME_RHYTHM_NAMES);
    song_search::make_searchable(m_rhythm_chooser);
    // Connected only after the list is filled: adding the first items already changes the current
    // text, and reset_rhythm needs the beat indicator, which is built further down.
    connect(m_rhythm_chooser, &QComboBox::currentTextChanged, this, &MetronomeWidget::reset_rhythm);

    const QString default_sound = stored_default_sound(*m_settings);
    m_sound_chooser = new QComboBox;
    m_sound_chooser->addItems(metronome::METRONOME_SOUND_NAMES);
    song_search::make_searchable(m_sound_chooser);
    m_sound_chooser->setCurrentIndex(m_sound_chooser->findText(default_sound));
    connect(m_sound_chooser, &QComboBox::currentTextChanged, this, &MetronomeWidget::use_sound);
    // Called by hand because the connection came after the selection, so the player has not yet
    // been told of the default sound.
    use_sound(m_sound_chooser->currentText());

    m_save_sound_button = new QPushButton(SAVE_SOUND_TEXT);
    m_save_sound_button->setObjectName(u"secondaryButton"_s);
    connect(m_save_sound_button, &QPushButton::clicked, this, &MetronomeWidget::save_default_sound);
    m_default_sound_label = label(DEFAULT_SOUND_TEXT.arg(default_sound), u"pageHint"_s);

    m_start_button = new SteadyButton({START_TEXT, STOP_TEXT});
    connect(m_start_button, &QPushButton::clicked, this, &MetronomeWidget::toggle);

    m_beat_indicator = new BeatIndicator;
    m_beat_indicator->set_beats_per_bar(current_rhythm().beats_per_bar());

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->addWidget(label(TEMPO_LABEL));
    controls->addWidget(m_tempo_box);
    controls->addSpacing(8);
    controls->addWidget(label(RHYTHM_LABEL));
    controls->addWidget(m_rhythm_chooser);
    controls->addSpacing(8);
    controls->addWidget(label(SOUND_LABEL));
    controls->addWidget(m_sound_chooser);
    controls->addSpacing(14);
    controls->addWidget(m_start_button);
    controls->addStretch();

    auto* default_row = new QHBoxLayout;
    default_row->setSpacing(12);
    default_row->addWidget(m_save_sound_button);
    default_row->addWidget(m_default_sound_label);
    default_row->addStretch();

    // Installing this layout and adding the rows makes the card the parent, and so the owner, of
    // the widgets built above.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 22);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addSpacing(4);
    layout->addWidget(m_beat_indicator);
    layout->addLayout(controls);
    layout->addLayout(default_row);
    layout->addStretch();
}

// The timer is a child object and outlives the members, m_own_player among them, until the base
// class destructor deletes it.
MetronomeWidget::~MetronomeWidget() {
    // No beat may reach a player that is already gone.
    m_timer->stop();
}

Rhythm MetronomeWidget::current_rhythm() const {
    return metronome::rhythm(m_rhythm_chooser->currentText());
}

// Throws InvalidArgument while the chooser names no rhythm, so callers must be ready to catch it.
int MetronomeWidget::beat_interval() const {
    return metronome::interval_milliseconds(m_tempo_box->value(), current_rhythm().beat_ratio);
}

bool MetronomeWidget::is_running() const {
    return m_timer->isActive();
}

void MetronomeWidget::update_interval() {
    if (!m_timer->isActive())
        return;
    try {
        // Restarts a running timer: the next beat comes one new interval from now.
        m_timer->setInterval(beat_interval());
    } catch (const InvalidArgument&) {
        // The chooser names no rhythm while the user types; the interval stays.
    }
}

void MetronomeWidget::reset_rhythm() {
    // Reset even when the name is unknown, so that the next beat to sound opens a bar.
    m_beat_index = 0;
    try {
        m_beat_indicator->set_beats_per_bar(current_rhythm().beats_per_bar());
    } catch (const InvalidArgument&) {
        return;
    }
    // The rhythm's beat ratio is part of the interval, so a new rhythm can change the pace at an
    // unchanged tempo.
    update_interval();
}

// Works through the boxes' own signals: a changed tempo reaches update_interval and a changed
// rhythm reaches reset_rhythm, so a running metronome follows at once. The tempo box clamps bpm to
// its range.
void MetronomeWidget::take_over(int bpm, const QString& category) {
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
    // Writes the choice out now rather than at the settings object's next automatic sync.
    m_settings->sync();
    m_default_sound_label->setText(DEFAULT_SOUND_TEXT.arg(sound));
}

void MetronomeWidget::tick() {
    Rhythm rhythm;
    try {
        rhythm = current_rhythm();
    } catch (const InvalidArgument&) {
        // While the chooser names no rhythm, beats stay silent and dark.
        return;
    }
    // Keeps the index inside the accents of the rhythm just read, which may have fewer beats than
    // the one the index was last wrapped against.
    if (m_beat_index >= rhythm.beats_per_bar())
        m_beat_index = 0;
    m_player->play(rhythm.accents[m_beat_index]);
    m_beat_indicator->set_active_beat(m_beat_index);
    // With three beats per bar the index runs 0, 1, 2 and then back to 0.
    m_beat_index = (m_beat_index + 1) % rhythm.beats_per_bar();
}

void MetronomeWidget::toggle() {
    if (m_timer->isActive()) {
        m_timer->stop();
        m_beat_indicator->set_active_beat(std::nullopt);
        m_start_button->setText(START_TEXT);
        return;
    }
    // Worked out before anything changes, so that without a valid rhythm the metronome simply
    // stays stopped.
    int interval = 0;
    try {
        interval = beat_interval();
    } catch (const InvalidArgument&) {
        return;
    }
    m_beat_index = 0;
    m_timer->start(interval);
    m_start_button->setText(STOP_TEXT);
    // The first, accented beat sounds at once; the next one follows one interval later.
    tick();
}

void MetronomeWidget::set_timer_type(Qt::TimerType type) {
    m_timer->setTimerType(type);
}

// A missing value, one that is not a string or a name not in the list gives the first sound, so
// the result can always be found in the chooser.
QString MetronomeWidget::stored_default_sound(const QSettings& settings) {
    const QVariant value = settings.value(app::DEFAULT_SOUND_SETTING);
    if (value.typeId() == QMetaType::QString &&
        metronome::METRONOME_SOUND_NAMES.contains(value.toString()))
        return value.toString();
    return metronome::METRONOME_SOUND_NAMES.first();
}

void MetronomeWidget::use_sound(const QString& name) {
    try {
        m_player->set_sound(name);
    } catch (const InvalidArgument&) {
        // A half-typed name: the previous sound keeps playing.
    }
}

} // namespace taktstube
