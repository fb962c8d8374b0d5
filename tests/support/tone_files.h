// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace taktstube::testing {

// A piece of a test signal: a sine of the frequency (0 for silence) for the milliseconds.
struct Tone {
    double frequency;
    int milliseconds;
};

// Writes a mono 16-bit WAV file of the tones one after the other, at half full scale and
// `rate` frames a second. Returns why it could not.
[[nodiscard]] std::optional<QString> write_tones(const QString& path, const QList<Tone>& tones,
                                                 int rate = 44100);

// Encodes a file with a GStreamer pipeline description whose "{in}" and "{out}" are filled in
// with the paths; the machine has no command-line encoders, but the player's own plugins encode.
// Returns why it could not.
[[nodiscard]] std::optional<QString> encode(const QString& description, const QString& in,
                                            const QString& out);

// Descriptions for encode(): an MP3 with a length header, and an MP4 with AAC sound and a small
// test picture of `pictures` frames at 25 a second.
QString mp3_encoder();
QString mp4_encoder(int pictures = 60);

} // namespace taktstube::testing
