// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/recording_session.h"

#include "audio/metronome_sound_player.h"
#include "audio/pulse_recorder.h"
#include "core/file_error.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::recording {

namespace {

constexpr int RATE = MetronomeSoundPlayer::SAMPLE_RATE;
// Readings of the two clocks before the recording may begin; the server's word runs up to a
// piece ahead, so a single reading is no measure.
constexpr size_t READINGS_TO_BEGIN = 10;
// The record stream's first moments may hold the sound of its own opening.
constexpr qint64 OPENING_FRAMES = RATE / 50;
// What is kept while waiting for the first bar line.
constexpr size_t MOST_WAITING = size_t(RATE) * 10;

const QString STREAM_LOST = u"Die Aufnahme ist abgebrochen, weil das Mikrofon nicht mehr "
                            u"erreichbar ist. Was bis dahin aufgenommen war, wird beim nächsten "
                            u"Start angeboten."_s;

} // namespace

std::unique_ptr<RecordingSession> RecordingSession::open(MetronomeSoundPlayer& clicks,
                                                         SessionSetup setup) {
    std::unique_ptr<PulseRecorder> recorder = PulseRecorder::open(RATE);
    if (!recorder)
        return nullptr;
    return std::unique_ptr<RecordingSession>(
        new RecordingSession(clicks, std::move(recorder), std::move(setup)));
}

RecordingSession::RecordingSession(MetronomeSoundPlayer& clicks,
                                   std::unique_ptr<PulseRecorder> recorder, SessionSetup setup)
    : m_clicks(clicks)
    , m_recorder(std::move(recorder))
    , m_setup(std::move(setup)) {
    connect(&m_clicks, &MetronomeSoundPlayer::beat_rendered, this, &RecordingSession::take_beat);
    connect(&m_timer, &QTimer::timeout, this, &RecordingSession::tick);
    m_timer.start(TICK_MILLISECONDS);
    m_recorder->ask_time();
    // Every reading of the clicks' clock fresh, until the clocks are compared.
    m_clicks.keep_time_close(true);
}

RecordingSession::~RecordingSession() {
    m_clicks.keep_time_close(false);
}

qint64 RecordingSession::recorded_frames() const {
    return m_writer ? m_writer->frames() : 0;
}

void RecordingSession::take_beat(const metronome::Beat& beat) {
    // Without a rhythm the beats stay silent: nothing to play against.
    if (!beat.index)
        return;
    if (m_writer)
        add_beat(beat);
    else
        m_beats.push_back(beat);
}

std::optional<double> RecordingSession::clock_offset() const {
    if (m_offsets.size() < READINGS_TO_BEGIN)
        return std::nullopt;
    // The server's word on the source runs up to one piece ahead: the low readings are true.
    std::vector<double> sorted = m_offsets;
    const auto tenth = sorted.begin() + std::ptrdiff_t(sorted.size() / 10);
    std::nth_element(sorted.begin(), tenth, sorted.end());
    return *tenth;
}

void RecordingSession::tick() {
    if (m_recorder->failed()) {
        fail(STREAM_LOST);
        return;
    }
    if (m_writer) {
        write_arrived();
        return;
    }
    m_recorder->ask_time();
    const std::optional<qint64> heard = m_clicks.heard_frame();
    const std::optional<qint64> captured = m_recorder->captured_frame();
    if (heard && captured && *heard > 0)
        m_offsets.push_back(double(*captured - *heard));
    const std::vector<qint16> arrived = m_recorder->take();
    m_waiting.insert(m_waiting.end(), arrived.begin(), arrived.end());
    if (m_waiting.size() > MOST_WAITING) {
        const size_t dropped = m_waiting.size() - MOST_WAITING;
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + std::ptrdiff_t(dropped));
        m_waiting_from += qint64(dropped);
    }
    if (const std::optional<double> offset = clock_offset())
        try_to_begin(*offset);
}

void RecordingSession::try_to_begin(double offset) {
    // The lead-in is the beat before the bar line, which the trainer may have played slower.
    const auto lead_of = [this](const metronome::Beat& beat) {
        const auto at = std::find_if(m_beats.begin(), m_beats.end(),
                                     [&](const metronome::Beat& other) { return &other == &beat; });
        if (at != m_beats.begin())
            return beat.frame - std::prev(at)->frame;
        return qint64(metronome::interval_milliseconds(beat.bpm, m_setup.rhythm.beat_ratio)) *
               RATE / 1000;
    };
    // The first bar line whose beat of lead-in is still in what the record stream holds.
    const qint64 earliest = std::max(OPENING_FRAMES, m_waiting_from);
    const auto bar_line =
        std::find_if(m_beats.begin(), m_beats.end(), [&](const metronome::Beat& beat) {
            if (beat.index != 0 ||
                (m_setup.count_in_until && beat.frame <= *m_setup.count_in_until))
                return false;
            return std::llround(double(beat.frame) + offset) - lead_of(beat) >= earliest;
        });
    if (bar_line == m_beats.end())
        return;
    m_first_click_frame = bar_line->frame - lead_of(*bar_line);
    m_first_frame = std::llround(double(m_first_click_frame) + offset);
    m_bpm = bar_line->bpm;
    try {
        m_writer = std::make_unique<RecordingWriter>(m_setup.folder,
                                                     RecordingInfo{.song_id = m_setup.song_id,
                                                                   .started = LocalDateTime::now(),
                                                                   .sample_rate = RATE,
                                                                   .bpm = m_bpm,
                                                                   .rhythm = m_setup.rhythm_name,
                                                                   .tempo_changes = {},
                                                                   .beats = {}});
    } catch (const FileError& error) {
        fail(error.message());
        return;
    }
    const std::vector<metronome::Beat> beats(bar_line, m_beats.end());
    m_beats.clear();
    for (const metronome::Beat& beat : beats)
        add_beat(beat);
    if (!m_writer)
        return;
    // The clocks are compared; from now on the session only passes the audio on.
    m_offset = clock_offset();
    m_clicks.keep_time_close(false);
    m_recorder->take_longer_pieces();
    m_timer.start(WRITE_MILLISECONDS);
    write_arrived();
}

void RecordingSession::write_arrived() {
    if (m_recorder) {
        const std::vector<qint16> arrived = m_recorder->take();
        m_waiting.insert(m_waiting.end(), arrived.begin(), arrived.end());
    }
    // The samples before the recording's first frame are the wait for it.
    const qint64 skip =
        std::clamp<qint64>(m_first_frame - m_waiting_from, 0, qint64(m_waiting.size()));
    try {
        m_writer->write(std::span(m_waiting).subspan(size_t(skip)));
    } catch (const FileError& error) {
        fail(error.message());
        return;
    }
    m_waiting_from += qint64(m_waiting.size());
    m_waiting.clear();
}

void RecordingSession::add_beat(const metronome::Beat& beat) {
    const qint64 frame = beat.frame - m_first_click_frame;
    if (frame < 0)
        return;
    try {
        if (beat.bpm != m_bpm) {
            m_writer->change_tempo({.frame = frame, .bpm = beat.bpm});
            m_bpm = beat.bpm;
        }
        m_writer->add_beat({.frame = frame, .bar_start = beat.index == 0});
    } catch (const FileError& error) {
        fail(error.message());
    }
}

std::unique_ptr<RecordingWriter> RecordingSession::end() {
    m_timer.stop();
    disconnect(&m_clicks, nullptr, this, nullptr);
    if (!m_writer) {
        m_recorder.reset();
        return nullptr;
    }
    // What was captured after the click now heard was not played against the metronome.
    const std::optional<qint64> heard = m_clicks.heard_frame();
    const std::optional<double> offset = m_offset;
    const std::vector<qint16> arrived = m_recorder->take();
    m_recorder.reset();
    m_waiting.insert(m_waiting.end(), arrived.begin(), arrived.end());
    if (heard && offset) {
        const qint64 last = std::llround(double(*heard) + *offset);
        m_waiting.resize(
            size_t(std::clamp<qint64>(last - m_waiting_from, 0, qint64(m_waiting.size()))));
    }
    write_arrived();
    return std::move(m_writer);
}

void RecordingSession::fail(const QString& message) {
    m_failed = true;
    m_timer.stop();
    disconnect(&m_clicks, nullptr, this, nullptr);
    m_recorder.reset();
    // The hidden files stay for the next start.
    m_writer.reset();
    Q_EMIT failed(message);
}

} // namespace taktstube::recording
