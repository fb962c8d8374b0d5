// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

namespace taktstube {

// Where the metronome's clicks go: the sound server's own stream where the program is built with
// it and a server answers, else Qt's audio output. The output says itself when it wants audio and
// asks its source for exactly that much, so nothing wakes but the output's own thread, and only
// when the device has room: a running metronome costs next to nothing.
class ClickOutput {
public:
    // Fills `frames` 16-bit mono samples, which the output plays next. `heard` is the frame now
    // reaching the speaker, counted from the first frame asked for; empty until the output knows.
    // With no frames it brings news of the clock alone, as soon as the output has it. Called from
    // the output's own thread, one call at a time, never after the output is gone.
    using Source = std::function<void(qint16* samples, qint64 frames, std::optional<qint64> heard)>;

    virtual ~ClickOutput() = default;

    // Whether the output asks where it is at every fill, for a caller that compares its clock with
    // another one, or only now and then, which is enough for the lamps. Any thread may call it.
    virtual void keep_time_close(bool close) { Q_UNUSED(close); }
};

} // namespace taktstube
