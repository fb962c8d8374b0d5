#include "app/metronome_sound_player.h"
#include "core/metronome.h"
#include "core/repository.h"

#include <QFile>
#include <QSoundEffect>
#include <QTest>
#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::metronome;

Q_DECLARE_METATYPE(std::function<void()>)

class TestMetronome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rhythms_in_table_order() {
        QCOMPARE(METRONOME_RHYTHM_NAMES, (QStringList{u"Zweivierteltakt"_s, u"Dreivierteltakt"_s,
                                                      u"Viervierteltakt"_s, u"Dreiachteltakt"_s}));
        QList<int> beats;
        for (qsizetype i = 0; i < METRONOME_RHYTHMS.size(); ++i) {
            QCOMPARE(METRONOME_RHYTHMS[i].name, METRONOME_RHYTHM_NAMES[i]);
            const Rhythm bar = rhythm(METRONOME_RHYTHM_NAMES[i]);
            QVERIFY(bar.accents.first());
            QCOMPARE(bar.accents.count(true), 1);
            beats.append(bar.beats_per_bar());
        }
        QCOMPARE(beats, (QList<int>{2, 3, 4, 3}));
        QCOMPARE(rhythm(u"Dreiachteltakt"_s).beat_ratio, 0.5);
        QCOMPARE(rhythm(u"Viervierteltakt"_s).beat_ratio, 1.0);
    }

    void rhythm_for_category_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("rhythm"); // empty: none of its own

        QTest::addRow("Polka") << u"Polka"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Walzer") << u"Walzer"_s << u"Dreivierteltakt"_s;
        QTest::addRow("Landler") << u"Landler"_s << u"Dreivierteltakt"_s;
        QTest::addRow("Boarischer") << u"Boarischer"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Marsch") << u"Marsch"_s << u"Zweivierteltakt"_s;
        QTest::addRow("Modern") << u"Modern"_s << QString();
        QTest::addRow("Stimmung") << u"Stimmung"_s << QString();
        QTest::addRow("no category") << QString() << QString();
        QTest::addRow("other letter case") << u"walzer"_s << QString();
    }

    void rhythm_for_category() {
        QFETCH(QString, category);
        QFETCH(QString, rhythm);
        QCOMPARE(metronome::rhythm_for_category(category),
                 rhythm.isEmpty() ? std::nullopt : std::optional<QString>(rhythm));
    }

    void interval_milliseconds_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<double>("beat_ratio");
        QTest::addColumn<int>("interval");

        QTest::addRow("70") << 70 << 1.0 << 857;
        QTest::addRow("90") << 90 << 1.0 << 667;
        QTest::addRow("150") << 150 << 1.0 << 400;
        QTest::addRow("240") << 240 << 1.0 << 250;
        QTest::addRow("30") << 30 << 1.0 << 2000;
        QTest::addRow("eighths at 70") << 70 << 0.5 << 429;
        QTest::addRow("eighths at 240") << 240 << 0.5 << 125;
        QTest::addRow("192, half to even") << 192 << 1.0 << 312;
        QTest::addRow("eighths at 160, half to even") << 160 << 0.5 << 188;
    }

    void interval_milliseconds() {
        QFETCH(int, bpm);
        QFETCH(double, beat_ratio);
        QTEST(metronome::interval_milliseconds(bpm, beat_ratio), "interval");
    }

    void refusals_data() {
        QTest::addColumn<std::function<void()>>("call");
        QTest::addColumn<QString>("message");

        const QString no_bpm = u"BPM muss größer als null sein"_s;
        const QString no_share = u"Die Zählzeit muss größer als null sein"_s;
        QTest::addRow("zero bpm") << std::function<void()>([] {
            metronome::interval_milliseconds(0);
        }) << no_bpm;
        QTest::addRow("negative bpm")
            << std::function<void()>([] { metronome::interval_milliseconds(-60); }) << no_bpm;
        QTest::addRow("zero share")
            << std::function<void()>([] { metronome::interval_milliseconds(90, 0.0); }) << no_share;
        QTest::addRow("negative share")
            << std::function<void()>([] { metronome::interval_milliseconds(90, -0.5); })
            << no_share;
        QTest::addRow("share not a number")
            << std::function<void()>([] { metronome::interval_milliseconds(90, std::nan("")); })
            << no_share;
        QTest::addRow("rhythm in lower case")
            << std::function<void()>([] { metronome::rhythm(u"dreivierteltakt"_s); })
            << u"Unbekannte Taktart: dreivierteltakt"_s;
        QTest::addRow("unknown sound") << std::function<void()>([] { sound_path(u"Trommel"_s); })
                                       << u"Unbekannter Metronomklang: Trommel"_s;
        QTest::addRow("sound in lower case")
            << std::function<void()>([] { sound_path(u"klick"_s); })
            << u"Unbekannter Metronomklang: klick"_s;
    }

    void refusals() {
        QFETCH(std::function<void()>, call);
        try {
            call();
            QFAIL("no refusal");
        } catch (const InvalidArgument& error) {
            QTEST(error.message(), "message");
        }
    }

    void sounds_are_embedded() {
        QCOMPARE(METRONOME_SOUND_NAMES, (QStringList{u"Klick"_s, u"Holzblock"_s, u"Glocke"_s}));
        QCOMPARE(sound_path(u"Klick"_s), u":/sounds/click.wav"_s);
        for (const QString& name : METRONOME_SOUND_NAMES) {
            QFile file(sound_path(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(file.read(4), QByteArray("RIFF"));
        }
    }

    void player_keeps_its_sound_after_a_refusal() {
        MetronomeSoundPlayer player;
        QCOMPARE(player.current_sound(), u"Klick"_s);
        player.set_sound(u"Glocke"_s);
        QCOMPARE(player.current_sound(), u"Glocke"_s);
        QVERIFY_THROWS_EXCEPTION(InvalidArgument, player.set_sound(u"Trommel"_s));
        QCOMPARE(player.current_sound(), u"Glocke"_s);

        auto* effect = player.findChild<QSoundEffect*>();
        QVERIFY(effect);
        QCOMPARE(effect->source(), QUrl(u"qrc:/sounds/bell.wav"_s));
        // Qt's sample cache can deadlock at exit while a sample is still loading.
        QTRY_VERIFY(effect->status() == QSoundEffect::Ready ||
                    effect->status() == QSoundEffect::Error);
    }
};

QTEST_GUILESS_MAIN(TestMetronome)
#include "test_metronome.moc"
