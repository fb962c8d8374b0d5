// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/theme.h"

#include <QColor>
#include <QTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// WCAG 2: relative luminance of an sRGB colour, its channels linearised.
double luminance(const QColor& colour) {
    // Channels run from 0 to 1. Near black the curve is a straight line, above that a power: 0x77
    // is 0.467 and comes out as about 0.184.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// `top` as it shows over the opaque `bottom`.
QColor drawn_over(const QColor& top, const QColor& bottom) {
    // Alpha is read from `top` alone, and the mix is made on the channels as stored, before they
    // are linearised. Black with alpha 127 over white leaves about 0.502 in each channel.
    const double alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1.0 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1.0 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1.0 - alpha));
}

double contrast(const QColor& foreground, const QColor& background) {
    // Luminance takes no account of alpha, so a translucent foreground is flattened onto its
    // background first.
    const double first = luminance(drawn_over(foreground, background));
    const double second = luminance(background);
    // Dividing the lighter by the darker makes the order of the colours irrelevant. Black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Building the rows switches the palette in use, so the default is put back after the last
    // test.
    void cleanupTestCase() { theme::use_palette(theme::DEFAULT_PALETTE); }

    // Figures published with WCAG, so that the pairs below are measured right.
    void ratio_matches_the_published_figures_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::addRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::addRow("lightest grey passing AA") << QColor(0x767676) << QColor(Qt::white) << 4.54;
        QTest::addRow("just failing") << QColor(0x777777) << QColor(Qt::white) << 4.48;
        QTest::addRow("half black over white is mid grey")
            << QColor(0, 0, 0, 127) << QColor(Qt::white) << 3.95;
    }

    void ratio_matches_the_published_figures() {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        // The expected figures have two decimals, so the ratio is rounded likewise before they are
        // compared.
        QCOMPARE(std::round(contrast(foreground, background) * 100) / 100, ratio);
    }

    // Every pair of text, border, symbol or focus ring and what it is drawn on, as the
    // stylesheet lists them, in every appearance.
    void pairs_reach_their_contrast_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("minimum");
        for (const theme::Palette* palette : theme::PALETTES) {
            // The pairs are read while their palette is in use. The rows keep the colours
            // themselves, so a later switch does not alter them.
            theme::use_palette(palette->name);
            const QList<theme::ColourPair> pairs = theme::contrast_pairs();
            // Without this check a palette that lists no pairs would add no rows and go unnoticed.
            QVERIFY(!pairs.isEmpty());
            for (const theme::ColourPair& pair : pairs) {
                QTest::addRow("%s: %s", qPrintable(palette->name), qPrintable(pair.name))
                    << pair.name << pair.foreground << pair.background << pair.minimum;
            }
        }
    }

    void pairs_reach_their_contrast() {
        QFETCH(QString, name);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, minimum);
        const double ratio = contrast(foreground, background);
        const QString figures = u"%1 on %2 is %3:1, needs %4:1"_s.arg(
            foreground.name(foreground.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb),
            background.name(), QString::number(ratio, 'f', 2), QString::number(minimum, 'f', 1));
        qInfo("%s", qPrintable(figures));
        // The unrounded ratio decides: 4.496 prints as 4.50 and still misses a minimum of 4.5.
        QVERIFY2(ratio >= minimum, qPrintable(name + u": "_s + figures));
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
