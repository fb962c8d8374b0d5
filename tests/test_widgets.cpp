// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"
#include "look/widgets.h"

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Paints the widget offscreen, so no window has to be shown. The magenta ground stays wherever the
// widget paints nothing, so a gap shows up as a wrong colour instead of passing as a dark one.
QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// Compares channel by channel and ignores alpha. The default tolerance of 2 absorbs rounding in
// blended colours: #1d2432 still counts as near #1b2634, while a difference of 3 in a single
// channel fails.
bool near(const QColor& actual, const QColor& expected, int tolerance = 2) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Whether some pixel inside the square of radius `radius` around `centre` has `colour`.
bool square_holds(const QImage& image, const QPointF& centre, double radius, const QColor& colour) {
    // Rounded outwards to whole pixels, then clipped to the image so that pixelColor() is never
    // asked for a point outside it. A centre of (27, 29) with radius 9.5 gives columns 17 to 36
    // and rows 19 to 38. A square wholly outside the image comes out empty, and the answer is
    // false.
    const QRect square = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius)
                             .toAlignedRect()
                             .intersected(image.rect());
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, 1)) {
                return true;
            }
        }
    }
    return false;
}

// Black at `alpha` laid over `base`, as the panel's shading does.
QColor shaded(const QColor& base, double alpha) {
    // Black adds nothing of its own, so blending only scales the base: alpha 0 keeps it unchanged,
    // 255 gives black, and 70 keeps about 0.725 of each channel, turning a red of 27 into about
    // 20.
    const double keep = 1.0 - alpha / 255.0;
    return QColor::fromRgbF(base.redF() * keep, base.greenF() * keep, base.blueF() * keep);
}

} // namespace

// A slot ending in _data fills the table for the test of the same name, which Qt Test then runs
// once per row. The widgets are built afresh inside the tests; what carries over from one test to
// the next is the palette in use.
class TestWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. The palette is global and several tests leave
    // another one behind, so without this reset the colours expected here would depend on the
    // order of the tests.
    void init() { theme::use_palette(u"nussholz"_s); }

    void lamp_geometry_data();
    void lamp_geometry();
    void lamp_colours_data();
    void lamp_colours();
    void beat_count_below_one_shows_one_lamp();
    void assistive_technology_hears_the_beat_data();
    void assistive_technology_hears_the_beat();

    void stat_tile_and_card();

    void wood_panel_flat_or_tiled_under_shading();
    void wood_panel_takes_new_palette_on_refresh();

    void banner_photo_covers_data();
    void banner_photo_covers();
    void banner_recolours_on_refresh();
    void banner_photo_takes_the_tint_current_when_drawn();

    void flow_layout_wraps_and_centres_each_line();
};

// The expected centres follow from a cell of 54 pixels, or width / beats where that is less, with
// each lamp in the middle of its cell. 200 pixels for 4 beats give cells of 50 and centres 25, 75,
// 125, 175; at 400 pixels the cells stay at 54 and the rest of the row is left empty on the right.
void TestWidgets::lamp_geometry_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("beats");
    QTest::addColumn<QList<double>>("centres");

    QTest::addRow("narrow row shrinks spacing") << 200 << 4 << QList<double>{25, 75, 125, 175};
    QTest::addRow("wide row keeps spacing, starts left")
        << 400 << 4 << QList<double>{27, 81, 135, 189};
    QTest::addRow("exact fit") << 162 << 3 << QList<double>{27, 81, 135};
    QTest::addRow("fractional spacing") << 100 << 3 << QList<double>{100.0 / 6, 50, 500.0 / 6};
}

void TestWidgets::lamp_geometry() {
    QFETCH(int, width);
    QFETCH(int, beats);
    QFETCH(QList<double>, centres);

    BeatIndicator lamps;
    lamps.resize(width, BEAT_INDICATOR_HEIGHT);
    lamps.set_beats_per_bar(beats);
    QCOMPARE(lamps.height(), 58);

    const std::vector<BeatIndicator::Lamp> row = lamps.lamps();
    // The count is checked first because a failed QCOMPARE leaves the test, so the loop cannot
    // index past the end of the row.
    QCOMPARE(static_cast<int>(row.size()), centres.size());
    for (int i = 0; i < centres.size(); ++i) {
        const BeatIndicator::Lamp& lamp = row[static_cast<std::size_t>(i)];
        // QCOMPARE compares doubles with a relative tolerance, so thirds such as 100.0 / 6 need
        // not match to the last bit.
        QCOMPARE(lamp.centre.x(), centres[i]);
        QCOMPARE(lamp.centre.y(), 29.0);
        // The first beat's lamp is the larger one. The radii hold even where the cells shrink: the
        // 100 pixel row has cells of about 33 pixels and still expects 19 and 13.
        QCOMPARE(lamp.radius, i == 0 ? 19.0 : 13.0);
    }
}

// Active beats count from 0. The first lamp lights in a brighter colour than the others, and a lit
// lamp swaps its light number for a dark one.
void TestWidgets::lamp_colours_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<std::optional<int>>("active");
    QTest::addColumn<QStringList>("fills");
    QTest::addColumn<QStringList>("numbers");

    QTest::addRow("none sounding")
        << u"nussholz"_s << std::optional<int>()
        << QStringList{u"#1b1007"_s, u"#1b1007"_s, u"#1b1007"_s, u"#1b1007"_s}
        << QStringList{u"#c0a37c"_s, u"#c0a37c"_s, u"#c0a37c"_s, u"#c0a37c"_s};
    QTest::addRow("accent sounding")
        << u"nussholz"_s << std::optional<int>(0)
        << QStringList{u"#e6b955"_s, u"#1b1007"_s, u"#1b1007"_s, u"#1b1007"_s}
        << QStringList{u"#190e05"_s, u"#c0a37c"_s, u"#c0a37c"_s, u"#c0a37c"_s};
    QTest::addRow("third sounding")
        << u"nussholz"_s << std::optional<int>(2)
        << QStringList{u"#1b1007"_s, u"#1b1007"_s, u"#c8912f"_s, u"#1b1007"_s}
        << QStringList{u"#c0a37c"_s, u"#c0a37c"_s, u"#190e05"_s, u"#c0a37c"_s};
    // Lamps read the palette at every repaint, without a refresh of their own.
    QTest::addRow("after switching to nachtblau")
        << u"nachtblau"_s << std::optional<int>(1)
        << QStringList{u"#0e1620"_s, u"#4a86bf"_s, u"#0e1620"_s, u"#0e1620"_s}
        << QStringList{u"#9db0c7"_s, u"#05090e"_s, u"#9db0c7"_s, u"#9db0c7"_s};
}

void TestWidgets::lamp_colours() {
    QFETCH(QString, palette);
    QFETCH(std::optional<int>, active);
    QFETCH(QStringList, fills);
    QFETCH(QStringList, numbers);

    BeatIndicator lamps;
    lamps.resize(300, BEAT_INDICATOR_HEIGHT);
    lamps.set_beats_per_bar(4);
    lamps.set_active_beat(active);
    // Switched only after the lamps are set up, so the nachtblau row tests lamps that were built
    // under the palette from init().
    theme::use_palette(palette);
    const QImage image = render(lamps);

    const std::vector<BeatIndicator::Lamp> row = lamps.lamps();
    for (int i = 0; i < 4; ++i) {
        const BeatIndicator::Lamp& lamp = row[static_cast<std::size_t>(i)];
        // Off the number, inside the rim.
        const double offset = lamp.radius * 0.55;
        // For the first lamp, with centre (27, 29) and radius 19, the offset is 10.45 each way.
        // The point lies about 14.8 from the centre, so within the lamp, yet outside the square of
        // half side 9.5 searched for the number below.
        const QColor fill =
            image.pixelColor(QPointF(lamp.centre.x() + offset, lamp.centre.y() + offset).toPoint());
        QVERIFY2(near(fill, QColor(fills[i]), 1),
                 qPrintable(u"lamp %1: %2"_s.arg(i).arg(fill.name())));
        // Where the strokes of a digit fall depends on the font, so one pixel of the number's
        // colour anywhere near the centre is enough.
        QVERIFY2(square_holds(image, lamp.centre, lamp.radius * 0.5, QColor(numbers[i])),
                 qPrintable(u"number of lamp %1 not in %2"_s.arg(i).arg(numbers[i])));
    }
}

void TestWidgets::beat_count_below_one_shows_one_lamp() {
    BeatIndicator lamps;
    lamps.resize(300, BEAT_INDICATOR_HEIGHT);
    QCOMPARE(lamps.beats_per_bar(), 2);
    lamps.set_beats_per_bar(4);
    lamps.set_active_beat(3);
    // A count below one is raised to 1. The active beat 3 has no lamp in such a bar and must be
    // gone as well, not merely hidden.
    lamps.set_beats_per_bar(0);
    QCOMPARE(lamps.beats_per_bar(), 1);
    QCOMPARE(lamps.active_beat(), std::nullopt);
    QCOMPARE(static_cast<int>(lamps.lamps().size()), 1);
    lamps.set_beats_per_bar(-3);
    QCOMPARE(lamps.beats_per_bar(), 1);
}

void TestWidgets::assistive_technology_hears_the_beat_data() {
    QTest::addColumn<int>("beats");
    QTest::addColumn<QList<int>>("sounded"); // -1 stops the lamps
    QTest::addColumn<QString>("description");
    QTest::addRow("never started") << 4 << QList<int>{} << u"angehalten"_s;
    QTest::addRow("first beat") << 4 << QList<int>{0} << u"Schlag 1 von 4"_s;
    // Beats are set from 0 but spoken from 1, so beat 2 in a bar of three reads "Schlag 3 von 3".
    QTest::addRow("last beat of three") << 3 << QList<int>{0, 1, 2} << u"Schlag 3 von 3"_s;
    QTest::addRow("stopped while running") << 4 << QList<int>{0, 1, -1} << u"angehalten"_s;
}

void TestWidgets::assistive_technology_hears_the_beat() {
    QFETCH(int, beats);
    QFETCH(QList<int>, sounded);
    QFETCH(QString, description);
    BeatIndicator lamps;
    lamps.set_beats_per_bar(beats);
    for (const int beat : sounded) {
        // One branch has to be an optional already, since nullopt and a plain int share no common
        // type.
        lamps.set_active_beat(beat < 0 ? std::nullopt : std::optional(beat));
    }
    // Qt keeps ownership of the interface, so it is not deleted here. The same pointer is read
    // again after the bar length changes, which requires the description to follow the widget's
    // current state.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&lamps);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), u"Taktschlag"_s);
    QCOMPARE(accessible->text(QAccessible::Description), description);

    // A new bar length starts the lamps dark again.
    lamps.set_beats_per_bar(beats + 1);
    // The beat is cleared even where it would still fit: in the row with three beats, beat 2 is
    // active and the bar grows to four.
    QCOMPARE(accessible->text(QAccessible::Description), u"angehalten"_s);
}

void TestWidgets::stat_tile_and_card() {
    StatTile tile(u"dabei seit"_s);
    QCOMPARE(tile.objectName(), u"statTile"_s);
    // A plain QWidget subclass paints a style sheet background only with this attribute set; the
    // object name is what a style sheet can select it by.
    QVERIFY(tile.testAttribute(Qt::WA_StyledBackground));
    QLabel* value = tile.findChild<QLabel*>(u"statValue"_s);
    QLabel* caption = tile.findChild<QLabel*>(u"statCaption"_s);
    QVERIFY(value && caption);
    // Until a value is set the tile shows a dash, not an empty line.
    QCOMPARE(value->text(), u"–"_s);
    QCOMPARE(caption->text(), u"dabei seit"_s);
    QVERIFY(caption->wordWrap());
    tile.set_value(u"03.02.2025"_s);
    QCOMPARE(value->text(), u"03.02.2025"_s);

    Card card;
    QCOMPARE(card.objectName(), u"card"_s);
    QVERIFY(card.testAttribute(Qt::WA_StyledBackground));
}

void TestWidgets::wood_panel_flat_or_tiled_under_shading() {
    constexpr int height = 350;
    // Recomputes the shading's alpha for a pixel row, measured at the row's middle. It runs from
    // top to middle over the first 35 % of the height and from middle to bottom over the rest.
    // With {70, 16, 90}, row 122 gives t = 122.5 / 350 = 0.35 and so exactly 16, while row 60
    // gives about 43.
    const auto alpha_at = [](const theme::Shading& shading, int row) {
        const double t = (row + 0.5) / height;
        return t <= 0.35 ? shading.top + (shading.middle - shading.top) * t / 0.35
                         : shading.middle + (shading.bottom - shading.middle) * (t - 0.35) / 0.65;
    };

    theme::use_palette(u"nachtblau"_s);
    {
        WoodPanel panel;
        QCOMPARE(panel.objectName(), u"woodPanel"_s);
        panel.resize(300, height);
        const QImage image = render(panel);
        const QColor base(u"#1b2634"_s);
        for (const int row : {0, 60, 122, 200, 349}) {
            const QColor expected = shaded(base, alpha_at({70, 16, 90}, row));
            QVERIFY2(near(image.pixelColor(10, row), expected),
                     qPrintable(u"row %1: %2 instead of %3"_s.arg(row).arg(
                         image.pixelColor(10, row).name(), expected.name())));
            // This palette has no grain, so two columns far apart must match exactly within a row.
            QCOMPARE(image.pixelColor(290, row), image.pixelColor(10, row));
        }
    }

    theme::use_palette(u"ahorn"_s);
    WoodPanel panel;
    panel.resize(300, height);
    const QImage image = render(panel);
    const QImage tile = theme::wood_texture().toImage();
    // The grain is tiled from the top-left corner: column 259 shows the tile's column 3,
    // row 300 its row 44.
    for (const auto& [x, y] : {std::pair{3, 10}, std::pair{259, 10}, std::pair{3, 300},
                               std::pair{259, 300}, std::pair{120, 122}}) {
        // The modulo repeats the 256 pixel tile, whereas the shading goes by the panel's own row
        // and does not repeat.
        const QColor expected = shaded(tile.pixelColor(x % 256, y % 256), alpha_at({38, 8, 46}, y));
        QVERIFY2(near(image.pixelColor(x, y), expected),
                 qPrintable(u"(%1, %2): %3 instead of %4"_s.arg(x).arg(y).arg(
                     image.pixelColor(x, y).name(), expected.name())));
    }
}

void TestWidgets::wood_panel_takes_new_palette_on_refresh() {
    WoodPanel panel;
    panel.resize(200, 100);
    theme::use_palette(u"nachtblau"_s);
    // Until its refresh the panel keeps the grain it took from the old palette.
    QImage image = render(panel);
    QVERIFY(image.pixelColor(10, 50) != image.pixelColor(10, 53));

    panel.refresh_theme();
    image = render(panel);
    // With the flat palette taken over, a row has one colour across its whole width.
    for (int x : {10, 100, 190}) {
        QCOMPARE(image.pixelColor(x, 50), image.pixelColor(10, 50));
    }
    // Row 35 of 100 lies at t = 0.355, just past the middle stop, where the alpha is about 16.6;
    // the tolerance of 3 covers using 16.
    QVERIFY(near(image.pixelColor(10, 35), shaded(QColor(u"#1b2634"_s), 16), 3));
}

// The photo is scaled by the larger of 1000 / width and 160 / height and then centred, so it fills
// the banner and overhangs in one direction at most. For 4000 x 200 the factors are 0.25 and 0.8;
// 0.8 gives 3200 x 160, and x = (1000 - 3200) / 2 = -1100.
void TestWidgets::banner_photo_covers_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("placed");

    QTest::addRow("wide photo") << QSize(2000, 400) << QRect(0, -20, 1000, 200);
    QTest::addRow("very wide photo cut at the sides")
        << QSize(4000, 200) << QRect(-1100, 0, 3200, 160);
    QTest::addRow("square photo") << QSize(400, 400) << QRect(0, -420, 1000, 1000);
    QTest::addRow("small photo is enlarged") << QSize(100, 40) << QRect(0, -120, 1000, 400);
    // The overhang of one pixel puts x at -0.5. It has to become -1; integer division in C++ would
    // cut it to 0.
    QTest::addRow("odd overhang rounds down") << QSize(1001, 160) << QRect(-1, 0, 1001, 160);
}

void TestWidgets::banner_photo_covers() {
    QFETCH(QSize, picture);
    QFETCH(QRect, placed);
    QCOMPARE(TitleHeader::cover_rect(picture, QSize(1000, 160)), placed);
}

void TestWidgets::banner_recolours_on_refresh() {
    TitleHeader header(u"Taktstube"_s, u"Übebegleiter für die Steirische Harmonika"_s);
    QCOMPARE(header.objectName(), u"titleHeader"_s);
    QCOMPARE(header.height(), 160);
    QCOMPARE(header.sizeHint(), QSize(800, 160));
    QCOMPARE(header.title_label()->text(), u"Taktstube"_s);
    QCOMPARE(header.title_family(), u"Great Vibes"_s);
    QCOMPARE(header.title_shadow()->blurRadius(), 26.0);
    QCOMPARE(header.title_shadow()->offset(), QPointF(0, 3));

    QVERIFY(header.title_label()->styleSheet().contains(u"#f2cd84"_s));
    QVERIFY(header.title_label()->styleSheet().contains(u"'Great Vibes'"_s));
    QCOMPARE(header.title_shadow()->color(), QColor(0, 0, 0, 235));
    QVERIFY(header.subtitle_label()->styleSheet().contains(u"#c0a37c"_s));

    theme::use_palette(u"ahorn"_s);
    // The labels carry their colours in style sheets and the shadow holds its own, so the new
    // palette reaches them through this call.
    header.refresh_theme();
    QVERIFY(header.title_label()->styleSheet().contains(u"#6b460c"_s));
    QCOMPARE(header.title_shadow()->color(), QColor(255, 250, 236, 235));
    QVERIFY(header.subtitle_label()->styleSheet().contains(u"#5c4630"_s));

    // The frame line runs along the edge in the new palette's frame colour.
    header.resize(1000, 160);
    const QImage image = render(header);
    QVERIFY2(near(image.pixelColor(500, 159), QColor(u"#a8834f"_s)),
             qPrintable(image.pixelColor(500, 159).name()));
}

// The photo is toned while the window is built; a change of appearance meanwhile must not leave
// it in the tint of the appearance before.
void TestWidgets::banner_photo_takes_the_tint_current_when_drawn() {
    // Builds a banner under one palette and draws it under another. The refresh comes after the
    // switch, and the whole picture is returned so that the photo's tint is compared along with
    // the text and frame.
    const auto drawn = [](const QString& built_in, const QString& shown_in) {
        theme::use_palette(built_in);
        TitleHeader header(u"Taktstube"_s, QString());
        theme::use_palette(shown_in);
        header.refresh_theme();
        header.resize(1000, 160);
        return render(header);
    };
    const QImage maple = drawn(u"ahorn"_s, u"ahorn"_s);
    QCOMPARE(drawn(u"nussholz"_s, u"ahorn"_s), maple);
    // Shows that the comparison can tell the two palettes apart; otherwise the equality above
    // would prove nothing.
    QVERIFY(drawn(u"nussholz"_s, u"nussholz"_s) != maple);
}

// A field beside a taller button sits in the middle of their line, as in a box layout; what no
// longer fits starts the next line.
void TestWidgets::flow_layout_wraps_and_centres_each_line() {
    QWidget holder;
    auto* flow = new FlowLayout(&holder);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(10);
    const QList<QSize> sizes = {QSize(100, 40), QSize(80, 20), QSize(120, 30)};
    QList<QWidget*> items;
    for (const QSize& size : sizes) {
        auto* item = new QWidget;
        item->setFixedSize(size);
        flow->addWidget(item);
        items.append(item);
    }
    // Laid out directly, without showing the holder. The first two items take 100 + 10 + 80 = 190
    // of 200 pixels; the third would need 320 and wraps. The first line is 40 high, which puts the
    // 20 high item at y = 10 and the second line at 40 + 10 = 50.
    flow->setGeometry(QRect(0, 0, 200, 80));
    QCOMPARE(items.at(0)->geometry(), QRect(0, 0, 100, 40));
    QCOMPARE(items.at(1)->geometry(), QRect(110, 10, 80, 20));
    QCOMPARE(items.at(2)->geometry(), QRect(0, 50, 120, 30));
    // Both lines and the spacing between them: 40 + 10 + 30.
    QCOMPARE(flow->heightForWidth(200), 80);
}

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
