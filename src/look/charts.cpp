// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/charts.h"

#include "core/diary.h"
#include "core/export.h"
#include "look/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Paints a framed bar chart of practice per week and puts the same figures into words for screen
// readers. The base widget supplies the plot area, the grid and the frame; the weekly chart calls
// these steps from its paintEvent, with _begin first and _finish last on every path. Grid, bars
// and labels all take their positions from plot_area() and their scale from top_value(), so they
// stay aligned at any size. Both the picture and the spoken text derive from the stored weeks, and
// set_weeks() renews the two together.
constexpr qreal FRAME_RADIUS = 9.0;
constexpr int AXIS_LABEL_GAP = 8;
constexpr int AXIS_LABEL_HALF_HEIGHT = 9;
constexpr qreal BAR_SHARE_OF_SLOT = 0.62;
constexpr qreal MAX_BAR_WIDTH = 46.0;
constexpr qreal BAR_RADIUS = 4.0;
constexpr qreal BASE_LINE_WIDTH = 1.2;
constexpr int DATE_LABEL_TOP = 6;
constexpr int DATE_LABEL_BOTTOM = 24;

const QString MINUTE = u"Minute"_s;
const QString MINUTES = u"Minuten"_s;

} // namespace

// ---------------------------------------------------------------------------------------------
// ChartWidget

ChartWidget::ChartWidget(QWidget* parent)
    : QWidget(parent) {
    // A subclass of QWidget shows a background from a style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(210);
}

QSize ChartWidget::sizeHint() const {
    return {520, 240};
}

// A widget smaller than its paddings still gets a plot of at least 1 by 1, so no width or height
// turns zero or negative.
QRectF ChartWidget::plot_area() const {
    const int plot_width = std::max(width() - CHART_PADDING_LEFT - CHART_PADDING_RIGHT, 1);
    const int plot_height = std::max(height() - m_padding_top - CHART_PADDING_BOTTOM, 1);
    return {static_cast<qreal>(CHART_PADDING_LEFT), static_cast<qreal>(m_padding_top),
            static_cast<qreal>(plot_width), static_cast<qreal>(plot_height)};
}

std::vector<ChartWidget::GridLine> ChartWidget::grid_lines(const QRectF& area, double top_value,
                                                           const LabelFunction& label) {
    std::vector<GridLine> lines;
    // Both ends count, so there is one line more than GRID_LINE_COUNT: the first on the base, the
    // last at the top value.
    for (int k = 0; k <= GRID_LINE_COUNT; ++k) {
        const double ratio = static_cast<double>(k) / GRID_LINE_COUNT;
        // Screen y grows downwards, hence the subtraction: with the bottom at 200 and a height of
        // 160, the ratio 0.5 lies at y 120 and is labelled with half the top value.
        lines.push_back({area.bottom() - area.height() * ratio, label(top_value * ratio)});
    }
    return lines;
}

QRectF ChartWidget::frame_rect() const {
    // Half a pixel inwards, so that a line one pixel wide fills whole pixels and is not cut at the
    // widget's edge: a width of 520 runs from 0.5 to 519.5.
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

void ChartWidget::_begin(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath frame;
    frame.addRoundedRect(frame_rect(), FRAME_RADIUS, FRAME_RADIUS);
    // Set before the fill, so that the corners outside the rounded frame stay unpainted.
    painter.setClipPath(frame);
    painter.fillRect(rect(), theme::current().FIELD);
}

void ChartWidget::_finish(QPainter& painter) const {
    // The clip follows the same path as the frame and would cut off the outer half of its line.
    painter.setClipping(false);
    painter.setPen(QPen(theme::current().BORDER_SOFT, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame_rect(), FRAME_RADIUS, FRAME_RADIUS);
}

void ChartWidget::_draw_empty_message(QPainter& painter) const {
    painter.setFont(font());
    painter.setPen(theme::current().TEXT_MUTED);
    painter.drawText(rect(), Qt::AlignCenter, m_empty_message);
}

void ChartWidget::_draw_grid(QPainter& painter, const QRectF& area, double top_value,
                             const LabelFunction& label) const {
    const theme::Palette& palette = theme::current();
    painter.setFont(QFont(font().family(), AXIS_FONT_SIZE));
    const QPen grid_pen(palette.GRID, 1.0, Qt::DotLine);
    for (const GridLine& line : grid_lines(area, top_value, label)) {
        // Set anew for each line, because the label below switches the painter to another pen.
        painter.setPen(grid_pen);
        painter.drawLine(QPointF(area.left(), line.y), QPointF(area.right(), line.y));
        painter.setPen(palette.TEXT_MUTED);
        // Centred on its grid line and ending AXIS_LABEL_GAP before the plot, so that
        // right-aligned labels keep clear of it.
        const QRectF label_box(0, line.y - AXIS_LABEL_HALF_HEIGHT,
                               CHART_PADDING_LEFT - AXIS_LABEL_GAP, 2 * AXIS_LABEL_HALF_HEIGHT);
        painter.drawText(label_box, Qt::AlignRight | Qt::AlignVCenter, line.label);
    }
}

// ---------------------------------------------------------------------------------------------
// WeeklyPracticeChart

WeeklyPracticeChart::WeeklyPracticeChart(QWidget* parent)
    : ChartWidget(parent) {
    // The additional room on top holds the value above a bar that reaches the full height.
    set_padding_top(CHART_PADDING_TOP + VALUE_LABEL_HEIGHT);
    set_empty_message(WEEKLY_CHART_EMPTY_MESSAGE);
    setAccessibleName(WEEKLY_CHART_NAME);
    // Follows the empty message, which is what spoken_weeks() returns while there are no weeks.
    setAccessibleDescription(spoken_weeks());
}

void WeeklyPracticeChart::set_weeks(const std::vector<WeeklyPractice>& weeks) {
    m_weeks = weeks;
    // A changed description is announced by Qt itself (QAccessible::DescriptionChanged).
    setAccessibleDescription(spoken_weeks());
    update();
}

// Once any week has practice, the weeks without it are read out too, in the stored order.
QString WeeklyPracticeChart::spoken_weeks() const {
    // An empty chart shows only its message, so that is what it says too.
    if (!has_practice()) {
        return empty_message();
    }
    QStringList weeks;
    for (const WeeklyPractice& week : m_weeks) {
        weeks.append(WEEKLY_CHART_WEEK.arg(date_label(week.week_start),
                                           csv::_counted(week.minutes, MINUTE, MINUTES)));
    }
    return weeks.join(u", "_s);
}

int WeeklyPracticeChart::top_value() const {
    int busiest = 0;
    for (const WeeklyPractice& week : m_weeks) {
        busiest = std::max(busiest, week.minutes);
    }
    constexpr int step = HALF_HOUR * GRID_LINE_COUNT;
    // Rounds up in whole numbers, so that each grid line falls on a multiple of HALF_HOUR. With a
    // step of 120, 130 minutes give (130 + 119) / 120 = 2 and so 240, while exactly 120 stays 120.
    const int rounded = (busiest + step - 1) / step * step;
    // Without practice the rounded value is 0; the minimum of one step keeps bar_rect() from
    // dividing by zero.
    return std::max(rounded, step);
}

bool WeeklyPracticeChart::has_practice() const {
    return std::any_of(m_weeks.begin(), m_weeks.end(),
                       [](const WeeklyPractice& week) { return week.minutes > 0; });
}

// Without weeks there is nothing to divide the width by, so the slot is 0.
double WeeklyPracticeChart::slot_width() const {
    return m_weeks.empty() ? 0.0 : plot_area().width() / static_cast<double>(m_weeks.size());
}

// No rectangle for an index out of range or a week without minutes; paintEvent then leaves out
// both the bar and its value.
std::optional<QRectF> WeeklyPracticeChart::bar_rect(int index) const {
    if (index < 0 || index >= static_cast<int>(m_weeks.size())) {
        return std::nullopt;
    }
    const int minutes = m_weeks[static_cast<std::size_t>(index)].minutes;
    if (minutes <= 0) {
        return std::nullopt;
    }
    const QRectF area = plot_area();
    const double slot = slot_width();
    // A bar grows with its slot up to the cap: a slot of 50 gives 31, a slot of 100 would give 62
    // and stops at 46.
    const double bar_width = std::min(slot * BAR_SHARE_OF_SLOT, MAX_BAR_WIDTH);
    // top_value() is at least the busiest week, so no bar rises above the plot. In a plot 160
    // high, 90 minutes under a top of 120 make a bar of 120.
    const double bar_height = area.height() * minutes / top_value();
    // The half moves from the slot's left edge to its middle: with the plot at 40 and slots of 50,
    // index 2 is centred at 165.
    const double centre = area.left() + slot * (index + 0.5);
    return QRectF(centre - bar_width / 2.0, area.bottom() - bar_height, bar_width, bar_height);
}

// The parity follows the count: of 8 weeks the indexes 0, 2, 4 and 6 carry a date, of 7 weeks 1, 3
// and 5.
bool WeeklyPracticeChart::carries_date(int index, int count) {
    return index % 2 == count % 2;
}

QString WeeklyPracticeChart::axis_label(double minutes) {
    return diary::format_hours(minutes);
}

QString WeeklyPracticeChart::date_label(const QDate& week_start) {
    return week_start.toString(u"dd.MM."_s);
}

void WeeklyPracticeChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _begin(painter);
    if (!has_practice()) {
        _draw_empty_message(painter);
        // The early way out must finish as well, or the empty chart would have no border.
        _finish(painter);
        return;
    }

    const theme::Palette& palette = theme::current();
    const QRectF area = plot_area();
    const int top = top_value();
    // Drawn before the bars, so that they cover the dotted lines.
    _draw_grid(painter, area, top, axis_label);

    const double slot = slot_width();
    // Only after the grid, which sets a font of its own; this one serves values and dates alike.
    painter.setFont(QFont(font().family(), DATE_FONT_SIZE));
    const int count = static_cast<int>(m_weeks.size());
    for (int i = 0; i < count; ++i) {
        const WeeklyPractice& week = m_weeks[static_cast<std::size_t>(i)];
        const double slot_left = area.left() + slot * i;
        if (const std::optional<QRectF> bar = bar_rect(i)) {
            // Runs over the bar's own height, so a short bar shows the whole range of colour as a
            // tall one does.
            QLinearGradient fill(bar->topLeft(), bar->bottomLeft());
            fill.setColorAt(0.0, palette.BRASS_LIGHT);
            fill.setColorAt(1.0, palette.BRASS_DEEP);
            painter.setPen(QPen(palette.BRASS_EDGE, 1.0));
            painter.setBrush(fill);
            painter.drawRoundedRect(*bar, BAR_RADIUS, BAR_RADIUS);

            painter.setPen(palette.TEXT_MUTED);
            // As wide as the slot, not the bar, which gives the text more room when bars are
            // narrow.
            const QRectF value_box(slot_left, bar->top() - VALUE_LABEL_HEIGHT, slot,
                                   VALUE_LABEL_HEIGHT);
            painter.drawText(value_box, Qt::AlignHCenter | Qt::AlignBottom,
                             axis_label(week.minutes));
        }
        // Outside the test for a bar, so a week without practice can still show its date.
        if (carries_date(i, count)) {
            painter.setPen(palette.TEXT_MUTED);
            const QRectF date_box(slot_left, area.bottom() + DATE_LABEL_TOP, slot,
                                  DATE_LABEL_BOTTOM - DATE_LABEL_TOP);
            painter.drawText(date_box, Qt::AlignCenter, date_label(week.week_start));
        }
    }

    // Drawn last, over the lower edges of the bars and the lowest grid line, but before _finish()
    // lifts the clip.
    painter.setPen(QPen(palette.BORDER, BASE_LINE_WIDTH));
    painter.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));
    _finish(painter);
}

} // namespace taktstube
