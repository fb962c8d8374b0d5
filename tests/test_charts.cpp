// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/charts.h"
#include "look/theme.h"

#include <QAccessible>
#include <QImage>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Checks the weekly practice chart through its computed geometry, its rendered pixels and its
// accessible text. Tests turn a list of minutes into consecutive weeks here, hand them to the
// chart, then compare axis, bars and labels with worked numbers, or paint the widget into an image
// and sample points. The palette is global state, so it is set again before each test. Weeks start
// on Monday 28 September 2026, and the last field is 1 only for weeks with practice.
std::vector<WeeklyPractice> weeks_of(const QList<int>& minutes) {
    std::vector<WeeklyPractice> weeks;
    QDate monday(2026, 9, 28);
    for (int value : minutes) {
        weeks.push_back({monday, value, value > 0 ? 1 : 0});
        monday = monday.addDays(7);
    }
    return weeks;
}

QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // Magenta marks pixels the widget leaves unpainted, so they cannot pass for a palette colour
    // in the comparisons.
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, which undoes the switch to
    // another palette in repaint_takes_new_palette.
    void init() { theme::use_palette(u"nussholz"_s); }

    void top_value_data();
    void top_value();
    void axis_data();
    void axis();
    void plot_area_keeps_at_least_a_pixel();
    void bars();
    void dated_weeks_data();
    void dated_weeks();
    void empty_chart_shows_only_its_message();
    void repaint_takes_new_palette();
    void assistive_technology_reads_every_week_data();
    void assistive_technology_reads_every_week();
};

// The top of the axis is the busiest week rounded up to a multiple of 120 minutes and never below
// 120: 121 gives 240, 241 gives 360, while an exact 240 stays.
void TestCharts::top_value_data() {
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<int>("top");

    QTest::addRow("no weeks") << QList<int>{} << 120;
    QTest::addRow("only empty weeks") << QList<int>{0, 0, 0} << 120;
    QTest::addRow("one minute") << QList<int>{1} << 120;
    QTest::addRow("exactly one step") << QList<int>{30, 120, 5} << 120;
    QTest::addRow("just above a step") << QList<int>{121, 0} << 240;
    QTest::addRow("two steps") << QList<int>{240} << 240;
    QTest::addRow("just above two steps") << QList<int>{10, 241} << 360;
}

void TestCharts::top_value() {
    QFETCH(QList<int>, minutes);
    QFETCH(int, top);
    WeeklyPracticeChart chart;
    chart.set_weeks(weeks_of(minutes));
    QCOMPARE(chart.top_value(), top);
}

// Labels sit at quarters of the top value. A busiest week of 200 minutes gives a top of 240, so
// lines are 60 minutes apart; 300 gives 360 and steps of 90 minutes, hence 1,5 h.
void TestCharts::axis_data() {
    QTest::addColumn<int>("busiest");
    QTest::addColumn<QStringList>("labels");

    QTest::addRow("two hours") << 100
                               << QStringList{u"0 h"_s, u"0,5 h"_s, u"1 h"_s, u"1,5 h"_s, u"2 h"_s};
    QTest::addRow("four hours") << 200
                                << QStringList{u"0 h"_s, u"1 h"_s, u"2 h"_s, u"3 h"_s, u"4 h"_s};
    QTest::addRow("six hours") << 300
                               << QStringList{u"0 h"_s, u"1,5 h"_s, u"3 h"_s, u"4,5 h"_s, u"6 h"_s};
}

void TestCharts::axis() {
    QFETCH(int, busiest);
    QFETCH(QStringList, labels);

    WeeklyPracticeChart chart;
    QCOMPARE(chart.sizeHint(), QSize(520, 240));
    chart.resize(520, 240);
    chart.set_weeks(weeks_of({busiest, 15}));
    // Margins are 54 left, 18 right, 34 top and 34 bottom: 520 - 72 = 448 wide and 240 - 68 = 172
    // high.
    QCOMPARE(chart.plot_area(), QRectF(54, 34, 448, 172));

    const std::vector<ChartWidget::GridLine> lines = ChartWidget::grid_lines(
        chart.plot_area(), chart.top_value(), WeeklyPracticeChart::axis_label);
    // Lines run from the bottom up, 172 / 4 = 43 pixels apart, starting at 34 + 172 = 206.
    const QList<double> ys = {206, 163, 120, 77, 34};
    QCOMPARE(static_cast<int>(lines.size()), 5);
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(lines[static_cast<std::size_t>(k)].y, ys[k]);
        QCOMPARE(lines[static_cast<std::size_t>(k)].label, labels[k]);
    }
}

void TestCharts::plot_area_keeps_at_least_a_pixel() {
    ChartWidget base;
    base.resize(520, 240);
    // The base class keeps only its own top padding.
    QCOMPARE(base.plot_area(), QRectF(54, 18, 448, 188));
    QCOMPARE(base.empty_message(), u"Noch keine Daten"_s);

    WeeklyPracticeChart chart;
    QCOMPARE(chart.minimumHeight(), 210);
    chart.resize(60, 210);
    // 60 - 72 would be negative, so the width is held at 1; the height is still 210 - 68 = 142.
    QCOMPARE(chart.plot_area(), QRectF(54, 34, 1, 142));
    // Without this the minimum height of 210 would keep the resize below from reaching 50.
    chart.setMinimumHeight(0);
    chart.resize(60, 50);
    QCOMPARE(chart.plot_area(), QRectF(54, 34, 1, 1));
}

void TestCharts::bars() {
    WeeklyPracticeChart chart;
    chart.resize(520, 240);
    QList<int> minutes(12, 60);
    minutes[3] = 0;
    // This week sets the top value to 240, so a week of 60 minutes fills a quarter of the plot
    // height.
    minutes[11] = 240;
    chart.set_weeks(weeks_of(minutes));

    const QRectF first = *chart.bar_rect(0);
    // Each of the 12 weeks gets an equal slot of about 37.3 pixels; the bar takes 62 percent of
    // it, about 23.1, and is centred in it.
    QCOMPARE(first.width(), 448.0 / 12 * 0.62);
    QCOMPARE(first.center().x(), 54 + 448.0 / 12 / 2);
    QCOMPARE(first.bottom(), 206.0);
    QCOMPARE(first.height(), 172.0 / 4);
    QCOMPARE(chart.bar_rect(11)->top(), 34.0);
    // A week without practice has no bar, and neither does an index past the last week.
    QCOMPARE(chart.bar_rect(3), std::nullopt);
    QCOMPARE(chart.bar_rect(12), std::nullopt);

    // Few weeks on a wide chart: bars stop growing at 46 px.
    chart.set_weeks(weeks_of({30, 90}));
    // The slot is 224 pixels wide, and 62 percent of it would be about 139, so the cap applies.
    // The bar stays centred in its slot, at three quarters of the plot width.
    QCOMPARE(chart.bar_rect(1)->width(), 46.0);
    QCOMPARE(chart.bar_rect(1)->center().x(), 54 + 448.0 * 3 / 4);
}

// Every second week carries a date, counted back from the one before the last: 12 weeks start at
// index 10, 11 weeks at index 9. The last week itself has none, so a single week shows no date.
void TestCharts::dated_weeks_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("dated");

    QTest::addRow("twelve weeks") << 12 << QList<int>{0, 2, 4, 6, 8, 10};
    QTest::addRow("eleven weeks") << 11 << QList<int>{1, 3, 5, 7, 9};
    QTest::addRow("one week") << 1 << QList<int>{};
}

void TestCharts::dated_weeks() {
    QFETCH(int, count);
    QFETCH(QList<int>, dated);
    QList<int> actual;
    for (int i = 0; i < count; ++i) {
        if (WeeklyPracticeChart::carries_date(i, count)) {
            actual.append(i);
        }
    }
    QCOMPARE(actual, dated);
    QCOMPARE(WeeklyPracticeChart::date_label(QDate(2026, 7, 6)), u"06.07."_s);
}

void TestCharts::empty_chart_shows_only_its_message() {
    WeeklyPracticeChart chart;
    chart.resize(520, 240);
    QCOMPARE(chart.empty_message(), u"Noch keine Übeeinheiten eingetragen"_s);
    const QColor field(u"#1b1007"_s);

    // Base line, grid and date row stay away: only the message marks the area.
    chart.set_weeks(weeks_of(QList<int>(12, 0)));
    QImage image = render(chart);
    // The points lie on the base line, in the label column left of the plot, and in the date row
    // under the first week's slot.
    for (const QPoint& point : {QPoint(56, 206), QPoint(30, 206), QPoint(72, 220)}) {
        QCOMPARE(image.pixelColor(point), field);
    }

    // One practised week is enough to bring the base line back. The second point lies between the
    // grid lines at 77 and 120 and beside the bars, so it still shows the background.
    chart.set_weeks(weeks_of({0, 30}));
    image = render(chart);
    QVERIFY(image.pixelColor(56, 206) != field);
    QVERIFY(image.pixelColor(56, 100) == field);
}

void TestCharts::repaint_takes_new_palette() {
    WeeklyPracticeChart chart;
    chart.resize(520, 240);
    chart.set_weeks(weeks_of({60, 120}));
    QCOMPARE(render(chart).pixelColor(56, 100), QColor(u"#1b1007"_s));

    // The same chart is painted again without new data, so its colours must be looked up while
    // painting and not kept from the first render.
    theme::use_palette(u"ahorn"_s);
    const QImage image = render(chart);
    QCOMPARE(image.pixelColor(56, 100), QColor(u"#fffdf8"_s));
    // The tallest bar fills with the accent gradient of the new palette.
    const QRectF bar = *chart.bar_rect(1);
    const QColor middle = image.pixelColor(bar.center().toPoint());
    // The bar's centre lies halfway along the gradient, so red and green may differ by up to 3
    // from the expected mix.
    QVERIFY2(qAbs(middle.red() - 0x7c) <= 3 && qAbs(middle.green() - 0x54) <= 3,
             qPrintable(middle.name()));
}

void TestCharts::assistive_technology_reads_every_week_data() {
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QString>("description");
    QTest::addRow("no weeks") << QList<int>{} << u"Noch keine Übeeinheiten eingetragen"_s;
    QTest::addRow("weeks without practice")
        << QList<int>{0, 0} << u"Noch keine Übeeinheiten eingetragen"_s;
    // One minute takes the singular, while zero takes the plural. A week of 0 is read out as long
    // as another week has practice.
    QTest::addRow("one minute, none, many")
        << QList<int>{1, 0, 95}
        << u"Woche ab 28.09.: 1 Minute, Woche ab 05.10.: 0 Minuten, Woche ab 12.10.: 95 Minuten"_s;
}

void TestCharts::assistive_technology_reads_every_week() {
    QFETCH(QList<int>, minutes);
    QFETCH(QString, description);
    WeeklyPracticeChart chart;
    // Set to something else first, so that the row's text is one the chart changed to.
    chart.set_weeks(weeks_of({45}));
    chart.set_weeks(weeks_of(minutes));
    // Qt caches and owns this interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&chart);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), u"Übezeit der letzten Wochen"_s);
    QCOMPARE(accessible->text(QAccessible::Description), description);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestCharts)
#include "test_charts.moc"
