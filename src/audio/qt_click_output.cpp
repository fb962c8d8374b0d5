// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/qt_click_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace taktstube {

QtClickOutput::QtClickOutput(int sample_rate)
    : m_sample_rate(sample_rate) {}

QtClickOutput::~QtClickOutput() {
    if (m_sink)
        m_sink->stop();
}

std::unique_ptr<QtClickOutput> QtClickOutput::open(int sample_rate, int buffer_milliseconds) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(sample_rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    std::unique_ptr<QtClickOutput> output(new QtClickOutput(sample_rate));
    output->m_sink = std::make_unique<QAudioSink>(device, format);
    output->m_sink->setBufferSize(format.bytesForDuration(qint64(buffer_milliseconds) * 1000));
    output->m_device = output->m_sink->start();
    if (!output->m_device || output->failed())
        return nullptr;
    return output;
}

qint64 QtClickOutput::writable_frames() {
    return m_sink->bytesFree() / qint64(sizeof(qint16));
}

qint64 QtClickOutput::write(const qint16* samples, qint64 frames) {
    const qint64 bytes =
        m_device->write(reinterpret_cast<const char*>(samples), frames * qint64(sizeof(qint16)));
    const qint64 taken = std::max<qint64>(bytes, 0) / qint64(sizeof(qint16));
    m_written += taken;
    return taken;
}

std::optional<qint64> QtClickOutput::heard_frame() const {
    const qint64 processed = m_sink->processedUSecs();
    // Nothing has reached the speaker yet: a lamp now would light before its click.
    if (processed <= 0)
        return std::nullopt;
    return std::min(processed * m_sample_rate / 1000000, m_written);
}

bool QtClickOutput::failed() const {
    return m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError;
}

} // namespace taktstube
