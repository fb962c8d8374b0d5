// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/loop_slider.h"

#include "look/theme.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::media_player {

// The value is cut to tenths, not rounded: 12399 ms gives 123 tenths and "0:12,3". With hours,
// 3725300 ms gives 37253 tenths, so 5 seconds, 2 minutes and 1 hour, written "1:02:05,3".
QString format_mark(qint64 milliseconds) {
    const qint64 tenths = std::max<qint64>(milliseconds, 0) / 100;
    const qint64 seconds = tenths / 10 % 60;
    const qint64 minutes = tenths / 600 % 60;
    const qint64 hours = tenths / 36000;
    const QString within_minute = u"%1,%2"_s.arg(seconds, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    if (hours == 0) {
        return u"%1:%2"_s.arg(minutes).arg(within_minute);
    }
    return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(within_minute);
}

LoopSlider::LoopSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {}

// Changes the drawing alone: the slider's value and range stay as they are, and update() queues
// the repaint.
void LoopSlider::set_loop_marks(std::optional<qint64> start, std::optional<qint64> end) {
    m_start = start;
    m_end = end;
    update();
}

void LoopSlider::paintEvent(QPaintEvent*) {
    // Groove, loop, handle: the loop lies on the groove and under the handle.
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter painter(this);
    // Naming one subcontrol per draw call splits the slider into two layers, so the loop can be
    // painted between them.
    option.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    if (m_start || m_end) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle's centre travels between these two x values.
        const int left = groove.left() + handle.width() / 2;
        // At least 1, so a slider narrower than its handle still has a usable span.
        const int span = std::max(groove.width() - handle.width(), 1);
        // Maps a value to the x of the handle's centre. With a groove from 0, 200 wide, a handle
        // 20 wide and a range of 0 to 100000, the value 50000 gives 10 + 90 = 100.
        const auto x_of = [&](qint64 value) {
            return left + QStyle::sliderPositionFromValue(minimum(), maximum(),
                                                          static_cast<int>(value), span);
        };
        const QColor mark = theme::current().TEXT;
        QColor band = mark;
        band.setAlpha(120);
        const int middle = groove.center().y();
        constexpr int BAND_HALF_HEIGHT = 4;
        constexpr int MARK_HALF_HEIGHT = 8;
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_start && m_end) {
            const int x1 = x_of(*m_start);
            // The band is at least 2 pixels wide, so a very short loop in a long recording stays
            // visible.
            painter.fillRect(QRect(x1, middle - BAND_HALF_HEIGHT, std::max(x_of(*m_end) - x1, 2),
                                   2 * BAND_HALF_HEIGHT + 1),
                             band);
        }
        painter.setPen(QPen(mark, 2));
        // Each mark is drawn by itself, so a start without an end already shows its line, though
        // no band.
        for (const std::optional<qint64>& at : {m_start, m_end}) {
            if (at) {
                const int x = x_of(*at);
                painter.drawLine(x, middle - MARK_HALF_HEIGHT, x, middle + MARK_HALF_HEIGHT);
            }
        }
    }
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

} // namespace taktstube::media_player
