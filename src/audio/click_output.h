// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <optional>

namespace taktstube {

// Where the metronome's mixing thread sends its 16-bit mono samples: the sound server's own
// stream where the program is built with it and a server answers, else Qt's audio output. All
// calls come from the mixing thread.
class ClickOutput {
public:
    virtual ~ClickOutput() = default;

    // Frames the output takes now without waiting.
    virtual qint64 writable_frames() = 0;
    // Hands the samples over; returns how many frames were taken.
    virtual qint64 write(const qint16* samples, qint64 frames) = 0;
    // Asks where the output is, for outputs that learn it only by asking; the answer may arrive
    // a moment later.
    virtual void ask_time() {}
    // The frame now reaching the speaker, counted from the first frame written; empty until the
    // output knows.
    virtual std::optional<qint64> heard_frame() const = 0;
    // The device went away or dropped the stream.
    virtual bool failed() const = 0;
};

} // namespace taktstube
