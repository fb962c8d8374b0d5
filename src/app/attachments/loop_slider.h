// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSlider>
#include <optional>

class QPaintEvent;

namespace taktstube::media_player {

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
