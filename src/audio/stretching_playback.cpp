// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stretching_playback.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>
#include <SoundTouch.h>
#include <algorithm>
#include <cmath>

namespace taktstube::media_player {

namespace {

constexpr int POSITION_REPORT_MILLISECONDS = 50;
// What the sink holds ahead of the speaker, and how often it is topped up: a busy window may
// hold the player's thread up for a while without the sound running dry.
constexpr int BUFFER_MILLISECONDS = 400;
constexpr int FEED_MILLISECONDS = 50;
// Recordings are decoded to stereo at this rate, whatever they hold.
constexpr int DECODED_RATE = 44100;
// The frames handed to the stretcher at a time.
constexpr qint64 INPUT_FRAMES = 2048;

} // namespace

StretchingPlayback::StretchingPlayback(QObject* parent)
    : Playback(parent)
    , m_decoder(new QAudioDecoder(this))
    , m_feeder(new QTimer(this))
    , m_reporter(new QTimer(this)) {
    // Asked for in a fixed format, the decoder converts whatever the file holds; left to itself,
    // Qt 6.4 fails on decoders that hand out planar samples (MP3).
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setSampleRate(DECODED_RATE);
    format.setChannelCount(2);
    m_decoder->setAudioFormat(format);
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &StretchingPlayback::take_decoded);
    connect(m_decoder, &QAudioDecoder::finished, this, &StretchingPlayback::decoding_finished);
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this] { fail(m_decoder->errorString()); });
    m_feeder->setInterval(FEED_MILLISECONDS);
    connect(m_feeder, &QTimer::timeout, this, &StretchingPlayback::feed);
    m_reporter->setInterval(POSITION_REPORT_MILLISECONDS);
    connect(m_reporter, &QTimer::timeout, this, &StretchingPlayback::report_position);
}

StretchingPlayback::~StretchingPlayback() {
    close_output();
}

void StretchingPlayback::set_source(const QString& path) {
    clear_source();
    m_has_source = true;
    m_decoder->setSource(QUrl::fromLocalFile(path));
    m_decoder->start();
}

void StretchingPlayback::clear_source() {
    close_output();
    m_decoder->stop();
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_channels = 0;
    m_sample_rate = 0;
    m_has_source = false;
    m_decoded = false;
    m_failed = false;
    m_play_requested = false;
    m_read = 0;
    m_position = 0;
    if (m_duration != 0) {
        m_duration = 0;
        Q_EMIT duration_changed(0);
    }
    change_state(QMediaPlayer::StoppedState);
}

void StretchingPlayback::take_decoded() {
    const QAudioBuffer buffer = m_decoder->read();
    const QAudioFormat format = buffer.format();
    if (!buffer.isValid() || format.channelCount() < 1)
        return;
    if (m_channels == 0) {
        m_channels = format.channelCount();
        m_sample_rate = format.sampleRate();
    }
    // A file that changes its format on the way is read as it began.
    if (format.channelCount() != m_channels || format.sampleRate() != m_sample_rate)
        return;
    const auto* bytes = buffer.constData<char>();
    const int step = format.bytesPerSample();
    const qint64 count = qint64(buffer.frameCount()) * m_channels;
    m_samples.reserve(m_samples.size() + size_t(count));
    for (qint64 i = 0; i < count; ++i)
        m_samples.push_back(format.normalizedSampleValue(bytes + i * step));
}

void StretchingPlayback::decoding_finished() {
    if (m_channels == 0 || m_samples.empty()) {
        fail(QString());
        return;
    }
    m_decoded = true;
    m_duration = frames() * 1000 / m_sample_rate;
    Q_EMIT duration_changed(m_duration);
    if (m_play_requested)
        play();
}

void StretchingPlayback::fail(const QString& message) {
    m_failed = true;
    close_output();
    m_play_requested = false;
    change_state(QMediaPlayer::StoppedState);
    Q_EMIT error_occurred(QMediaPlayer::ResourceError, message);
}

qint64 StretchingPlayback::frames() const {
    return m_channels == 0 ? 0 : qint64(m_samples.size()) / m_channels;
}

qint64 StretchingPlayback::frame_of(qint64 milliseconds) const {
    return std::clamp<qint64>(milliseconds * m_sample_rate / 1000, 0, frames());
}

void StretchingPlayback::play() {
    if (!m_has_source)
        return;
    m_play_requested = true;
    if (m_failed && !m_decoded) {
        // After a fault the file is read once more.
        m_failed = false;
        m_samples.clear();
        m_channels = 0;
        m_decoder->stop();
        m_decoder->start();
    }
    m_failed = false;
    // Playing begins once the file is read (see decoding_finished()).
    if (!m_decoded)
        return;
    if (m_sink && playback_state() == QMediaPlayer::PausedState) {
        m_sink->resume();
    } else if (!m_sink) {
        m_read = frame_of(m_position);
        if (!open_output())
            return;
    } else {
        return;
    }
    m_feeder->start();
    m_reporter->start();
    feed();
    // "Playing" is told once the sink has its first sound, as the other engines tell it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_play_requested && m_sink)
                change_state(QMediaPlayer::PlayingState);
        },
        Qt::QueuedConnection);
}

void StretchingPlayback::pause() {
    if (!m_has_source)
        return;
    m_play_requested = false;
    m_feeder->stop();
    m_reporter->stop();
    if (!m_sink) {
        return;
    }
    m_position = position();
    if (playback_state() == QMediaPlayer::PlayingState) {
        m_sink->suspend();
        report_position();
        change_state(QMediaPlayer::PausedState);
    } else {
        // Not started yet: nothing has been heard.
        close_output();
    }
}

void StretchingPlayback::stop() {
    if (!m_has_source)
        return;
    m_play_requested = false;
    close_output();
    m_position = 0;
    m_read = 0;
    change_state(QMediaPlayer::StoppedState);
    Q_EMIT position_changed(0);
}

bool StretchingPlayback::open_output() {
    QAudioFormat format;
    format.setSampleRate(m_sample_rate);
    format.setChannelCount(m_channels);
    format.setSampleFormat(QAudioFormat::Float);
    m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    m_sink->setBufferSize(format.bytesForDuration(qint64(BUFFER_MILLISECONDS) * 1000));
    m_device = m_sink->start();
    if (!m_device || m_sink->error() == QAudio::OpenError ||
        m_sink->error() == QAudio::FatalError) {
        fail(QString());
        return false;
    }
    m_stretcher = std::make_unique<soundtouch::SoundTouch>();
    m_stretcher->setSampleRate(uint(m_sample_rate));
    m_stretcher->setChannels(uint(m_channels));
    m_stretcher->setTempo(m_rate);
    m_input_done = false;
    m_flushed = false;
    m_sink_written = 0;
    m_marks.clear();
    return true;
}

void StretchingPlayback::close_output() {
    m_feeder->stop();
    m_reporter->stop();
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_device = nullptr;
    m_stretcher.reset();
    m_marks.clear();
}

std::pair<const float*, qint64> StretchingPlayback::next_input(qint64 most, double& source_end) {
    const bool looping = m_loop && m_read < frame_of(m_loop->end);
    const qint64 until = looping ? frame_of(m_loop->end) : frames();
    const qint64 count = std::min(most, until - m_read);
    if (count <= 0)
        return {nullptr, 0};
    const float* first = m_samples.data() + m_read * m_channels;
    m_read += count;
    source_end = double(m_read);
    if (looping && m_read >= until)
        m_read = frame_of(m_loop->start);
    return {first, count};
}

void StretchingPlayback::feed() {
    if (!m_sink || !m_device)
        return;
    const qint64 frame_bytes = qint64(sizeof(float)) * m_channels;
    qint64 room = m_sink->bytesFree() / frame_bytes;
    // At full speed the file goes to the sink unchanged, seams and all.
    const bool bypass = m_rate == 1.0;
    while (room > 0) {
        qint64 got = 0;
        double source_end = 0;
        if (bypass) {
            const auto [first, count] = next_input(room, source_end);
            if (count == 0)
                break;
            m_chunk.assign(first, first + count * m_channels);
            got = count;
        } else {
            if (m_stretcher->numSamples() == 0) {
                const auto [first, count] = next_input(INPUT_FRAMES, source_end);
                if (count > 0) {
                    m_stretcher->putSamples(first, uint(count));
                    continue;
                }
                if (m_flushed)
                    break;
                // The file's end: what the stretcher still holds comes out.
                m_stretcher->flush();
                m_flushed = true;
                continue;
            }
            m_chunk.resize(size_t(room * m_channels));
            got = m_stretcher->receiveSamples(m_chunk.data(), uint(room));
            m_chunk.resize(size_t(got * m_channels));
            // What is still inside the stretcher has not yet come out.
            const double inside =
                m_stretcher->numUnprocessedSamples() + m_stretcher->numSamples() * m_rate;
            source_end = double(m_read) - inside;
            if (m_loop && source_end < double(frame_of(m_loop->start)))
                source_end += double(frame_of(m_loop->end) - frame_of(m_loop->start));
        }
        for (float& sample : m_chunk)
            sample *= m_volume;
        const qint64 written =
            m_device->write(reinterpret_cast<const char*>(m_chunk.data()), got * frame_bytes);
        const qint64 taken = std::max<qint64>(written, 0) / frame_bytes;
        m_sink_written += taken;
        m_marks.push_back({m_sink_written, source_end, bypass ? 1.0 : m_rate});
        room -= taken;
        if (taken < got)
            break;
    }
    const bool empty = bypass ? m_read >= frames() : m_flushed && m_stretcher->numSamples() == 0;
    m_input_done = empty && !(m_loop && m_read < frame_of(m_loop->end));
    // The sink counts in whole microseconds, so the last frame may stay a fraction short.
    if (m_input_done && heard_sink_frame() >= m_sink_written - m_sample_rate / 1000) {
        // Everything has been heard: the end, as a stop.
        stop();
    }
}

qint64 StretchingPlayback::heard_sink_frame() const {
    if (!m_sink)
        return 0;
    return m_sink->processedUSecs() * m_sample_rate / 1000000;
}

qint64 StretchingPlayback::position() const {
    if (!m_sink || playback_state() == QMediaPlayer::PausedState || m_marks.empty())
        return m_position;
    const qint64 heard = heard_sink_frame();
    auto mark = std::find_if(m_marks.cbegin(), m_marks.cend(),
                             [heard](const Mark& m) { return m.sink_end >= heard; });
    if (mark == m_marks.cend())
        mark = std::prev(m_marks.cend());
    const double frame = mark->source_end - double(mark->sink_end - heard) * mark->rate;
    return std::max<qint64>(qint64(std::llround(frame * 1000 / m_sample_rate)), 0);
}

void StretchingPlayback::set_position(qint64 milliseconds) {
    if (m_has_source)
        seek_to(std::max<qint64>(milliseconds, 0));
}

void StretchingPlayback::set_rate(double rate) {
    if (rate == m_rate)
        return;
    const qint64 now = position();
    m_rate = rate;
    if (m_has_source)
        seek_to(now);
}

void StretchingPlayback::set_loop(const std::optional<Loop>& loop) {
    m_loop = loop;
    if (!m_has_source || !m_loop)
        return;
    const qint64 now = position();
    if (now >= m_loop->end) {
        seek_to(m_loop->start);
    } else if (m_sink && m_read > frame_of(m_loop->end)) {
        // What was read ahead lies behind the new end.
        seek_to(now);
    }
}

// Jumps there at once: what the sink and the stretcher hold is dropped.
void StretchingPlayback::seek_to(qint64 milliseconds) {
    if (m_duration > 0)
        milliseconds = std::min(milliseconds, m_duration);
    m_position = milliseconds;
    forget_reported_position();
    if (m_sink && playback_state() != QMediaPlayer::PausedState) {
        close_output();
        m_read = frame_of(milliseconds);
        if (open_output()) {
            m_feeder->start();
            m_reporter->start();
            feed();
        }
    } else if (m_sink) {
        // Paused: it goes on from the new place.
        close_output();
        m_read = frame_of(milliseconds);
        if (open_output())
            m_sink->suspend();
    }
    Q_EMIT position_changed(milliseconds);
}

} // namespace taktstube::media_player
