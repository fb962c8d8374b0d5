// SPDX-License-Identifier: GPL-3.0-or-later
#include "tone_files.h"

#include <QByteArray>
#include <QDataStream>
#include <QSaveFile>
#include <cmath>
#include <numbers>
#ifndef TAKTSTUBE_TESTS_WITHOUT_ENCODER
#include <gst/gst.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace taktstube::testing {

std::optional<QString> write_tones(const QString& path, const QList<Tone>& tones, int rate) {
    QByteArray samples;
    QDataStream out(&samples, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Runs on through all tones, so the wave does not jump where the frequency changes. Silence
    // adds nothing to it, and the next tone resumes where the last one stopped.
    double phase = 0.0;
    for (const Tone& tone : tones) {
        // Computed in 64 bits so that long tones do not overflow; 500 ms at 44100 give 22050
        // samples, and a fraction is dropped.
        const qint64 count = qint64(rate) * tone.milliseconds / 1000;
        for (qint64 i = 0; i < count; ++i) {
            out << static_cast<qint16>(tone.frequency > 0 ? std::lround(16384 * std::sin(phase))
                                                          : 0);
            phase += 2 * std::numbers::pi * tone.frequency / rate;
        }
    }
    QByteArray header;
    QDataStream head(&header, QIODevice::WriteOnly);
    head.setByteOrder(QDataStream::LittleEndian);
    head.writeRawData("RIFF", 4);
    // The size leaves out the first 8 bytes of the file: 44 bytes of header less 8 makes 36, plus
    // the samples.
    head << quint32(36 + samples.size());
    head.writeRawData("WAVEfmt ", 8);
    head << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
         << quint16(2) << quint16(16);
    head.writeRawData("data", 4);
    head << quint32(samples.size());
    QSaveFile file(path);
    // QSaveFile puts the file in place only on commit, so a failure leaves any earlier file at
    // this path untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(header + samples) < 0 || !file.commit()) {
        return u"cannot write %1: %2"_s.arg(path, file.errorString());
    }
    return std::nullopt;
}

std::optional<QString> encode(const QString& description, const QString& in, const QString& out) {
#ifdef TAKTSTUBE_TESTS_WITHOUT_ENCODER
    Q_UNUSED(in)
    Q_UNUSED(out)
    return u"no GStreamer to encode %1 with"_s.arg(description);
#else
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
    // The paths go in unquoted, and the parser splits at spaces, so they must not contain any.
    const QString text = QString(description).replace(u"{in}"_s, in).replace(u"{out}"_s, out);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(text.toUtf8().constData(), &error);
    if (error != nullptr) {
        // Copied before the error is cleared, which frees its message.
        const QString why = QString::fromUtf8(error->message);
        g_clear_error(&error);
        // The parser can report an error and still return a pipeline, which then has to be
        // released too.
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
        return u"%1: %2"_s.arg(text, why);
    }
    if (pipeline == nullptr) {
        return u"%1: no pipeline"_s.arg(text);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for the end of the stream, by which time the muxer has written its closing data. An
    // error message and 60 seconds without either, which gives null, both count as not finished.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool finished = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // A pipeline has to be back in the null state before its last reference goes; this also closes
    // its files.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!finished) {
        return u"%1 did not finish"_s.arg(text);
    }
    return std::nullopt;
#endif
}

// xingmux writes the length header, without which a player can only estimate the duration.
QString mp3_encoder() {
    return u"filesrc location={in} ! wavparse ! audioconvert ! lamemp3enc ! xingmux "
           "! filesink location={out}"_s;
}

// The element named mux joins both branches, sound and picture, through "mux.". The default of 60
// pictures at 25 a second lasts 2.4 seconds.
QString mp4_encoder(int pictures) {
    return u"avmux_mp4 name=mux ! filesink location={out} "
           "filesrc location={in} ! wavparse ! audioconvert ! avenc_aac ! aacparse ! mux. "
           "videotestsrc num-buffers=%1 ! video/x-raw,width=160,height=120,framerate=25/1 "
           "! videoconvert ! avenc_mpeg4 ! mux."_s.arg(pictures);
}

} // namespace taktstube::testing
