// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/click_output.h"

#include <functional>
#include <memory>

class QAudioSink;

namespace taktstube {

namespace click_output {
class SourceDevice;
}

// The clicks through one QAudioSink on the default output, for systems without the sound server's
// client library or its server. The sink pulls the audio itself as it makes room, so nothing else
// wakes. The heard frame is the sink's processed time, which Qt already takes less the latency the
// device reports; on PulseAudio it averages that latency over its last ten reports and never steps
// back, so lamps on this clock light about 10 ms off their clicks, where the server's own
// stream keeps them within a millisecond or two. Must be opened and closed on one thread with an
// event loop, where the sink then asks for its audio.
class QtClickOutput final : public ClickOutput {
public:
    // Empty when there is no output device or it refuses the format. `on_failure` is called once
    // when the device goes away later.
    static std::unique_ptr<QtClickOutput> open(int sample_rate, int buffer_milliseconds,
                                               Source source, std::function<void()> on_failure);
    ~QtClickOutput() override;
    QtClickOutput(const QtClickOutput&) = delete;
    QtClickOutput& operator=(const QtClickOutput&) = delete;

private:
    QtClickOutput() = default;

    std::unique_ptr<click_output::SourceDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace taktstube
