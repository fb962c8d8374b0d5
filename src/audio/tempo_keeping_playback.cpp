// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/tempo_keeping_playback.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <gst/gst.h>

namespace taktstube::media_player {

namespace {

constexpr int POSITION_REPORT_MILLISECONDS = 50;

// scaletempo holds back the last few tens of milliseconds of what it was given (its search
// window) and passes them on with the next input. Where a loop's segment follows the previous one
// without a flush, that held-back sound from just before B comes out first in the new segment,
// but is stamped as if the new segment began there with A, while the previous segment ends that
// much early: the sink fills the hole with silence and lets the new start overlap itself. At a
// rate of 1 it passes everything through unchanged and the seam is clean. So the output of such a
// segment is stamped on from where the previous one really ended.
struct SeamJoiner {
    GstSegment segment{};
    bool have_segment = false;
    bool restamping = false;
    // The stamp for the next buffer while restamping.
    GstClockTime next = GST_CLOCK_TIME_NONE;
    // Where the last buffer ended, in the current segment's time.
    GstClockTime end = GST_CLOCK_TIME_NONE;

    void buffer(GstPadProbeInfo* info);
    void segment_event(GstPadProbeInfo* info);

    static GstPadProbeReturn probe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<SeamJoiner*>(data);
        if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
            self->buffer(info);
        } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
            if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
                self->have_segment = false;
                self->restamping = false;
                self->end = GST_CLOCK_TIME_NONE;
            } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                self->segment_event(info);
            }
        }
        return GST_PAD_PROBE_OK;
    }
};

void SeamJoiner::buffer(GstPadProbeInfo* info) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (restamping && GST_BUFFER_DURATION_IS_VALID(buffer)) {
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = next;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        next += GST_BUFFER_DURATION(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    if (GST_BUFFER_PTS_IS_VALID(buffer) && GST_BUFFER_DURATION_IS_VALID(buffer)) {
        end = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
    }
}

void SeamJoiner::segment_event(GstPadProbeInfo* info) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    GstSegment next_segment;
    gst_event_copy_segment(event, &next_segment);
    const bool stretched =
        next_segment.applied_rate != 1.0 || (have_segment && segment.applied_rate != 1.0);
    guint64 ended = 0;
    restamping = have_segment && stretched && next_segment.format == GST_FORMAT_TIME &&
                 segment.format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(end) &&
                 gst_segment_to_running_time_full(&segment, GST_FORMAT_TIME, end, &ended) > 0;
    if (restamping) {
        // Begins where the sound before it ended, and runs as long as its sound lasts.
        next_segment.base = ended;
        next_segment.stop = GST_CLOCK_TIME_NONE;
        next_segment.position = next_segment.start;
        GstEvent* joined = gst_event_new_segment(&next_segment);
        gst_event_set_seqnum(joined, gst_event_get_seqnum(event));
        gst_event_unref(event);
        GST_PAD_PROBE_INFO_DATA(info) = joined;
        next = next_segment.start;
    }
    segment = next_segment;
    have_segment = true;
    end = GST_CLOCK_TIME_NONE;
}

} // namespace

TempoKeepingPlayback::TempoKeepingPlayback(QObject* parent)
    : Playback(parent)
    , m_reporter(new QTimer(this)) {
    m_reporter->setInterval(POSITION_REPORT_MILLISECONDS);
    connect(m_reporter, &QTimer::timeout, this, [this] {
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
    if (m_pipeline == nullptr) {
        return;
    }
    gst_object_ref_sink(m_pipeline);
    if (GstElement* stretcher = gst_element_factory_make("scaletempo", nullptr)) {
        GstPad* output = gst_element_get_static_pad(stretcher, "src");
        gst_pad_add_probe(output,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                       GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                          &SeamJoiner::probe, new SeamJoiner,
                          [](gpointer joiner) { delete static_cast<SeamJoiner*>(joiner); });
        gst_object_unref(output);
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
            QMetaObject::invokeMethod(
                self, [self] { self->drain_bus(); }, Qt::QueuedConnection);
            return GST_BUS_PASS;
        },
        this, nullptr);
    gst_object_unref(bus);
}

TempoKeepingPlayback::~TempoKeepingPlayback() {
    if (m_pipeline == nullptr) {
        return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
}

void TempoKeepingPlayback::set_source(const QString& path) {
    if (m_pipeline == nullptr) {
        Q_EMIT error_occurred(QMediaPlayer::ResourceError, m_init_error);
        return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    g_object_set(m_pipeline, "uri", uri, nullptr);
    g_free(uri);
    m_has_source = true;
    m_prerolled = false;
    m_play_requested = false;
    m_pending_position = 0;
    // Prerolling opens the file now, so its length is known and a fault shows at once; then the
    // pipeline rests until "Abspielen" (see rest()).
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void TempoKeepingPlayback::clear_source() {
    if (m_pipeline != nullptr) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        g_object_set(m_pipeline, "uri", nullptr, nullptr);
    }
    m_has_source = false;
    m_prerolled = false;
    m_play_requested = false;
    m_reporter->stop();
    change_state(QMediaPlayer::StoppedState);
}

void TempoKeepingPlayback::play() {
    if (!m_has_source) {
        return;
    }
    if (m_failed) {
        // After a fault the pipeline starts over from the file.
        m_failed = false;
        m_prerolled = false;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
    // The state follows the pipeline: "Playing" is told once it plays (see handle()). A resting
    // pipeline prerolls first and starts from there.
    m_play_requested = true;
    gst_element_set_state(m_pipeline, m_prerolled ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    m_reporter->start();
}

void TempoKeepingPlayback::pause() {
    if (!m_has_source) {
        return;
    }
    m_play_requested = false;
    m_reporter->stop();
    if (playback_state() == QMediaPlayer::PlayingState) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        report_position();
        change_state(QMediaPlayer::PausedState);
    } else {
        // Not started yet: its sound stream never ran, so it rests again (see rest()).
        rest();
    }
}

void TempoKeepingPlayback::stop() {
    if (!m_has_source) {
        return;
    }
    m_play_requested = false;
    m_reporter->stop();
    if (playback_state() == QMediaPlayer::PlayingState ||
        playback_state() == QMediaPlayer::PausedState) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        seek_to(0);
    } else {
        rest();
        m_pending_position = 0;
    }
    change_state(QMediaPlayer::StoppedState);
    Q_EMIT position_changed(0);
}

// A pipeline waiting prerolled holds a corked stream of the sound server whose clock runs from
// the moment it was opened until it first plays (PulseAudio 16): the first sound would then come
// as late as the window has been open. Waiting in READY instead opens the stream only as playing
// begins; the file has been read once, and prerolling again takes a few tens of milliseconds.
void TempoKeepingPlayback::rest() {
    if (m_prerolled) {
        m_pending_position = m_pending_position.value_or(position());
    }
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    m_prerolled = false;
}

void TempoKeepingPlayback::set_position(qint64 milliseconds) {
    if (m_has_source) {
        seek_to(std::max<qint64>(milliseconds, 0));
    }
}

qint64 TempoKeepingPlayback::position() const {
    gint64 nanoseconds = 0;
    if (m_pipeline != nullptr && m_prerolled &&
        gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &nanoseconds)) {
        return nanoseconds / GST_MSECOND;
    }
    return m_pending_position.value_or(0);
}

void TempoKeepingPlayback::set_volume(float volume) {
    m_volume = volume;
    if (m_pipeline != nullptr) {
        g_object_set(m_pipeline, "volume", static_cast<double>(volume), nullptr);
    }
}

void TempoKeepingPlayback::set_rate(double rate) {
    if (rate == m_rate) {
        return;
    }
    m_rate = rate;
    if (m_has_source) {
        seek_to(position());
    }
}

void TempoKeepingPlayback::set_loop(const std::optional<Loop>& loop) {
    const std::optional<Loop> before = m_loop;
    m_loop = loop;
    if (!m_has_source || !m_loop) {
        // Clearing needs no seek: where the segment ends, playback simply goes on.
        return;
    }
    const qint64 now = position();
    if (now >= m_loop->end) {
        seek_to(m_loop->start);
    } else if (!before || before->end != m_loop->end) {
        // The running segment must end at the new B.
        seek_to(now);
    }
    // A moved alone: the next pass begins there, and this one plays on undisturbed.
}

// A flushing seek to the position at the current rate, ending at the loop's end when the
// position lies before it. Before the first preroll the seek waits for it.
void TempoKeepingPlayback::seek_to(qint64 milliseconds) {
    if (!m_prerolled) {
        m_pending_position = milliseconds;
        return;
    }
    m_pending_position.reset();
    // The stop is always set: a stop of type NONE would keep the previous segment's end.
    const bool to_loop_end = m_loop && milliseconds < m_loop->end;
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (to_loop_end) {
        flags = static_cast<GstSeekFlags>(flags | GST_SEEK_FLAG_SEGMENT);
    }
    gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                     milliseconds * GST_MSECOND, GST_SEEK_TYPE_SET,
                     to_loop_end ? m_loop->end * GST_MSECOND : GST_CLOCK_TIME_NONE);
    forget_reported_position();
    Q_EMIT position_changed(milliseconds);
}

// The end of a segment (in nanoseconds): back to the loop's start, or on to the end when the
// loop is gone. Without a flush the pipeline plays on seamlessly.
void TempoKeepingPlayback::segment_done(qint64 where) {
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE);
    if (m_loop) {
        gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                         m_loop->start * GST_MSECOND, GST_SEEK_TYPE_SET, m_loop->end * GST_MSECOND);
    } else {
        gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE,
                         GST_SEEK_TYPE_SET, where, GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
    }
}

void TempoKeepingPlayback::drain_bus() {
    if (m_pipeline == nullptr) {
        return;
    }
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (GstMessage* message = gst_bus_pop(bus)) {
        handle(message);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void TempoKeepingPlayback::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QString::fromUtf8(error != nullptr ? error->message : "");
        g_clear_error(&error);
        m_failed = true;
        m_play_requested = false;
        gst_element_set_state(m_pipeline, GST_STATE_READY);
        m_reporter->stop();
        change_state(QMediaPlayer::StoppedState);
        Q_EMIT error_occurred(QMediaPlayer::ResourceError, text);
        break;
    }
    case GST_MESSAGE_EOS:
        stop();
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (!m_prerolled && GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            m_prerolled = true;
            update_duration();
            if (!m_play_requested) {
                rest();
                break;
            }
            // A position, a rate or a loop chosen while it rested takes effect now.
            if (m_pending_position && (*m_pending_position != 0 || m_rate != 1.0 || m_loop)) {
                seek_to(*m_pending_position);
            }
            m_pending_position.reset();
            gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        }
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            GstState now = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &now, nullptr);
            if (now == GST_STATE_PLAYING && m_play_requested) {
                change_state(QMediaPlayer::PlayingState);
            }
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

void TempoKeepingPlayback::update_duration() {
    gint64 nanoseconds = 0;
    if (m_prerolled && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &nanoseconds) &&
        nanoseconds / GST_MSECOND != m_duration) {
        m_duration = nanoseconds / GST_MSECOND;
        Q_EMIT duration_changed(m_duration);
    }
}

} // namespace taktstube::media_player
