#include "app/app.h"
#include "app/metronome_widget.h"
#include "core/repository.h"
#include "test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Remembers every click and sound instead of sounding them.
class FakePlayer : public SoundPlayer {
public:
    void set_sound(const QString& name) override {
        if (!metronome::METRONOME_SOUND_NAMES.contains(name))
            throw InvalidArgument(u"Unbekannter Klang: %1"_s.arg(name));
        sound = name;
    }
    void play(bool accented) override {
        volumes.append(accented ? metronome::ACCENT_VOLUME : metronome::BEAT_VOLUME);
    }

    QString sound;
    QList<double> volumes;
};

struct Metronome {
    FakePlayer player;
    QSettings settings;
    MetronomeWidget widget{nullptr, &player, &settings};

    std::optional<int> lamp() const { return widget.beat_indicator()->active_beat(); }
};

} // namespace

class TestMetronomeWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }
    void init() { QSettings().clear(); }

    void starts_at_70_in_two_four_with_a_precise_timer() {
        Metronome m;
        QCOMPARE(m.widget.tempo_box()->value(), 70);
        QCOMPARE(m.widget.tempo_box()->minimum(), 30);
        QCOMPARE(m.widget.tempo_box()->maximum(), 240);
        QCOMPARE(m.widget.rhythm_chooser()->currentText(), u"Zweivierteltakt"_s);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 2);
        QCOMPARE(m.widget.beat_timer()->timerType(), Qt::PreciseTimer);
        QCOMPARE(m.widget.start_button()->text(), u"Metronom starten"_s);
        QVERIFY(m.player.volumes.isEmpty());
    }

    void beats_sound_at_once_accented_then_in_turn() {
        Metronome m;
        QTest::mouseClick(m.widget.start_button(), Qt::LeftButton);
        QVERIFY(m.widget.is_running());
        QCOMPARE(m.widget.start_button()->text(), u"Metronom stoppen"_s);
        QCOMPARE(m.widget.beat_timer()->interval(), 857);
        // The first click comes with the start, not one interval later.
        QCOMPARE(m.player.volumes, QList<double>{1.0});
        QCOMPARE(m.lamp(), 0);
        m.widget.tick();
        QCOMPARE(m.lamp(), 1);
        m.widget.tick();
        QCOMPARE(m.lamp(), 0);
        QCOMPARE(m.player.volumes, (QList<double>{1.0, 0.45, 1.0}));

        QTest::mouseClick(m.widget.start_button(), Qt::LeftButton);
        QVERIFY(!m.widget.is_running());
        QCOMPARE(m.lamp(), std::nullopt);
        QCOMPARE(m.widget.start_button()->text(), u"Metronom starten"_s);
        // Starting again begins a new bar, even after a bar left half-way.
        m.widget.toggle();
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.lamp(), 0);
    }

    void three_eight_counts_eighths() {
        Metronome m;
        m.widget.rhythm_chooser()->setCurrentText(u"Dreiachteltakt"_s);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);
        m.widget.toggle();
        QCOMPARE(m.widget.beat_timer()->interval(), 429);
        m.widget.tick();
        m.widget.tick();
        m.widget.tick();
        QCOMPARE(m.player.volumes, (QList<double>{1.0, 0.45, 0.45, 1.0}));
    }

    void tempo_change_keeps_the_bar_position() {
        Metronome m;
        m.widget.rhythm_chooser()->setCurrentText(u"Viervierteltakt"_s);
        m.widget.toggle();
        m.widget.tick();
        QCOMPARE(m.widget.beat_index(), 2);
        m.widget.tempo_box()->setValue(100);
        QCOMPARE(m.widget.beat_timer()->interval(), 600);
        QVERIFY(m.widget.is_running());
        // Counting afresh from the change.
        QVERIFY(m.widget.beat_timer()->remainingTime() > 500);
        QCOMPARE(m.widget.beat_index(), 2);
        m.widget.tick();
        QCOMPARE(m.lamp(), 2);
        QCOMPARE(m.player.volumes.last(), 0.45);
    }

    void tempo_change_while_stopped_waits_for_the_start() {
        Metronome m;
        m.widget.tempo_box()->setValue(120);
        QVERIFY(!m.widget.is_running());
        m.widget.toggle();
        QCOMPARE(m.widget.beat_timer()->interval(), 500);
    }

    void rhythm_change_starts_a_new_bar() {
        Metronome m;
        m.widget.toggle();
        QCOMPARE(m.widget.beat_index(), 1);
        m.widget.rhythm_chooser()->setCurrentText(u"Dreivierteltakt"_s);
        QCOMPARE(m.widget.beat_index(), 0);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);
        QCOMPARE(m.lamp(), std::nullopt);
        QVERIFY(m.widget.is_running());
        m.widget.tick();
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.lamp(), 0);
    }

    void half_typed_names_keep_silent_and_keep_the_sound() {
        Metronome m;
        m.widget.toggle();
        const int clicks = int(m.player.volumes.size());
        m.widget.rhythm_chooser()->setEditText(u"Dreiv"_s);
        QCOMPARE(m.widget.beat_index(), 0);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 2);
        m.widget.tick();
        QCOMPARE(m.player.volumes.size(), clicks);
        QVERIFY(m.widget.is_running());
        m.widget.rhythm_chooser()->setEditText(u"Dreivierteltakt"_s);
        m.widget.tick();
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);

        // Taking over a piece mends a half-typed rhythm, even over the entry chosen before.
        m.widget.rhythm_chooser()->setEditText(u"Drei"_s);
        m.widget.take_over(70, u"Walzer"_s);
        QCOMPARE(m.widget.rhythm_chooser()->currentText(), u"Dreivierteltakt"_s);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);

        m.widget.sound_chooser()->setEditText(u"Glo"_s);
        QCOMPARE(m.player.sound, u"Klick"_s);
        m.widget.sound_chooser()->setEditText(u"Glocke"_s);
        QCOMPARE(m.player.sound, u"Glocke"_s);
    }

    void take_over_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("expected_bpm");
        QTest::addColumn<QString>("expected_rhythm");
        QTest::addColumn<bool>("new_bar");
        QTest::addRow("waltz") << 96 << u"Walzer"_s << 96 << u"Dreivierteltakt"_s << true;
        QTest::addRow("modern keeps the rhythm")
            << 96 << u"Modern"_s << 96 << u"Zweivierteltakt"_s << false;
        QTest::addRow("no category") << 88 << QString() << 88 << u"Zweivierteltakt"_s << false;
        QTest::addRow("polka, same rhythm")
            << 80 << u"Polka"_s << 80 << u"Zweivierteltakt"_s << false;
        QTest::addRow("clamped above")
            << 300 << u"Marsch"_s << 240 << u"Zweivierteltakt"_s << false;
        QTest::addRow("clamped below") << 10 << u"Landler"_s << 30 << u"Dreivierteltakt"_s << true;
    }
    void take_over() {
        QFETCH(int, bpm);
        QFETCH(QString, category);
        QFETCH(int, expected_bpm);
        QFETCH(QString, expected_rhythm);
        QFETCH(bool, new_bar);
        Metronome m;
        m.widget.toggle();
        QCOMPARE(m.widget.beat_index(), 1);
        m.widget.take_over(bpm, category);
        QVERIFY(m.widget.is_running());
        QCOMPARE(m.widget.tempo_box()->value(), expected_bpm);
        QCOMPARE(m.widget.rhythm_chooser()->currentText(), expected_rhythm);
        QCOMPARE(m.widget.beat_timer()->interval(), m.widget.beat_interval());
        QCOMPARE(m.widget.beat_index(), new_bar ? 0 : 1);

        // A stopped metronome stays stopped.
        m.widget.toggle();
        m.widget.take_over(bpm, category);
        QVERIFY(!m.widget.is_running());
    }

    void take_over_of_what_is_set_leaves_the_beat_alone() {
        Metronome m;
        m.widget.toggle();
        QSignalSpy tempo(m.widget.tempo_box(), &QSpinBox::valueChanged);
        QSignalSpy rhythm(m.widget.rhythm_chooser(), &QComboBox::currentTextChanged);
        m.widget.take_over(70, u"Polka"_s);
        QCOMPARE(tempo.count(), 0);
        QCOMPARE(rhythm.count(), 0);
        QCOMPARE(m.widget.beat_index(), 1);
        QCOMPARE(m.player.volumes.size(), 1);
    }

    void default_sound_is_saved_and_restored() {
        {
            Metronome m;
            QCOMPARE(m.widget.sound_chooser()->currentText(), u"Klick"_s);
            QCOMPARE(m.player.sound, u"Klick"_s);
            QCOMPARE(m.widget.default_sound_label()->text(), u"Standard: Klick"_s);
            m.widget.sound_chooser()->setCurrentText(u"Glocke"_s);
            QCOMPARE(m.player.sound, u"Glocke"_s);
            // Choosing alone stores nothing.
            QCOMPARE(m.widget.default_sound_label()->text(), u"Standard: Klick"_s);
            QTest::mouseClick(m.widget.save_sound_button(), Qt::LeftButton);
            QCOMPARE(m.widget.default_sound_label()->text(), u"Standard: Glocke"_s);
        }
        QSettings fresh;
        QCOMPARE(fresh.value(app::DEFAULT_SOUND_SETTING).toString(), u"Glocke"_s);
        Metronome next;
        QCOMPARE(next.widget.sound_chooser()->currentText(), u"Glocke"_s);
        QCOMPARE(next.player.sound, u"Glocke"_s);
        QCOMPARE(next.widget.default_sound_label()->text(), u"Standard: Glocke"_s);
        // Tempo and rhythm are not kept.
        QCOMPARE(next.widget.tempo_box()->value(), 70);
    }

    void invalid_stored_sound_falls_back_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addRow("unknown name") << QVariant(u"Trommel"_s);
        QTest::addRow("other letter case") << QVariant(u"glocke"_s);
        QTest::addRow("a number") << QVariant(2);
        QTest::addRow("a list") << QVariant(QStringList{u"Glocke"_s});
    }
    void invalid_stored_sound_falls_back() {
        QFETCH(QVariant, stored);
        QSettings().setValue(app::DEFAULT_SOUND_SETTING, stored);
        Metronome m;
        QCOMPARE(m.widget.sound_chooser()->currentText(), u"Klick"_s);
        QCOMPARE(m.player.sound, u"Klick"_s);
        QCOMPARE(m.widget.default_sound_label()->text(), u"Standard: Klick"_s);
    }
};

QTEST_MAIN(TestMetronomeWidget)
#include "test_metronome_widget.moc"
