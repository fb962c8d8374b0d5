// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace taktstube {

inline constexpr int CHART_PADDING_LEFT = 54;
inline constexpr int CHART_PADDING_RIGHT = 18;
inline constexpr int CHART_PADDING_TOP = 18;
inline constexpr int CHART_PADDING_BOTTOM = 34;
inline constexpr int GRID_LINE_COUNT = 4;
inline constexpr int AXIS_FONT_SIZE = 9;
inline constexpr int DATE_FONT_SIZE = 10;
inline constexpr int VALUE_LABEL_HEIGHT = 16;
inline constexpr int HALF_HOUR = 30;

inline const QString CHART_EMPTY_MESSAGE = QStringLiteral("Noch keine Daten");
inline const QString WEEKLY_CHART_EMPTY_MESSAGE =
    QStringLiteral("Noch keine Übeeinheiten eingetragen");
// What assistive technology reads of the weekly chart: its name, and as its description every
// week's minutes, oldest first, by the date the chart writes under the week.
inline const QString WEEKLY_CHART_NAME = QStringLiteral("Übezeit der letzten Wochen");
inline const QString WEEKLY_CHART_WEEK = QStringLiteral("Woche ab %1: %2");

// Base of the hand-painted charts: a sunken, rounded area with a value grid.
class ChartWidget : public QWidget {
    Q_OBJECT
public:
    struct GridLine {
        double y = 0.0;
        QString label;
    };
    using LabelFunction = std::function<QString(double)>;

    explicit ChartWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QRectF plot_area() const;
    QString empty_message() const { return m_empty_message; }

    // The grid lines from the base upwards, with the label of each value.
    static std::vector<GridLine> grid_lines(const QRectF& area, double top_value,
                                            const LabelFunction& label);

protected:
    void set_empty_message(const QString& message) { m_empty_message = message; }
    void set_padding_top(int padding) { m_padding_top = padding; }

    void _begin(QPainter& painter) const;
    void _finish(QPainter& painter) const;
    void _draw_empty_message(QPainter& painter) const;
    void _draw_grid(QPainter& painter, const QRectF& area, double top_value,
                    const LabelFunction& label) const;

private:
    QRectF frame_rect() const;

    QString m_empty_message = CHART_EMPTY_MESSAGE;
    int m_padding_top = CHART_PADDING_TOP;
};

// Practice time per calendar week as brass bars, oldest week on the left.
class WeeklyPracticeChart : public ChartWidget {
    Q_OBJECT
public:
    explicit WeeklyPracticeChart(QWidget* parent = nullptr);

    void set_weeks(const std::vector<WeeklyPractice>& weeks);
    const std::vector<WeeklyPractice>& weeks() const { return m_weeks; }

    // Upper end of the value axis in minutes: whole steps of two hours, at least one step.
    int top_value() const;
    // The bar of week `index` at the current size; none for a week without minutes.
    std::optional<QRectF> bar_rect(int index) const;
    // Whether the week at `index` of `count` weeks is labelled with its date: the newest
    // week never is, and every second one counted back from it is.
    static bool carries_date(int index, int count);
    static QString date_label(const QDate& week_start);
    // Text of an axis or bar value given in minutes: hours with at most one decimal.
    static QString axis_label(double minutes);
    // The accessible description for the weeks shown.
    QString spoken_weeks() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool has_practice() const;
    double slot_width() const;

    std::vector<WeeklyPractice> m_weeks;
};

} // namespace taktstube
