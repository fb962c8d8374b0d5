// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/qt_click_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>

namespace taktstube {

namespace click_output {

// Hands the sink as much audio as it asks for, straight from the source; it never runs dry.
class SourceDevice final : public QIODevice {
public:
    SourceDevice(int sample_rate, ClickOutput::Source source)
        : m_sample_rate(sample_rate)
        , m_source(std::move(source)) {}

    // The device is built before the sink, so it learns of the sink here. This has to happen
    // before the sink starts, because readData asks m_sink for its time without a null check.
    void attach(const QAudioSink* sink) { m_sink = sink; }
    bool isSequential() const override { return true; }
    // Never at its end: on an underrun Qt would otherwise drain the stream as if it were done.
    bool atEnd() const override { return false; }

protected:
    // Serves whole frames only: a request for 4097 bytes yields 2048 frames and returns 4096. The
    // source also gets the frame heard now, which is worked out before these frames are counted as
    // given.
    qint64 readData(char* data, qint64 bytes) override {
        const qint64 frames = bytes / qint64(sizeof(qint16));
        m_source(reinterpret_cast<qint16*>(data), frames, heard_frame());
        m_given += frames;
        return frames * qint64(sizeof(qint16));
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::optional<qint64> heard_frame() const {
        const qint64 processed = m_sink->processedUSecs();
        // Nothing has reached the speaker yet: a lamp now would light before its click.
        if (processed <= 0)
            return std::nullopt;
        // 500000 µs at 48000 Hz is frame 24000. The cap keeps the heard frame from running past
        // what the source has delivered so far.
        return std::min(processed * m_sample_rate / 1000000, m_given);
    }

    const int m_sample_rate;
    const ClickOutput::Source m_source;
    const QAudioSink* m_sink = nullptr;
    qint64 m_given = 0;
};

} // namespace click_output

QtClickOutput::~QtClickOutput() {
    if (m_sink)
        m_sink->stop();
}

std::unique_ptr<QtClickOutput> QtClickOutput::open(int sample_rate, int buffer_milliseconds,
                                                   Source source,
                                                   std::function<void()> on_failure) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(sample_rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<QtClickOutput> output(new QtClickOutput);
    output->m_device = std::make_unique<click_output::SourceDevice>(sample_rate, std::move(source));
    // Unbuffered, so that QIODevice does not read ahead and m_given follows what the sink really
    // took.
    output->m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    output->m_sink = std::make_unique<QAudioSink>(device, format);
    output->m_device->attach(output->m_sink.get());
    // The size has to be set before start() to take effect. bytesForDuration counts in
    // microseconds: 40 ms at 48000 Hz in this format is 3840 bytes.
    output->m_sink->setBufferSize(format.bytesForDuration(qint64(buffer_milliseconds) * 1000));
    // An underrun is no failure here; only an output that would not open or has broken down
    // counts.
    const auto broken = [sink = output->m_sink.get()] {
        return sink->error() == QAudio::OpenError || sink->error() == QAudio::FatalError;
    };
    output->m_sink->start(output->m_device.get());
    // Checked before the signal is connected, so a refused start shows only as an empty result and
    // on_failure stays silent.
    if (broken())
        return nullptr;
    // With the sink as context the connection ends with it, so the captured pointer does not
    // outlive it. `told` lives in the closure and holds the report to one call, even if several
    // state changes follow the failure.
    QObject::connect(output->m_sink.get(), &QAudioSink::stateChanged, output->m_sink.get(),
                     [broken, on_failure = std::move(on_failure), told = false]() mutable {
                         if (!told && broken()) {
                             told = true;
                             on_failure();
                         }
                     });
    return output;
}

} // namespace taktstube
