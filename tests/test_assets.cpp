// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QtEndian>
#include <QtTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

struct WavInfo {
    bool valid = false;
    int channels = 0;
    int sample_rate = 0;
    int bits = 0;
    QList<qint16> samples;
};

// Reads a canonical PCM WAV file chunk by chunk; anything unexpected leaves it invalid.
WavInfo read_wav(const QString& path) {
    WavInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return info;
    }
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE") {
        return info;
    }
    bool format_seen = false;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(data.constData() + at + 4);
        const char* body = data.constData() + at + 8;
        if (at + 8 + qsizetype(size) > data.size()) {
            return info;
        }
        if (id == "fmt " && size >= 16) {
            if (qFromLittleEndian<quint16>(body) != 1) {
                return info; // not plain PCM
            }
            info.channels = qFromLittleEndian<quint16>(body + 2);
            info.sample_rate = int(qFromLittleEndian<quint32>(body + 4));
            info.bits = qFromLittleEndian<quint16>(body + 14);
            format_seen = true;
        } else if (id == "data" && format_seen && info.bits == 16) {
            for (quint32 i = 0; i + 1 < size; i += 2) {
                info.samples.append(qFromLittleEndian<qint16>(body + i));
            }
            info.valid = true;
            return info;
        }
        at += 8 + qsizetype(size) + (size % 2);
    }
    return info;
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asset_path_names_the_resource_directory();
    void icon_holds_several_sizes();
    void banner_is_a_wide_photograph();
    void font_provides_great_vibes();
    void sound_is_short_clean_pcm_data();
    void sound_is_short_clean_pcm();
};

void TestAssets::asset_path_names_the_resource_directory() {
    QCOMPARE(taktstube::asset_path(u"taktstube.ico"_s), u":/assets/taktstube.ico"_s);
    // No existence check: a missing file still gets its path.
    QCOMPARE(taktstube::asset_path(u"missing.png"_s), u":/assets/missing.png"_s);
}

void TestAssets::icon_holds_several_sizes() {
    const QIcon icon(taktstube::asset_path(u"taktstube.ico"_s));
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 32, 48, 256}) {
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(u"missing size %1"_s.arg(side)));
    }
    // Each size is a picture of its own, not one scaled copy: the small one must not be empty.
    const QImage small = icon.pixmap(QSize(16, 16)).toImage();
    QCOMPARE(small.size(), QSize(16, 16));
    QVERIFY(small.pixelColor(8, 8).alpha() == 255);
}

void TestAssets::banner_is_a_wide_photograph() {
    const QString path = taktstube::asset_path(u"harmonica_keyboard_many_keys_banner.jpg"_s);
    const QImage banner(path);
    QVERIFY(!banner.isNull());
    QVERIFY(banner.width() > banner.height());
    // Tall enough to cover the 160-pixel banner without being blown up much.
    QVERIFY(banner.height() >= 320);
}

void TestAssets::font_provides_great_vibes() {
    const int id =
        QFontDatabase::addApplicationFont(taktstube::asset_path(u"GreatVibes-Regular.ttf"_s));
    QVERIFY(id >= 0);
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(u"Great Vibes"_s));
}

void TestAssets::sound_is_short_clean_pcm_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("longest_ms");
    QTest::addRow("click") << u"click.wav"_s << 150;
    QTest::addRow("woodblock") << u"woodblock.wav"_s << 150;
    QTest::addRow("bell") << u"bell.wav"_s << 400;
}

void TestAssets::sound_is_short_clean_pcm() {
    QFETCH(QString, name);
    QFETCH(int, longest_ms);
    // The metronome forms these paths itself, beside its code rather than under the assets.
    const WavInfo wav = read_wav(u":/sounds/"_s + name);
    QVERIFY(wav.valid);
    QCOMPARE(wav.channels, 1);
    QCOMPARE(wav.sample_rate, 44100);
    QCOMPARE(wav.bits, 16);

    const qsizetype count = wav.samples.size();
    const double ms = 1000.0 * double(count) / wav.sample_rate;
    QVERIFY2(ms >= 20 && ms <= longest_ms, qPrintable(u"%1 ms"_s.arg(ms)));

    int peak = 0;
    for (const qint16 s : wav.samples) {
        peak = std::max(peak, std::abs(int(s)));
    }
    const double peak_db = 20.0 * std::log10(peak / 32768.0);
    QVERIFY2(peak_db > -4.5 && peak_db < -1.5, qPrintable(u"peak %1 dBFS"_s.arg(peak_db)));

    // A beat sound must hit at once: its loudest moment lies in the first five milliseconds.
    int early_peak = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(count, wav.sample_rate / 200); ++i) {
        early_peak = std::max(early_peak, std::abs(int(wav.samples.at(i))));
    }
    QVERIFY(early_peak >= peak * 0.9);

    // It must fade out rather than stop mid-swing, which clicks at every beat.
    QVERIFY(std::abs(int(wav.samples.last())) <= peak / 200);
}

QTEST_MAIN(TestAssets)
#include "test_assets.moc"
