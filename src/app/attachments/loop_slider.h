// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSlider>
#include <QString>
#include <optional>

class QPaintEvent;

namespace taktstube::media_player {

// A mark of the loop to the tenth of a second, in the German way: "0:12,3", from one hour on
// "1:02:05,3"; negative values count as 0.
QString format_mark(qint64 milliseconds);

// The position slider, with the practice loop drawn as a band behind the groove.
class LoopSlider : public QSlider {
    Q_OBJECT

public:
    explicit LoopSlider(QWidget* parent = nullptr);
    void set_loop_marks(std::optional<qint64> start, std::optional<qint64> end);
    std::optional<qint64> loop_start_mark() const { return m_start; }
    std::optional<qint64> loop_end_mark() const { return m_end; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<qint64> m_start;
    std::optional<qint64> m_end;
};

} // namespace taktstube::media_player
