// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/metronome.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace taktstube {

namespace metronome_stream {
struct Shared;
class ClickStream;
} // namespace metronome_stream

// Sounds the clicks through one continuously running audio stream: while it runs, silence is
// written with every click mixed in at the exact sample of its beat, whenever the output asks for
// more and on a thread other than the window's, so that a busy window never makes the stream run
// dry. Each sound file is read once. The stream is the sound server's own where the program is
// built with its client library and a server answers, else Qt's audio output.
class MetronomeSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    // The rate of the click files and of the stream.
    static constexpr int SAMPLE_RATE = 44100;
    // Audio written ahead of the speaker; shorter than the shortest beat interval (125 ms), so a
    // change by hand always reaches the next beat.
    static constexpr int BUFFER_MILLISECONDS = 100;
    // Qt's output gives a third of its buffer to the server's sink and tops the rest up only in
    // 20 ms steps, so at 100 ms a tick held back by a busy machine let it run dry now and then.
    static constexpr int QT_BUFFER_MILLISECONDS = 120;

    // The outputs a stream may go to.
    enum class Output {
        // The sound server's stream where built and a server answers, else Qt's.
        Automatic,
        SoundServer,
        Qt,
    };
    // Which output the streams started from now on use; Automatic unless a test or a benchmark
    // wants one of them.
    static void set_output(Output output);
    // Whether the program was built with the sound server's client library.
    static bool can_use_sound_server();

    explicit MetronomeSoundPlayer(QObject* parent = nullptr);
    ~MetronomeSoundPlayer() override;

    void set_sound(const QString& name) override;
    // One click as early as the running stream allows; without a running stream nothing sounds.
    void play(bool accented = false) override;

    QString current_sound() const { return m_current_sound; }

    // Opens the stream on the default audio output and sounds the beats of `beats` (placed on
    // this stream's sample frames, counted from 0 at the start). False when no audio device could
    // be opened; nothing runs then.
    bool start(const metronome::BeatSequence& beats);
    void stop();
    bool is_running() const { return m_running; }
    // The output of the running stream; Automatic while none runs.
    Output output() const { return m_output; }
    // Changes the beats still to come; `heard` is the frame now reaching the speaker.
    void
    change_beats(const std::function<void(metronome::BeatSequence& beats, qint64 heard)>& change);
    // The frame of the stream now reaching the speaker, by the output's clock; empty until the
    // output has said where it is.
    std::optional<qint64> heard_frame() const;
    // While true, the output is asked where it is every time it takes audio, rather than twice a
    // second: for a recording that compares its clock with the clicks'. Holds for later runs too.
    void keep_time_close(bool close);

    // The samples of a sound file as floats, mixed down to one channel; empty when the file cannot
    // be read or is not at SAMPLE_RATE.
    static std::vector<float> read_sound_file(const QString& path);

Q_SIGNALS:
    // A beat went into the stream; it is heard once `heard_frame` reaches its frame.
    void beat_rendered(const taktstube::metronome::Beat& beat);
    // The stream broke off while running (the device went away).
    void failed();

private:
    std::shared_ptr<const std::vector<float>> samples_of(const QString& name);

    std::shared_ptr<metronome_stream::Shared> m_shared;
    QThread* m_thread = nullptr;
    metronome_stream::ClickStream* m_stream = nullptr;
    QHash<QString, std::shared_ptr<const std::vector<float>>> m_sounds;
    QString m_current_sound;
    bool m_running = false;
    Output m_output = Output::Automatic;
    // Until the stream's thread exists.
    bool m_keep_time_close = false;
    // Counts the runs, so that news of an earlier run is recognised; read by the stream's thread.
    std::atomic<int> m_run = 0;
};

} // namespace taktstube
