/*
 * Plays an attached video or recording in a window of its own, with a practice loop and a slower
 * tempo, and shows pictures in a scrolling dialog. The player window drives one Playback object:
 * Qt's player for videos, a GStreamer pipeline for everything else. Buttons and sliders call down
 * into it; its signals for position, duration, state and errors come back and update the widgets.
 * Positions are milliseconds, turned into nanoseconds just where GStreamer is called. The source
 * is set after the signals are connected, and on closing it is released before the temporary copy
 * is cleaned up.
 */
#include "app/attachments/media_player.h"

#include "look/window_geometry.h"
#include "app/attachments/attachments.h"
#include "core/file_error.h"
#include "look/theme.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <gst/gst.h>
#include <limits>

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
const QString NOT_PLAYABLE = u"Diese Datei lässt sich nicht abspielen."_s;
const QString UNKNOWN_FORMAT = u"Dieses Format kann die Taktstube nicht abspielen."_s;
const QString NOT_REACHABLE = u"Die Datei ist über das Netz nicht erreichbar."_s;
const QString ACCESS_DENIED = u"Die Datei darf nicht gelesen werden – keine Berechtigung."_s;
const QString WITH_ENGINE_TEXT = u"%1\nMeldung: %2"_s;
const QString FILE_GONE = u"Die Datei liegt nicht mehr unter %1"_s;
const QString LOOP_START_TEXT = u"A"_s;
const QString LOOP_END_TEXT = u"B"_s;
const QString LOOP_OFF_TEXT = u"Schleife aus"_s;
const QString LOOP_TEXT = u"Schleife:"_s;
const QString TEMPO_TEXT = u"Tempo:"_s;
// The second percent sign has no digit after it, so arg() leaves it alone: 75 becomes "75 %".
const QString TEMPO_ITEM = u"%1 %"_s;
const QString LOOP_START_TIP = u"Anfang der Schleife an die jetzige Stelle setzen"_s;
const QString LOOP_END_TIP = u"Ende der Schleife an die jetzige Stelle setzen"_s;
const QString TEMPO_TIP = u"Langsamer abspielen, ohne dass der Ton tiefer wird"_s;
const QString LOWERING_TEMPO_TIP = u"Langsamer abspielen – der Ton wird dabei tiefer"_s;
const QString NO_LOOP_START = u"Erst A setzen, dann B."_s;
const QString END_BEFORE_START = u"B muss hinter A liegen."_s;
const QString START_AFTER_END = u"A muss vor B liegen."_s;

const QString CARD_TITLE = u"cardTitle"_s;
const QString PAGE_HINT = u"pageHint"_s;
const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString ERROR_LABEL = u"errorLabel"_s;

// This and the percentage below must agree: the slider gets its value before it is connected, so
// it does not pass that value on to the playback.
constexpr float DEFAULT_VOLUME = 0.8F;
constexpr int DEFAULT_VOLUME_PERCENT = 80;
constexpr int VIDEO_MINIMUM_HEIGHT = 360;
constexpr QSize VIDEO_WINDOW_SIZE(940, 660);
constexpr QSize AUDIO_WINDOW_SIZE(620, 300);
constexpr int VOLUME_SLIDER_WIDTH = 140;
constexpr QSize VIEWER_SIZE(880, 660);
constexpr int LOOP_MESSAGE_MILLISECONDS = 4000;

// Qt's own player reports the position about every 100 ms; a loop needs a closer look.
constexpr int LOOP_WATCH_MILLISECONDS = 5;
// This interval serves the display and the reading of the bus. It does not limit how exactly a
// loop is kept, since the pipeline itself stops at the loop's end.
constexpr int POSITION_REPORT_MILLISECONDS = 50;

using media_player::Loop;
using media_player::Playback;

// Videos: Qt's player with its video output. The loop is watched on a fine timer.
class QtPlayback final : public Playback {
public:
    // The two Qt objects and the timer are children of this object and go with it. Most signals
    // are passed straight on; the state signal first starts or stops the loop timer.
    explicit QtPlayback(QObject* parent)
        : Playback(parent)
        , m_player(new QMediaPlayer(this))
        , m_output(new QAudioOutput(this))
        , m_loop_watch(new QTimer(this)) {
        // Qt 6 plays without sound until the player is given an audio output.
        m_player->setAudioOutput(m_output);
        m_loop_watch->setTimerType(Qt::PreciseTimer);
        m_loop_watch->setInterval(LOOP_WATCH_MILLISECONDS);
        connect(m_loop_watch, &QTimer::timeout, this, &QtPlayback::watch_loop);
        connect(m_player, &QMediaPlayer::positionChanged, this, &Playback::position_changed);
        connect(m_player, &QMediaPlayer::durationChanged, this, &Playback::duration_changed);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    update_loop_watch();
                    Q_EMIT playback_state_changed(state);
                });
        connect(m_player, &QMediaPlayer::errorOccurred, this, &Playback::error_occurred);
    }

    // The dialog needs the bare player to attach its video widget, which the Playback interface
    // does not cover.
    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* output() const { return m_output; }

    void set_source(const QString& path) override {
        m_player->setSource(QUrl::fromLocalFile(path));
    }
    // Setting an empty source makes the player let go of the file, which has to happen before a
    // temporary copy is cleaned up.
    void clear_source() override {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void stop() override { m_player->stop(); }
    void set_position(qint64 milliseconds) override {
        // Qt reports the old position for a while after a seek: only a fresh report before
        // the loop's end arms the jump again, or a seek back to A would be repeated.
        m_last_position = std::numeric_limits<qint64>::max();
        m_player->setPosition(milliseconds);
    }
    qint64 position() const override { return m_player->position(); }
    qint64 duration() const override { return m_player->duration(); }
    QMediaPlayer::PlaybackState playback_state() const override {
        return m_player->playbackState();
    }
    void set_volume(float volume) override { m_output->setVolume(volume); }
    float volume() const override { return m_output->volume(); }
    void set_rate(double rate) override { m_player->setPlaybackRate(rate); }
    double rate() const override { return m_player->playbackRate(); }
    void set_loop(const std::optional<Loop>& loop) override {
        m_loop = loop;
        // watch_loop reacts to crossing the end, not to being beyond it, so a position already at
        // or past the end is moved here.
        if (m_loop && position() >= m_loop->end) {
            set_position(m_loop->start);
        }
        update_loop_watch();
    }
    // Qt 6.4 hands the rate to GStreamer without a tempo filter: slower is also lower.
    bool keeps_pitch() const override { return false; }

private:
    // The timer runs just while a loop is set and the player is playing. It has to be called after
    // a change of either one, as set_loop and the state handler do.
    void update_loop_watch() {
        if (m_loop && m_player->playbackState() == QMediaPlayer::PlayingState) {
            m_loop_watch->start();
        } else {
            m_loop_watch->stop();
        }
    }

    // Jumps when the end lies between two looks. With a loop from 10000 to 20000, a look at 19998
    // and then one at 20003 seeks to 10000. If the next looks still report 20003, nothing happens;
    // the first one below 20000 arms the jump again. A user who seeks past the end therefore plays
    // on without being pulled back.
    void watch_loop() {
        const qint64 now = position();
        if (m_loop && m_last_position < m_loop->end && now >= m_loop->end) {
            set_position(m_loop->start);
            return;
        }
        m_last_position = now;
    }

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    QTimer* m_loop_watch;
    std::optional<Loop> m_loop;
    // Position at the previous look, or the largest qint64 after a seek, which means the jump is
    // not armed.
    qint64 m_last_position = 0;
};

// Recordings: a GStreamer pipeline with the scaletempo element, which stretches the sound
// in time without changing its pitch. The loop uses segment seeks, so the jump back is
// made by the pipeline itself at the sample where the end is reached, without a gap.
class TempoKeepingPlayback final : public Playback {
public:
    // Failures in here leave the pipeline null or without its stretcher, and the object stays
    // usable. Nobody is connected to its signals yet, so the text of a failed start is kept for
    // set_source to report.
    explicit TempoKeepingPlayback(QObject* parent)
        : Playback(parent)
        , m_reporter(new QTimer(this)) {
        m_reporter->setInterval(POSITION_REPORT_MILLISECONDS);
        connect(m_reporter, &QTimer::timeout, this, [this] {
            // A second way to the bus besides the wake-up from the sync handler.
            drain_bus();
            // Some files (an MP3 without a length header) tell their length only while playing.
            if (m_duration == 0) {
                update_duration();
            }
            report_position();
        });
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            m_init_error = QString::fromUtf8(error != nullptr ? error->message : "");
            g_clear_error(&error);
            return;
        }
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        // No text is stored in this case, so the later error report carries an empty message and
        // the dialog shows its general sentence alone.
        if (m_pipeline == nullptr) {
            return;
        }
        // Turns the floating reference of a new element into one this object owns; the destructor
        // gives it back.
        gst_object_ref_sink(m_pipeline);
        // Without the scaletempo element playback still works, but m_keeps_pitch stays false and
        // the dialog picks the tooltip that warns of a lower tone.
        if (GstElement* stretcher = gst_element_factory_make("scaletempo", nullptr)) {
            g_object_set(m_pipeline, "audio-filter", stretcher, nullptr);
            m_keeps_pitch = true;
        }
        // Only the sound: a cover picture in the file needs no window.
        constexpr guint PLAY_AUDIO = 0x2;
        constexpr guint SOFT_VOLUME = 0x10;
        g_object_set(m_pipeline, "flags", PLAY_AUDIO | SOFT_VOLUME, "volume", 1.0, nullptr);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // Called on GStreamer's threads: it only wakes the event loop, which reads the bus.
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage*, gpointer data) {
                auto* self = static_cast<TempoKeepingPlayback*>(data);
                // The queued call runs in this object's own thread, so the members need no lock.
                // It is bound to the object, and Qt drops it if the object is gone by then.
                QMetaObject::invokeMethod(
                    self, [self] { self->drain_bus(); }, Qt::QueuedConnection);
                // PASS leaves the message in the bus queue, where drain_bus finds it.
                return GST_BUS_PASS;
            },
            this, nullptr);
        gst_object_unref(bus);
    }

    ~TempoKeepingPlayback() override {
        if (m_pipeline == nullptr) {
            return;
        }
        // Going to NULL comes first: it ends the streaming threads, so the handler is no longer
        // called with this object while it is being taken down.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }

    void set_source(const QString& path) override {
        // The place where a failed setup becomes visible. The dialog must have connected
        // error_occurred before calling this.
        if (m_pipeline == nullptr) {
            Q_EMIT error_occurred(QMediaPlayer::ResourceError, m_init_error);
            return;
        }
        // playbin takes a new address for its next start from a stopped state, so the old file is
        // closed first.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
        g_object_set(m_pipeline, "uri", uri, nullptr);
        g_free(uri);
        m_has_source = true;
        m_prerolled = false;
        // A pending position of 0 means "from the beginning" until the preroll is done;
        // set_position, set_rate and set_loop may replace or keep it meanwhile.
        m_pending_position = 0;
        // Prerolling opens the file now, so its length is known and a fault shows at once.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    }

    // The NULL state closes the file. Clearing m_has_source turns later calls of play, pause, stop
    // and seeks into no-ops, so a late click does no harm.
    void clear_source() override {
        if (m_pipeline != nullptr) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            g_object_set(m_pipeline, "uri", nullptr, nullptr);
        }
        m_has_source = false;
        m_prerolled = false;
        m_reporter->stop();
        change_state(QMediaPlayer::StoppedState);
    }

    void play() override {
        if (!m_has_source) {
            return;
        }
        if (m_failed) {
            // After a fault the pipeline starts over from the file.
            m_failed = false;
            m_prerolled = false;
            // The pipeline was left in READY by the error handler. Passing through NULL and
            // clearing m_prerolled makes the next ASYNC_DONE count as a first one again.
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
        }
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        m_reporter->start();
        // The state is announced at once, without waiting for the pipeline. If the start fails,
        // the error message on the bus sets it back to stopped.
        change_state(QMediaPlayer::PlayingState);
    }

    void pause() override {
        if (!m_has_source) {
            return;
        }
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_reporter->stop();
        // The reporter has just been stopped, so this gives the display the exact place where
        // playback rests.
        report_position();
        change_state(QMediaPlayer::PausedState);
    }

    void stop() override {
        if (!m_has_source) {
            return;
        }
        // Stopping pauses and rewinds and does not close the file, so length and preroll stay
        // valid and the next play starts from 0.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_reporter->stop();
        seek_to(0);
        change_state(QMediaPlayer::StoppedState);
        // Needed when the file is not prerolled yet: seek_to then only stores the position and
        // emits nothing.
        Q_EMIT position_changed(0);
    }

    void set_position(qint64 milliseconds) override {
        if (m_has_source) {
            seek_to(std::max<qint64>(milliseconds, 0));
        }
    }

    // Before the preroll, or when the query fails, the answer is the position waiting to be
    // sought, or 0 without one. That lets callers such as set_rate read a position back and hand
    // it to seek_to at an early stage too.
    qint64 position() const override {
        gint64 nanoseconds = 0;
        if (m_pipeline != nullptr && m_prerolled &&
            gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &nanoseconds)) {
            return nanoseconds / GST_MSECOND;
        }
        return m_pending_position.value_or(0);
    }

    qint64 duration() const override { return m_duration; }
    QMediaPlayer::PlaybackState playback_state() const override { return m_state; }

    void set_volume(float volume) override {
        m_volume = volume;
        if (m_pipeline != nullptr) {
            g_object_set(m_pipeline, "volume", static_cast<double>(volume), nullptr);
        }
    }
    float volume() const override { return m_volume; }

    void set_rate(double rate) override {
        // An exact comparison will do here, because the dialog computes the rate from whole
        // percentages, so the same percentage gives the same double. It saves a flushing seek,
        // which could be heard.
        if (rate == m_rate) {
            return;
        }
        m_rate = rate;
        if (m_has_source) {
            // In GStreamer the rate belongs to a seek, so a new one takes effect by seeking to
            // where playback already is.
            seek_to(position());
        }
    }
    double rate() const override { return m_rate; }

    void set_loop(const std::optional<Loop>& loop) override {
        m_loop = loop;
        if (!m_has_source) {
            return;
        }
        const qint64 now = position();
        if (m_loop) {
            // The seek is needed even inside the loop, because it tells the pipeline where to end
            // its segment. With a loop from 10000 to 20000, a position of 12000 is sought again as
            // 12000, and one of 20000 goes to 10000.
            seek_to(now >= m_loop->end ? m_loop->start : now);
        }
        // Clearing needs no seek: where the segment ends, playback simply goes on.
    }

    bool keeps_pitch() const override { return m_keeps_pitch; }

private:
    // A flushing seek to the position at the current rate, ending at the loop's end when the
    // position lies before it. Before the first preroll the seek waits for it.
    void seek_to(qint64 milliseconds) {
        // Later calls overwrite the stored position, so the last one before the preroll wins.
        if (!m_prerolled) {
            m_pending_position = milliseconds;
            return;
        }
        m_pending_position.reset();
        // The stop is always set: a stop of type NONE would keep the previous segment's end.
        const bool to_loop_end = m_loop && milliseconds < m_loop->end;
        auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        // With the SEGMENT flag the pipeline reports SEGMENT_DONE at the stop position in place of
        // an end of stream, and segment_done answers it. Beyond the loop's end the flag is left
        // out, so playback runs to the end of the file and stops normally.
        if (to_loop_end) {
            flags = static_cast<GstSeekFlags>(flags | GST_SEEK_FLAG_SEGMENT);
        }
        // Milliseconds become nanoseconds here: 12300 ms is sought as 12300000000.
        gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                         milliseconds * GST_MSECOND, GST_SEEK_TYPE_SET,
                         to_loop_end ? m_loop->end * GST_MSECOND : GST_CLOCK_TIME_NONE);
        // Forgetting the last report makes the next tick emit even if the position equals the one
        // reported before the seek.
        m_last_reported = -1;
        // Announces the target right away, so the slider and the time also follow a seek while
        // paused, when the reporter does not run.
        Q_EMIT position_changed(milliseconds);
    }

    // The end of a segment: back to the loop's start, or on to the end when the loop is gone.
    // Without a flush the pipeline plays on seamlessly.
    void segment_done(gint64 where) {
        const auto flags =
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE);
        // The loop is read when the segment ends, so the current marks count. No position signal
        // is sent here; the reporter shows the jump on its next tick.
        if (m_loop) {
            gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                             m_loop->start * GST_MSECOND, GST_SEEK_TYPE_SET,
                             m_loop->end * GST_MSECOND);
        } else {
            // The position in the message is where the old segment stopped, already in
            // nanoseconds. Without the SEGMENT flag the rest of the file ends with a normal end of
            // stream.
            gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE,
                             GST_SEEK_TYPE_SET, where, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
        }
    }

    void drain_bus() {
        if (m_pipeline == nullptr) {
            return;
        }
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // Empties the queue completely, as one wake-up may find several messages and a later one
        // none. Each popped message belongs to the caller and must be released.
        while (GstMessage* message = gst_bus_pop(bus)) {
            handle(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

    void handle(GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QString::fromUtf8(error != nullptr ? error->message : "");
            g_clear_error(&error);
            // Remembered so that the next play restarts the pipeline from NULL.
            m_failed = true;
            gst_element_set_state(m_pipeline, GST_STATE_READY);
            m_reporter->stop();
            change_state(QMediaPlayer::StoppedState);
            Q_EMIT error_occurred(QMediaPlayer::ResourceError, text);
            break;
        }
        // A running loop does not come here, because its segment ends with SEGMENT_DONE.
        case GST_MESSAGE_EOS:
            stop();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Flushing seeks also end in ASYNC_DONE, so m_prerolled lets just the first one after
            // opening through. It is set before the calls below because update_duration and
            // seek_to both depend on it. A file at 0 with normal rate and no loop needs no seek.
            if (!m_prerolled && GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
                m_prerolled = true;
                update_duration();
                // A rate or a loop chosen before the file was ready takes effect now.
                if (m_pending_position && (*m_pending_position != 0 || m_rate != 1.0 || m_loop)) {
                    seek_to(*m_pending_position);
                }
                m_pending_position.reset();
            }
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            update_duration();
            break;
        case GST_MESSAGE_SEGMENT_DONE: {
            GstFormat format = GST_FORMAT_TIME;
            gint64 where = 0;
            gst_message_parse_segment_done(message, &format, &where);
            segment_done(where);
            break;
        }
        default:
            break;
        }
    }

    void update_duration() {
        gint64 nanoseconds = 0;
        // The length is asked for after the preroll and reported just when the whole milliseconds
        // differ, so repeated polling sends no repeated signals.
        if (m_prerolled && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &nanoseconds) &&
            nanoseconds / GST_MSECOND != m_duration) {
            m_duration = nanoseconds / GST_MSECOND;
            Q_EMIT duration_changed(m_duration);
        }
    }

    // Skips unchanged positions, so a stalled pipeline does not keep repainting the dialog.
    void report_position() {
        const qint64 now = position();
        if (now != m_last_reported) {
            m_last_reported = now;
            Q_EMIT position_changed(now);
        }
    }

    // Emits on a real change alone: a second stop, or a stop at the end of the stream after an
    // error, stays silent.
    void change_state(QMediaPlayer::PlaybackState state) {
        if (state != m_state) {
            m_state = state;
            Q_EMIT playback_state_changed(state);
        }
    }

    // Null when GStreamer or playbin could not be set up. Since m_has_source is set only with a
    // pipeline present, the methods that check that flag need no check of their own.
    GstElement* m_pipeline = nullptr;
    QString m_init_error;
    QTimer* m_reporter;
    bool m_keeps_pitch = false;
    bool m_has_source = false;
    // True once the opened file has reported its first ASYNC_DONE. Until then positions are stored
    // and not sought.
    bool m_prerolled = false;
    bool m_failed = false;
    // The position to seek to after the preroll; empty once a seek has been made or the preroll
    // has dealt with it.
    std::optional<qint64> m_pending_position;
    std::optional<Loop> m_loop;
    // In milliseconds; 0 means not known yet and makes the reporter keep asking.
    qint64 m_duration = 0;
    qint64 m_last_reported = -1;
    double m_rate = 1.0;
    float m_volume = 1.0F;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
};

} // namespace

namespace media_player {

// Whole seconds, cut and not rounded: 12399 ms gives "00:12", and 3725300 ms gives 3725 seconds
// and "1:02:05". Negative values count as 0. Hours appear from one hour on and are not padded.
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

LoopSlider::LoopSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {}

// Both marks are optional and independent, so a start can show before an end exists. This affects
// the drawing alone; the playback learns of the loop separately, in apply_loop.
void LoopSlider::set_loop_marks(std::optional<qint64> start, std::optional<qint64> end) {
    m_start = start;
    m_end = end;
    update();
}

void LoopSlider::paintEvent(QPaintEvent*) {
    // Groove, loop, handle: the loop lies on the groove and under the handle.
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter painter(this);
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (m_start || m_end) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle's centre travels between these two x values.
        const int left = groove.left() + handle.width() / 2;
        const int span = std::max(groove.width() - handle.width(), 1);
        // Uses the path of the handle's centre and not the whole groove, so a mark sits exactly
        // where the handle stands at that time. For a groove 300 wide and a handle 20 wide, the
        // end of the file maps to 10 + 280 = 290.
        const auto x_of = [&](qint64 value) {
            return left + QStyle::sliderPositionFromValue(minimum(), maximum(),
                                                          static_cast<int>(value), span);
        };
        const QColor mark = theme::current().TEXT;
        QColor band = mark;
        band.setAlpha(120);
        const int middle = groove.center().y();
        constexpr int BAND_HALF_HEIGHT = 4;
        constexpr int MARK_HALF_HEIGHT = 8;
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_start && m_end) {
            const int x1 = x_of(*m_start);
            // A loop too short for the scale still gets a band 2 pixels wide.
            painter.fillRect(QRect(x1, middle - BAND_HALF_HEIGHT, std::max(x_of(*m_end) - x1, 2),
                                   2 * BAND_HALF_HEIGHT + 1),
                             band);
        }
        painter.setPen(QPen(mark, 2));
        for (const std::optional<qint64>& at : {m_start, m_end}) {
            if (at) {
                const int x = x_of(*at);
                painter.drawLine(x, middle - MARK_HALF_HEIGHT, x, middle + MARK_HALF_HEIGHT);
            }
        }
    }
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace media_player

MediaPlayerDialog::MediaPlayerDialog(const std::optional<QByteArray>& content,
                                     const QString& filename, const QString& title,
                                     QWidget* centre_on, const std::optional<QString>& linked_path)
    : QDialog(nullptr)
    , m_kind(media::kind_for(filename)) {
    // Taken back by cleanup, or further down when the temporary copy could not be written.
    attachments::_register_player(this);
    // The window has no parent and deletes itself when closed, so a caller must not keep using its
    // pointer after that. The widget it is centred on does not own it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    setWindowTitle(u"%1 %2"_s.arg(media::KIND_SYMBOLS[m_kind], title));

    QString file_text;
    if (linked_path) {
        m_media_path = *linked_path;
        const QFileInfo info(*linked_path);
        // A missing linked file shows a size of 0 here; the error text follows at the end of the
        // constructor.
        const qint64 size = info.isFile() ? info.size() : 0;
        // The two-argument form of arg() fills both places in one pass, so a path that contains
        // "%2" itself is not filled in a second time.
        file_text = LINKED_FILE_TEXT.arg(*linked_path, media::format_size(size));
    } else {
        const QByteArray bytes = content.value_or(QByteArray());
        try {
            // The bytes are put into a file because both playbacks open their source by path. If
            // that throws, m_temporary stays empty and m_copy_error marks the failure for the end
            // of the constructor.
            m_temporary.emplace(bytes, filename);
            m_media_path = m_temporary->path();
        } catch (const FileError& error) {
            m_copy_error = error.message();
        }
        file_text = EMBEDDED_FILE_TEXT.arg(filename, media::format_size(bytes.size()));
    }

    if (m_kind == media::MediaKind::VIDEO) {
        auto* playback = new QtPlayback(this);
        // Set for videos alone; the sound branch works through m_playback and leaves these two
        // untouched.
        m_player = playback->player();
        m_audio_output = playback->output();
        m_playback = playback;
    } else {
        m_playback = new TempoKeepingPlayback(this);
    }
    m_playback->set_volume(DEFAULT_VOLUME);
    if (m_kind == media::MediaKind::VIDEO) {
        m_video_widget = new QVideoWidget(this);
        m_video_widget->setMinimumHeight(VIDEO_MINIMUM_HEIGHT);
        m_player->setVideoOutput(m_video_widget);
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
    m_play_button = new QPushButton(PLAY_TEXT, this);
    m_stop_button = new QPushButton(STOP_TEXT, this);
    m_stop_button->setObjectName(SECONDARY_BUTTON);
    m_position_slider = new media_player::LoopSlider(this);
    // An empty range until the playback reports a duration, which keeps the handle at 0.
    m_position_slider->setRange(0, 0);
    m_time_label = new QLabel(
        TIME_TEXT.arg(media_player::_format_clock(0), media_player::_format_clock(0)), this);
    m_time_label->setObjectName(PAGE_HINT);
    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setRange(0, 100);
    m_volume_slider->setValue(DEFAULT_VOLUME_PERCENT);
    m_volume_slider->setMaximumWidth(VOLUME_SLIDER_WIDTH);
    m_error_label = new QLabel(this);
    m_error_label->setTextFormat(Qt::PlainText);
    m_error_label->setObjectName(ERROR_LABEL);
    m_error_label->setWordWrap(true);
    m_error_label->hide();
    m_loop_start_button = new QPushButton(LOOP_START_TEXT, this);
    m_loop_start_button->setObjectName(SECONDARY_BUTTON);
    m_loop_start_button->setToolTip(LOOP_START_TIP);
    m_loop_end_button = new QPushButton(LOOP_END_TEXT, this);
    m_loop_end_button->setObjectName(SECONDARY_BUTTON);
    m_loop_end_button->setToolTip(LOOP_END_TIP);
    m_loop_off_button = new QPushButton(LOOP_OFF_TEXT, this);
    m_loop_off_button->setObjectName(SECONDARY_BUTTON);
    m_loop_off_button->setEnabled(false);
    for (QPushButton* button : {m_loop_start_button, m_loop_end_button, m_loop_off_button}) {
        // In a dialog an auto-default button is pressed by the Enter key. Switching this off keeps
        // Enter from setting or clearing a loop by accident.
        button->setAutoDefault(false);
    }
    m_loop_message_label = new QLabel(this);
    m_loop_message_label->setTextFormat(Qt::PlainText);
    m_loop_message_label->setObjectName(ERROR_LABEL);
    m_loop_message_label->setWordWrap(true);
    m_loop_message_label->hide();
    m_tempo_box = new QComboBox(this);
    // Starts at the maximum, so the first entry is the one selected when the box opens. The box is
    // connected later, so filling it does not call set_tempo.
    for (int percent = media_player::TEMPO_MAXIMUM; percent >= media_player::TEMPO_MINIMUM;
         percent -= media_player::TEMPO_STEP) {
        m_tempo_box->addItem(TEMPO_ITEM.arg(percent), percent);
    }
    m_tempo_box->setToolTip(m_playback->keeps_pitch() ? TEMPO_TIP : LOWERING_TEMPO_TIP);
    auto* close_button = new QPushButton(CLOSE_TEXT, this);
    close_button->setObjectName(SECONDARY_BUTTON);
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
    auto* practice_row = new QHBoxLayout;
    practice_row->setSpacing(10);
    practice_row->addWidget(new QLabel(LOOP_TEXT, this));
    practice_row->addWidget(m_loop_start_button);
    practice_row->addWidget(m_loop_end_button);
    practice_row->addWidget(m_loop_off_button);
    practice_row->addStretch(1);
    practice_row->addWidget(new QLabel(TEMPO_TEXT, this));
    practice_row->addWidget(m_tempo_box);
    layout->addLayout(practice_row);
    layout->addWidget(m_loop_message_label);
    auto* close_row = new QHBoxLayout;
    close_row->addStretch(1);
    close_row->addWidget(close_button);
    layout->addLayout(close_row);

    connect(m_play_button, &QPushButton::clicked, this, &MediaPlayerDialog::toggle_playback);
    connect(m_stop_button, &QPushButton::clicked, this, &MediaPlayerDialog::stop);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_volume_slider, &QSlider::valueChanged, this, &MediaPlayerDialog::_change_volume);
    connect(m_position_slider, &QSlider::sliderPressed, this, &MediaPlayerDialog::_start_scrubbing);
    connect(m_position_slider, &QSlider::sliderReleased, this,
            &MediaPlayerDialog::_finish_scrubbing);
    connect(m_loop_start_button, &QPushButton::clicked, this, &MediaPlayerDialog::set_loop_start);
    connect(m_loop_end_button, &QPushButton::clicked, this, &MediaPlayerDialog::set_loop_end);
    connect(m_loop_off_button, &QPushButton::clicked, this, &MediaPlayerDialog::clear_loop);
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

    if (!m_copy_error.isEmpty()) {
        // Without a copy there is nothing to play or to release: the window is no open player.
        show_error(m_copy_error);
        m_play_button->setEnabled(false);
        attachments::_unregister_player(this);
    } else if (QFileInfo(m_media_path).isFile()) {
        // Comes after the connections above, because set_source may report an error before it
        // returns.
        m_playback->set_source(m_media_path);
    } else {
        _report_error(QMediaPlayer::ResourceError, FILE_GONE.arg(m_media_path));
        m_play_button->setEnabled(false);
    }

    fit_on_screen(this, centre_on);
}

MediaPlayerDialog::~MediaPlayerDialog() {
    cleanup();
}

void MediaPlayerDialog::toggle_playback() {
    // Paused and stopped are treated alike: both lead to play.
    if (m_playback->playback_state() == QMediaPlayer::PlayingState) {
        m_playback->pause();
    } else {
        m_playback->play();
    }
}

void MediaPlayerDialog::stop() {
    m_playback->stop();
}

void MediaPlayerDialog::_change_volume(int value) {
    // The slider's 0 to 100 becomes 0.0 to 1.0, so 80 gives 0.8.
    m_playback->set_volume(static_cast<float>(value) / 100.0F);
}

void MediaPlayerDialog::_start_scrubbing() {
    // While the handle is held, position reports no longer move it; the seek waits for the
    // release.
    m_scrubbing = true;
}

void MediaPlayerDialog::_finish_scrubbing() {
    // Cleared before the seek, so the position signal that the seek may emit at once is already
    // allowed to move the slider.
    m_scrubbing = false;
    m_playback->set_position(m_position_slider->value());
}

void MediaPlayerDialog::_position_changed(qint64 position) {
    if (!m_scrubbing) {
        m_position_slider->setValue(static_cast<int>(position));
    }
    // The time keeps following the playback during a drag, even though the handle does not.
    _update_time_label(position, m_playback->duration());
}

void MediaPlayerDialog::_duration_changed(qint64 duration) {
    // The slider counts in milliseconds, so its value can be passed to set_position unchanged.
    m_position_slider->setRange(0, static_cast<int>(duration));
    _update_time_label(m_playback->position(), duration);
}

void MediaPlayerDialog::_playback_state_changed(QMediaPlayer::PlaybackState state) {
    m_play_button->setText(state == QMediaPlayer::PlayingState ? PAUSE_TEXT : PLAY_TEXT);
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
    default:
        break;
    }
    // An empty engine text leaves the German sentence by itself, without a dangling detail line.
    show_error(message.isEmpty() ? reason : WITH_ENGINE_TEXT.arg(reason, message));
}

void MediaPlayerDialog::show_error(const QString& message) {
    m_error_label->setText(message);
    m_error_label->show();
}

void MediaPlayerDialog::_update_time_label(qint64 position, qint64 duration) {
    m_time_label->setText(TIME_TEXT.arg(media_player::_format_clock(position),
                                        media_player::_format_clock(duration)));
}

// Together with set_loop_end this keeps A strictly before B. A refused mark leaves the old one in
// place. With B already set, a new A changes the running loop at once.
void MediaPlayerDialog::set_loop_start() {
    const qint64 here = m_playback->position();
    if (m_loop_end && here >= *m_loop_end) {
        show_loop_message(START_AFTER_END);
        return;
    }
    m_loop_start = here;
    apply_loop();
}

// B is set at the present position, so the playback finds itself at the loop's end and goes back
// to A: pressing B starts the first repeat.
void MediaPlayerDialog::set_loop_end() {
    const qint64 here = m_playback->position();
    if (!m_loop_start) {
        show_loop_message(NO_LOOP_START);
        return;
    }
    if (here <= *m_loop_start) {
        show_loop_message(END_BEFORE_START);
        return;
    }
    m_loop_end = here;
    apply_loop();
}

// Clears A and B together, since B without A is not allowed. Playback goes on from where it is.
void MediaPlayerDialog::clear_loop() {
    m_loop_start.reset();
    m_loop_end.reset();
    apply_loop();
}

// The single place that carries the marks to the slider, the button and the playback. A alone is
// drawn and can be cleared, but the playback gets no loop until B exists as well.
void MediaPlayerDialog::apply_loop() {
    m_loop_message_label->hide();
    m_position_slider->set_loop_marks(m_loop_start, m_loop_end);
    m_loop_off_button->setEnabled(m_loop_start.has_value());
    if (m_loop_start && m_loop_end) {
        m_playback->set_loop(media_player::Loop{*m_loop_start, *m_loop_end});
    } else {
        m_playback->set_loop(std::nullopt);
    }
}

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
    percent = std::clamp(percent, media_player::TEMPO_MINIMUM, media_player::TEMPO_MAXIMUM);
    // Rounds down to a step counted from the minimum; with a minimum of 50 and a step of 5, 73
    // would become 70. The box lookup below relies on this, so the maximum must lie a whole number
    // of steps above the minimum.
    percent -= (percent - media_player::TEMPO_MINIMUM) % media_player::TEMPO_STEP;
    m_tempo = percent;
    // Changing the index calls this method again through the box's signal. The inner call finds
    // the index already set, so it ends there.
    m_tempo_box->setCurrentIndex(m_tempo_box->findData(percent));
    m_playback->set_rate(percent / 100.0);
}

// May run more than once for one window, from done, closeEvent and the destructor, so a released
// copy is skipped the second time. The playback is emptied first, so the file is no longer open
// when the copy is cleaned up.
void MediaPlayerDialog::cleanup() {
    if (m_playback != nullptr) {
        m_playback->clear_source();
    }
    if (m_temporary) {
        m_temporary->cleanup();
        m_temporary.reset();
    }
    attachments::_unregister_player(this);
}

// Accepting and rejecting both end here, so the Close button and Escape release the file before
// the dialog goes away.
void MediaPlayerDialog::done(int result) {
    cleanup();
    QDialog::done(result);
}

// Covers closing by the window frame, and cleans up before the base class acts on the event.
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
    image_label->setPixmap(image);
    image_label->setAlignment(Qt::AlignCenter);
    auto* scroll_area = new QScrollArea(this);
    // Lets the label fill a window larger than the picture, which keeps a small picture centred,
    // while a large one keeps its size and scrolls.
    scroll_area->setWidgetResizable(true);
    scroll_area->setAlignment(Qt::AlignCenter);
    scroll_area->setWidget(image_label);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(CLOSE_TEXT);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(scroll_area, 1);
    layout->addWidget(buttons);
}

} // namespace taktstube
