// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/click_output.h"

#include <memory>

class QAudioSink;
class QIODevice;

namespace taktstube {

// The clicks through one QAudioSink in push mode on the default output, for systems without the
// sound server's client library or its server. The heard frame is the sink's processed time,
// which Qt already takes less the latency the device reports; on PulseAudio it averages that
// latency over its last ten reports and never steps back, so lamps on this clock light up to
// about 15 ms off their clicks, where the server's own stream keeps them within a millisecond or
// two. Must be opened, used and closed on one thread with an event loop.
class QtClickOutput final : public ClickOutput {
public:
    // Empty when there is no output device or it refuses the format.
    static std::unique_ptr<QtClickOutput> open(int sample_rate, int buffer_milliseconds);
    ~QtClickOutput() override;
    QtClickOutput(const QtClickOutput&) = delete;
    QtClickOutput& operator=(const QtClickOutput&) = delete;

    qint64 writable_frames() override;
    qint64 write(const qint16* samples, qint64 frames) override;
    std::optional<qint64> heard_frame() const override;
    bool failed() const override;

private:
    explicit QtClickOutput(int sample_rate);

    const int m_sample_rate;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    qint64 m_written = 0;
};

} // namespace taktstube
