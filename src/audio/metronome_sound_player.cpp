// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/metronome_sound_player.h"

#include "audio/qt_click_output.h"
#if TAKTSTUBE_HAVE_PULSE
#include "audio/pulse_stream.h"
#endif

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <sndfile.h>

namespace taktstube {

namespace metronome_stream {

using Samples = std::vector<float>;
using SteadyClock = std::chrono::steady_clock;

// What the card's thread and the stream's thread both touch, always under `lock`.
struct Shared {
    QMutex lock;
    // Null when the file could not be read; beats then still run but add no voice.
    std::shared_ptr<const Samples> sound;
    std::optional<metronome::BeatSequence> beats;
    // Clicks asked for outside the beats, with their accent flags.
    QList<bool> loose_clicks;
    // Frames handed to the output since the current start; also the position at which the next
    // fill begins.
    qint64 written = 0;
    // Empty until the server first says where it is.
    std::optional<qint64> heard;
    // When `heard` arrived, so that heard_frame() can carry the position forward; means nothing
    // while `heard` is empty.
    SteadyClock::time_point heard_at;
};

// One choice for the whole program, read when an output is opened, so a change takes effect at the
// next start and leaves a running output alone.
std::atomic<MetronomeSoundPlayer::Output> chosen_output = MetronomeSoundPlayer::Output::Automatic;

float volume(bool accented) {
    return static_cast<float>(accented ? metronome::ACCENT_VOLUME : metronome::BEAT_VOLUME);
}

// Mixes the clicks into what the output asks for, on the output's own thread, and keeps its
// clock. Opened and closed on the stream's thread, where Qt's output lives.
class ClickStream : public QObject {
public:
    using BeatHandler = std::function<void(const metronome::Beat&)>;

    ClickStream(std::shared_ptr<Shared> shared, BeatHandler on_beat,
                std::function<void()> on_failure)
        : m_shared(std::move(shared))
        , m_on_beat(std::move(on_beat))
        , m_on_failure(std::move(on_failure)) {}

    // The output it opened; Automatic when none could be.
    MetronomeSoundPlayer::Output open() {
        using Output = MetronomeSoundPlayer::Output;
        // Read once, so that both attempts below go by the same choice even if another thread
        // changes it meanwhile.
        const Output wanted = chosen_output;
        Output opened = Output::Automatic;
        const auto source = [this](qint16* samples, qint64 frames, std::optional<qint64> heard) {
            fill(samples, frames, heard);
        };
#if TAKTSTUBE_HAVE_PULSE
        if (wanted != Output::Qt) {
            m_output =
                PulseStream::open(MetronomeSoundPlayer::SAMPLE_RATE,
                                  MetronomeSoundPlayer::BUFFER_MILLISECONDS, source, m_on_failure);
            opened = Output::SoundServer;
        }
#endif
        // Qt's output is the fallback for Automatic and the only candidate for Qt. A caller who
        // insisted on the sound server gets no substitute: without one, open() reports Automatic
        // and the start fails.
        if (!m_output && wanted != Output::SoundServer) {
            m_output = QtClickOutput::open(MetronomeSoundPlayer::SAMPLE_RATE,
                                           MetronomeSoundPlayer::QT_BUFFER_MILLISECONDS, source,
                                           m_on_failure);
            opened = Output::Qt;
        }
        if (!m_output)
            return Output::Automatic;
        m_output->keep_time_close(m_keep_time_close);
        return opened;
    }

    // After this the output calls no more.
    void close() {
        // The output goes first, as its calls use the voices without a lock; only once it is gone
        // may another thread clear them.
        m_output.reset();
        m_voices.clear();
    }

    // Called on the card's thread, which alone opens and closes the output, so it cannot vanish
    // meanwhile.
    void keep_time_close(bool close) {
        m_keep_time_close = close;
        if (m_output)
            m_output->keep_time_close(close);
    }

private:
    // One sounding click. It shares ownership of its samples, so a click already begun rings out
    // with its old sound after set_sound() has put another in place.
    struct Voice {
        std::shared_ptr<const Samples> samples;
        qint64 start = 0;
        float gain = 0;
    };

    // Runs in two parts: under the lock it takes the clock news, the beats due and the loose
    // clicks; after it, it mixes. The card's thread is therefore never kept waiting by the mixing.
    void fill(qint16* samples, qint64 frames, std::optional<qint64> heard) {
        QList<metronome::Beat> beats;
        qint64 from = 0;
        {
            const QMutexLocker locker(&m_shared->lock);
            if (heard) {
                m_shared->heard = *heard;
                m_shared->heard_at = SteadyClock::now();
            }
            if (frames == 0)
                return;
            from = m_shared->written;
            const qint64 until = from + frames;
            // Takes each beat that falls before the end of this block: with 1000 frames written
            // and 200 asked for, those before frame 1200. A beat without an index gets no voice
            // but is still reported below.
            while (m_shared->beats && m_shared->beats->next_frame() < until) {
                const metronome::Beat beat = m_shared->beats->take();
                beats.append(beat);
                // A beat placed before what is already written can only come late, never early.
                if (beat.index && m_shared->sound)
                    m_voices.push_back(
                        {m_shared->sound, std::max(beat.frame, from), volume(beat.accented)});
            }
            // Loose clicks have no frame of their own, so they begin with this block. Without a
            // sound they are dropped rather than saved up.
            for (const bool accented : std::as_const(m_shared->loose_clicks)) {
                if (m_shared->sound)
                    m_voices.push_back({m_shared->sound, from, volume(accented)});
            }
            m_shared->loose_clicks.clear();
            m_shared->written = until;
        }

        m_mix.assign(static_cast<size_t>(frames), 0.0f);
        for (const Voice& voice : m_voices) {
            // Adds the part of the voice that overlaps this block. A click of 500 samples starting
            // at 1000 gives its samples 200 to 399 to the block from 1200 to 1400; the rest
            // follows in later blocks.
            const qint64 begin = std::max(voice.start, from);
            const qint64 end = std::min(voice.start + qint64(voice.samples->size()), from + frames);
            for (qint64 frame = begin; frame < end; ++frame)
                m_mix[size_t(frame - from)] +=
                    voice.gain * (*voice.samples)[size_t(frame - voice.start)];
        }
        // A voice stays until its last sample has been mixed: the click ending at 1500 survives
        // the block up to 1400 and goes after the one that reaches 1500.
        std::erase_if(m_voices, [&](const Voice& voice) {
            return voice.start + qint64(voice.samples->size()) <= from + frames;
        });
        // Overlapping clicks can add up beyond full scale. Clamping first turns a sum of 1.4 into
        // 32767, where the bare conversion would not fit 16 bits.
        std::transform(m_mix.cbegin(), m_mix.cend(), samples, [](float sample) {
            return static_cast<qint16>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
        });
        for (const metronome::Beat& beat : std::as_const(beats))
            m_on_beat(beat);
    }

    std::shared_ptr<Shared> m_shared;
    BeatHandler m_on_beat;
    std::function<void()> m_on_failure;
    std::unique_ptr<ClickOutput> m_output;
    bool m_keep_time_close = false;
    // Touched only by the output's calls, one at a time.
    std::vector<Voice> m_voices;
    std::vector<float> m_mix;
};

// libsndfile reads the file from memory, so embedded sounds need no copy on disk.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t position = 0;
};

sf_count_t memory_length(void* data) {
    return static_cast<MemoryFile*>(data)->bytes.size();
}

// The target is held between 0 and the file's size, so memory_read() never computes a negative
// remainder. Any other `whence` counts from the start.
sf_count_t memory_seek(sf_count_t offset, int whence, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    const sf_count_t base = whence == SEEK_CUR   ? file->position
                            : whence == SEEK_END ? file->bytes.size()
                                                 : 0;
    file->position = std::clamp<sf_count_t>(base + offset, 0, file->bytes.size());
    return file->position;
}

// Gives fewer bytes than asked for near the end and 0 at the end, which is how libsndfile notices
// the end of the file.
sf_count_t memory_read(void* target, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    const sf_count_t available = std::min<sf_count_t>(count, file->bytes.size() - file->position);
    std::memcpy(target, file->bytes.constData() + file->position, size_t(available));
    file->position += available;
    return available;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* data) {
    return static_cast<MemoryFile*>(data)->position;
}

} // namespace metronome_stream

using namespace metronome_stream;

void MetronomeSoundPlayer::set_output(Output output) {
    chosen_output = output;
}

bool MetronomeSoundPlayer::can_use_sound_server() {
    return TAKTSTUBE_HAVE_PULSE;
}

MetronomeSoundPlayer::MetronomeSoundPlayer(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>()) {
    set_sound(metronome::METRONOME_SOUND_NAMES.first());
}

// The order matters: stop() closes the output on the stream's thread, which must still be running
// for that. Only when the thread has ended can the stream be deleted from here.
MetronomeSoundPlayer::~MetronomeSoundPlayer() {
    stop();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_stream;
    }
}

// Gives the file as mono samples, or nothing when it cannot be opened or decoded. There is no
// resampling: a file at a rate other than SAMPLE_RATE also gives nothing, and its clicks are
// silent.
std::vector<float> MetronomeSoundPlayer::read_sound_file(const QString& path) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    MemoryFile file{source.readAll()};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
        return {};
    std::vector<float> interleaved(size_t(info.frames) * size_t(std::max(info.channels, 1)));
    const sf_count_t frames = sf_readf_float(sound, interleaved.data(), info.frames);
    sf_close(sound);
    if (info.samplerate != SAMPLE_RATE || info.channels < 1)
        return {};
    // Sized by the frames really decoded, which may be fewer than the header promised.
    std::vector<float> mono(size_t(std::max<sf_count_t>(frames, 0)));
    for (size_t frame = 0; frame < mono.size(); ++frame) {
        float sum = 0;
        for (int channel = 0; channel < info.channels; ++channel)
            sum += interleaved[frame * size_t(info.channels) + size_t(channel)];
        // The channels are averaged, not summed, so the level stays in range: 0.8 left and 0.4
        // right become 0.6.
        mono[frame] = sum / float(info.channels);
    }
    return mono;
}

// Reads each sound once. A failure is remembered as null as well, so a broken file is not tried
// again at every choice.
std::shared_ptr<const std::vector<float>> MetronomeSoundPlayer::samples_of(const QString& name) {
    auto found = m_sounds.constFind(name);
    if (found == m_sounds.constEnd()) {
        auto samples = read_sound_file(metronome::sound_path(name));
        // An unreadable file gives silent clicks; the beats and lamps go on.
        found = m_sounds.insert(
            name, samples.empty() ? nullptr : std::make_shared<const Samples>(std::move(samples)));
    }
    return *found;
}

void MetronomeSoundPlayer::set_sound(const QString& name) {
    // Resolved first: an unknown name fails before anything changes.
    metronome::sound_path(name);
    auto samples = samples_of(name);
    m_current_sound = name;
    // Locked only for the swap; reading the file before it keeps the disk from holding up a fill.
    const QMutexLocker locker(&m_shared->lock);
    m_shared->sound = std::move(samples);
}

void MetronomeSoundPlayer::play(bool accented) {
    if (!m_running)
        return;
    const QMutexLocker locker(&m_shared->lock);
    m_shared->loose_clicks.append(accented);
}

// Ends any earlier run, puts the shared state back to frame 0 while no output is open, then opens
// one. The thread and the stream are made at the first start and kept for later ones. False when
// no output could be opened.
bool MetronomeSoundPlayer::start(const metronome::BeatSequence& beats) {
    stop();
    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("Metronom"));
        m_stream = new ClickStream(
            m_shared,
            [this](const metronome::Beat& beat) {
                const int run = m_run;
                QMetaObject::invokeMethod(
                    this,
                    [this, beat, run] {
                        // A beat of an earlier run that was still on its way counts no more.
                        if (m_running && run == m_run)
                            Q_EMIT beat_rendered(beat);
                    },
                    Qt::QueuedConnection);
            },
            [this] {
                const int run = m_run;
                // Queued because stop() destroys the output, which must not happen inside the
                // output's own call.
                QMetaObject::invokeMethod(
                    this,
                    [this, run] {
                        if (!m_running || run != m_run)
                            return;
                        stop();
                        Q_EMIT failed();
                    },
                    Qt::QueuedConnection);
            });
        m_stream->keep_time_close(m_keep_time_close);
        m_stream->moveToThread(m_thread);
        m_thread->start();
    }
    {
        const QMutexLocker locker(&m_shared->lock);
        m_shared->beats = beats;
        m_shared->loose_clicks.clear();
        m_shared->written = 0;
        m_shared->heard.reset();
    }
    // Raised before opening, since the output may ask for audio at once and its beats must carry
    // the new number. They are delivered only when this thread returns to its event loop, by which
    // time m_running is set.
    ++m_run;
    Output opened = Output::Automatic;
    // Blocks until the stream's thread has opened the output, which is why the lambda may write to
    // the local `opened`.
    QMetaObject::invokeMethod(
        m_stream, [&] { opened = m_stream->open(); }, Qt::BlockingQueuedConnection);
    m_output = opened;
    m_running = opened != Output::Automatic;
    return m_running;
}

void MetronomeSoundPlayer::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_output = Output::Automatic;
    ++m_run;
    QMetaObject::invokeMethod(
        m_stream, [this] { m_stream->close(); }, Qt::BlockingQueuedConnection);
    // Taken only after the output is closed. Held during the blocking call, it could deadlock: a
    // fill would wait for the lock while closing waits for the fill.
    const QMutexLocker locker(&m_shared->lock);
    m_shared->beats.reset();
}

void MetronomeSoundPlayer::change_beats(
    const std::function<void(metronome::BeatSequence&, qint64)>& change) {
    // Asked before locking, because heard_frame() takes the same lock, which is not recursive. For
    // that reason `change` must not call back into methods that lock either. An unknown or
    // negative position counts as 0.
    const qint64 heard = std::max<qint64>(heard_frame().value_or(0), 0);
    const QMutexLocker locker(&m_shared->lock);
    if (m_shared->beats)
        change(*m_shared->beats, heard);
}

// Before the first start there is no stream, so the wish is kept here and start() passes it on
// when it makes one.
void MetronomeSoundPlayer::keep_time_close(bool close) {
    if (m_stream)
        m_stream->keep_time_close(close);
    else
        m_keep_time_close = close;
}

std::optional<qint64> MetronomeSoundPlayer::heard_frame() const {
    const QMutexLocker locker(&m_shared->lock);
    if (!m_running || !m_shared->heard)
        return std::nullopt;
    // The output's clock is read each time it takes audio; in between it runs on in real time,
    // but never beyond what was written.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() -
                                                                             m_shared->heard_at)
                           .count();
    // For example, at 48000 frames a second, 10 ms after frame 9600 was reported gives 10080; with
    // only 10000 written it stays at 10000.
    return std::min(*m_shared->heard + since * SAMPLE_RATE / 1000000, m_shared->written);
}

} // namespace taktstube
