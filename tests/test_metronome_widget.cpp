// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"
#include "app/practice/metronome_widget.h"
#include "core/repository.h"
#include "test_support.h"

#include <QCheckBox>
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

// Drives the metronome widget by hand and compares what it clicks, lights, counts and stores. Most
// tests build a `Metronome`, start it with `toggle()`, which gives the first click, and call
// `tick()` for each later beat, so no test waits for the beat timer. The clicks land in
// `FakePlayer`, while lamp, bar position, tempo and timer interval are read from the widget.
// Trainer tests go through `raises_over()`, which turns a run of beats into a list of tempo
// changes. The settings are the one state that outlives a widget, so they are emptied before each
// test, and the tests of stored values build a widget after writing them.
Q_DECLARE_METATYPE(metronome::TempoTrainer)

namespace {
// Beats (the first click is 0) that brought a new tempo, with that tempo.
using Raises = QList<QPair<int, int>>;
} // namespace

namespace {

// Remembers every click and sound instead of sounding them.
class FakePlayer : public SoundPlayer {
public:
    // Throws on an unknown name before storing anything, so a widget that handed on an unchecked
    // stored name would fail its test loudly, and `sound` keeps the last valid name.
    void set_sound(const QString& name) override {
        if (!metronome::METRONOME_SOUND_NAMES.contains(name))
            throw InvalidArgument(u"Unbekannter Klang: %1"_s.arg(name));
        sound = name;
    }
    // Keeps the volume instead of the flag. The tests compare with the literal values 1.0 for an
    // accent and 0.45 for a plain beat, so a change to either constant shows up here.
    void play(bool accented) override {
        volumes.append(accented ? metronome::ACCENT_VOLUME : metronome::BEAT_VOLUME);
    }

    QString sound;
    // One entry per click in the order played, the click of the start included; nothing empties it
    // during a test.
    QList<double> volumes;
};

// The widget is declared last because it is given the addresses of the player and the settings:
// members are built in this order and destroyed in reverse, so both outlive it.
struct Metronome {
    FakePlayer player;
    QSettings settings;
    MetronomeWidget widget{nullptr, &player, &settings};

    // Empty when no lamp is lit, as after a stop or right after a change of rhythm.
    std::optional<int> lamp() const { return widget.beat_indicator()->active_beat(); }

    // Plays `beats` beats, numbered from `first_beat` (0 starts the card), and notes each beat
    // that brought a new tempo.
    Raises raises_over(int beats, int first_beat = 0) {
        // The starting tempo is read anew on every call, so a tempo set by hand between two calls
        // is not listed as a raise. Any difference counts, a fall as well as a rise.
        Raises raises;
        int tempo = widget.tempo_box()->value();
        for (int beat = first_beat; beat < first_beat + beats; ++beat) {
            // Beat 0 is the click that `toggle()` itself gives, so the metronome must be stopped
            // when `first_beat` is 0; a running one would be stopped instead. With a later
            // `first_beat` it must already be running.
            if (beat == 0)
                widget.toggle();
            else
                widget.tick();
            // Compared after the beat, so a raise is listed under the beat that brought it: in
            // two-four with a raise after every bar, beats 0 and 1 fill the bar and beat 2 is
            // noted.
            if (widget.tempo_box()->value() != tempo) {
                tempo = widget.tempo_box()->value();
                raises.append({beat, tempo});
            }
        }
        return raises;
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in `_data` supplies rows to the
// slot named without that ending, which then runs once per row.
class TestMetronomeWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }
    // Runs before every test function and every data row, so a sound or trainer row saved by one
    // cannot become the starting state of the next.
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
        // 60000 ms / 70 beats = 857.14, rounded to 857.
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
        // The run above stopped after three clicks, so a bar position carried over would give the
        // plain 0.45 here.
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.lamp(), 0);
    }

    void three_eight_counts_eighths() {
        Metronome m;
        m.widget.rhythm_chooser()->setCurrentText(u"Dreiachteltakt"_s);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);
        m.widget.toggle();
        // The tempo counts quarters and this bar beats eighths: 60000 / 70 / 2 = 428.57, which
        // rounds up to 429, where cutting off the fraction would give 428.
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
        // `beat_index()` is the beat that comes next, not the one sounding: after clicks 0 and 1
        // it is 2, while the lamp still shows 1.
        QCOMPARE(m.widget.beat_index(), 2);
        m.widget.tempo_box()->setValue(100);
        // 60000 / 100 = 600 ms. The running timer takes the new interval at once, without waiting
        // for the next beat.
        QCOMPARE(m.widget.beat_timer()->interval(), 600);
        QVERIFY(m.widget.is_running());
        // Counting afresh from the change.
        QVERIFY(m.widget.beat_timer()->remainingTime() > 500);
        QCOMPARE(m.widget.beat_index(), 2);
        m.widget.tick();
        QCOMPARE(m.lamp(), 2);
        // Beat 2 of four is plain; a bar begun again by the tempo change would have sounded 1.0.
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
        // The next beat is the first of the new bar. Until it sounds no lamp is lit, since the old
        // position means nothing in the new bar.
        QCOMPARE(m.widget.beat_index(), 0);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);
        QCOMPARE(m.lamp(), std::nullopt);
        QVERIFY(m.widget.is_running());
        m.widget.tick();
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.lamp(), 0);
    }

    // Rhythm and sound are fixed lists: chosen, never typed, so nothing half-typed can sound.
    void rhythm_and_sound_are_chosen_from_their_lists() {
        Metronome m;
        QVERIFY(!m.widget.rhythm_chooser()->isEditable());
        QVERIFY(!m.widget.sound_chooser()->isEditable());
        m.widget.toggle();
        m.widget.rhythm_chooser()->setCurrentText(u"Dreivierteltakt"_s);
        m.widget.tick();
        QCOMPARE(m.player.volumes.last(), 1.0);
        QCOMPARE(m.widget.beat_indicator()->beats_per_bar(), 3);
        m.widget.sound_chooser()->setCurrentText(u"Glocke"_s);
        QCOMPARE(m.player.sound, u"Glocke"_s);
    }

    void take_over_data() {
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("expected_bpm");
        QTest::addColumn<QString>("expected_rhythm");
        QTest::addColumn<bool>("new_bar");
        // `new_bar` is true only in rows whose category brings another rhythm than the two-four
        // each test starts with. A new tempo alone, as in the "modern" row, leaves the bar
        // position as it is.
        QTest::addRow("waltz") << 96 << u"Walzer"_s << 96 << u"Dreivierteltakt"_s << true;
        QTest::addRow("modern keeps the rhythm")
            << 96 << u"Modern"_s << 96 << u"Zweivierteltakt"_s << false;
        QTest::addRow("no category") << 88 << QString() << 88 << u"Zweivierteltakt"_s << false;
        QTest::addRow("polka, same rhythm")
            << 80 << u"Polka"_s << 80 << u"Zweivierteltakt"_s << false;
        // The tempo box ends at 30 and 240, so 300 becomes 240 and 10 becomes 30, where an
        // out-of-range tempo is cut and not refused.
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
        // One click has sounded, so the index is 1 if the bar goes on and 0 if the rhythm change
        // began a new one.
        QCOMPARE(m.widget.beat_index(), new_bar ? 0 : 1);

        // A stopped metronome stays stopped.
        m.widget.toggle();
        m.widget.take_over(bpm, category);
        QVERIFY(!m.widget.is_running());
    }

    void take_over_of_what_is_set_leaves_the_beat_alone() {
        Metronome m;
        m.widget.toggle();
        // The spies are set up after the start, so they count only what `take_over()` sets off. 70
        // and two-four are already in place, so neither box may signal: a signal would restart the
        // beat or the bar.
        QSignalSpy tempo(m.widget.tempo_box(), &QSpinBox::valueChanged);
        QSignalSpy rhythm(m.widget.rhythm_chooser(), &QComboBox::currentTextChanged);
        m.widget.take_over(70, u"Polka"_s);
        QCOMPARE(tempo.count(), 0);
        QCOMPARE(rhythm.count(), 0);
        QCOMPARE(m.widget.beat_index(), 1);
        // Still only the click of the start; taking over adds none.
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
        // The first widget is gone by now, so this value and the choice of the next widget can
        // come only from the settings.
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
        // Qt turns a list with exactly one entry into that entry when asked for a string, so this
        // row passes only if the widget looks at the stored type too.
        QTest::addRow("a list") << QVariant(QStringList{u"Glocke"_s});
    }
    void invalid_stored_sound_falls_back() {
        QFETCH(QVariant, stored);
        // Written before the widget is built, because it picks its sound from the settings while
        // it is being constructed.
        QSettings().setValue(app::DEFAULT_SOUND_SETTING, stored);
        Metronome m;
        QCOMPARE(m.widget.sound_chooser()->currentText(), u"Klick"_s);
        QCOMPARE(m.player.sound, u"Klick"_s);
        QCOMPARE(m.widget.default_sound_label()->text(), u"Standard: Klick"_s);
    }
    // The trainer counts whole bars: the raise comes with the first beat of the bar after them.
    void trainer_raises_after_whole_bars_data() {
        QTest::addColumn<QString>("rhythm");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("limit");
        QTest::addColumn<Raises>("raises");
        // Two bars of two are four beats, so raises fall on beats 4, 8 and 12. At 76 the limit is
        // reached and the rest of the 30 beats brings none.
        QTest::addRow("+2 every 2 bars of two-four, up to 76")
            << u"Zweivierteltakt"_s << 2 << 2 << 76 << Raises{{4, 72}, {8, 74}, {12, 76}};
        // From 80 a full step would give 85; the limit cuts it to 82.
        QTest::addRow("+5 every bar of three-eight, the last step cut at 82")
            << u"Dreiachteltakt"_s << 5 << 1 << 82 << Raises{{3, 75}, {6, 80}, {9, 82}};
        // Three bars of four are 12 beats. A third raise would come at beat 36, after the 30
        // played.
        QTest::addRow("+3 every 3 bars of four-four")
            << u"Viervierteltakt"_s << 3 << 3 << 240 << Raises{{12, 73}, {24, 76}};
        // A limit under the current tempo of 70 stops the raises but does not pull the tempo down
        // to 60.
        QTest::addRow("limit below the tempo") << u"Zweivierteltakt"_s << 2 << 1 << 60 << Raises{};
    }
    void trainer_raises_after_whole_bars() {
        QFETCH(QString, rhythm);
        QFETCH(int, step);
        QFETCH(int, bars);
        QFETCH(int, limit);
        QFETCH(Raises, raises);
        Metronome m;
        m.widget.rhythm_chooser()->setCurrentText(rhythm);
        m.widget.trainer_step_box()->setValue(step);
        m.widget.trainer_bars_box()->setValue(bars);
        m.widget.trainer_limit_box()->setValue(limit);
        // A click flips the box, so the check below also depends on the trainer being off in empty
        // settings.
        m.widget.trainer_box()->click();
        QVERIFY(m.widget.trainer().on);
        QCOMPARE(m.widget.trainer_limit_box()->value(), limit);
        QCOMPARE(m.raises_over(30), raises);
        // The tempo stays at the limit, and the beat timer keeps the raised tempo.
        QCOMPARE(m.widget.tempo_box()->value(), raises.isEmpty() ? 70 : raises.last().second);
        QCOMPARE(m.widget.beat_timer()->interval(), m.widget.beat_interval());
        // Accents stay where they were.
        QCOMPARE(m.player.volumes.count(1.0), (30 + m.widget.current_rhythm().beats_per_bar() - 1) /
                                                  m.widget.current_rhythm().beats_per_bar());
    }

    void trainer_counts_afresh_after_a_change_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Raises>("raises");
        // +2 after every whole bar of two-four; the change comes after beat 3.
        QTest::addRow("none") << QString() << Raises{{2, 72}, {4, 74}, {6, 76}, {8, 78}};
        // The bar under the hand's change is not whole at its tempo; counting begins at beat 4.
        QTest::addRow("tempo by hand") << u"tempo"_s << Raises{{2, 72}, {6, 82}, {8, 84}};
        // A new bar of three begins at beat 4.
        QTest::addRow("rhythm") << u"rhythm"_s << Raises{{2, 72}, {7, 74}};
        // Switched on late, the trainer waits for the next whole bar.
        QTest::addRow("switched on late") << u"on"_s << Raises{{6, 72}, {8, 74}};
    }
    void trainer_counts_afresh_after_a_change() {
        QFETCH(QString, change);
        QFETCH(Raises, raises);
        Metronome m;
        m.widget.trainer_step_box()->setValue(2);
        m.widget.trainer_bars_box()->setValue(1);
        m.widget.trainer_limit_box()->setValue(90);
        // On from the first beat in every row but "switched on late", which turns it on after beat
        // 3.
        m.widget.trainer_box()->setChecked(change != u"on"_s);
        Raises seen = m.raises_over(4);
        if (change == u"tempo"_s)
            m.widget.tempo_box()->setValue(80);
        else if (change == u"rhythm"_s)
            m.widget.rhythm_chooser()->setCurrentText(u"Dreivierteltakt"_s);
        else if (change == u"on"_s)
            m.widget.trainer_box()->setChecked(true);
        // Goes on with beats 4 to 9 of the same run. The change was made between the two calls, so
        // `seen` lists only what the trainer did.
        seen += m.raises_over(6, 4);
        QCOMPARE(seen, raises);
    }

    // Stopped, the trainer's run gives the tempo back to where it started, so the next run
    // climbs the same way; a tempo set by hand during the run becomes that start.
    void stop_returns_the_trainer_to_its_start() {
        Metronome m;
        m.widget.trainer_bars_box()->setValue(1);
        m.widget.trainer_box()->setChecked(true);
        // Step and limit keep their defaults of 2 and 120; only the bars are set, to 1.
        QCOMPARE(m.raises_over(6), (Raises{{2, 72}, {4, 74}}));
        m.widget.toggle();
        QVERIFY(!m.widget.is_running());
        QCOMPARE(m.widget.tempo_box()->value(), 70);
        // The same first raise as before, from 70 again and not from the 74 reached last time.
        QCOMPARE(m.raises_over(4), (Raises{{2, 72}}));
        QCOMPARE(m.widget.beat_timer()->interval(), metronome::interval_milliseconds(72));
        m.widget.tempo_box()->setValue(80);
        // Beat 6 raises the tempo to 82, so the stop that follows has something to undo and must
        // end at 80, not at the 70 this run began with.
        m.raises_over(4, 4);
        m.widget.toggle();
        QCOMPARE(m.widget.tempo_box()->value(), 80);

        // Switched on during a run, the trainer returns to the tempo it found.
        m.widget.trainer_box()->setChecked(false);
        m.raises_over(4);
        m.widget.trainer_box()->setChecked(true);
        // The trainer came on after beat 3 at 80, so beats 6 and 8 bring raises. They must happen,
        // or the return to 80 below would prove nothing.
        m.raises_over(6, 4);
        QVERIFY(m.widget.tempo_box()->value() > 80);
        m.widget.toggle();
        QCOMPARE(m.widget.tempo_box()->value(), 80);

        // Without the trainer the tempo stays where it is.
        m.widget.trainer_box()->setChecked(false);
        m.widget.tempo_box()->setValue(90);
        m.raises_over(4);
        m.widget.toggle();
        QCOMPARE(m.widget.tempo_box()->value(), 90);
    }

    void take_over_fills_the_limit_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("limit");
        QTest::addRow("target tempo") << 132 << 132;
        QTest::addRow("above the range") << 300 << 240;
        // A target of 0 stands for none and leaves the limit at its default of 120 instead of
        // clamping it to the lowest tempo.
        QTest::addRow("no target") << 0 << 120;
    }
    void take_over_fills_the_limit() {
        QFETCH(int, target);
        QFETCH(int, limit);
        Metronome m;
        m.widget.take_over(96, u"Walzer"_s, target);
        QCOMPARE(m.widget.trainer_limit_box()->value(), limit);
        QCOMPARE(m.widget.tempo_box()->value(), 96);
        QCOMPARE(m.widget.rhythm_chooser()->currentText(), u"Dreivierteltakt"_s);
        // Filling the limit switches nothing on.
        QVERIFY(!m.widget.trainer().on);
    }

    void trainer_row_is_remembered() {
        {
            Metronome m;
            // The values are on, step, bars and limit in that order; these are the defaults with
            // empty settings.
            QCOMPARE(m.widget.trainer(), (metronome::TempoTrainer{false, 2, 4, 120}));
            m.widget.trainer_box()->setChecked(true);
            m.widget.trainer_step_box()->setValue(5);
            m.widget.trainer_bars_box()->setValue(8);
            // 70 and an empty category change neither tempo nor rhythm, so this only moves the
            // limit, which must be stored just like a value set in its own box.
            m.widget.take_over(70, QString(), 110);
        }
        Metronome next;
        QCOMPARE(next.widget.trainer(), (metronome::TempoTrainer{true, 5, 8, 110}));
        QCOMPARE(next.widget.trainer_box()->isChecked(), true);
    }

    void stored_trainer_is_checked_data() {
        QTest::addColumn<QVariant>("on");
        QTest::addColumn<QVariant>("step");
        QTest::addColumn<QVariant>("bars");
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<metronome::TempoTrainer>("expected");
        QTest::addRow("text as the settings file keeps it")
            << QVariant(u"true"_s) << QVariant(u"3"_s) << QVariant(u"6"_s) << QVariant(u"150"_s)
            << metronome::TempoTrainer{true, 3, 6, 150};
        // Each number is cut to its own range: step 50 to 20, bars 0 to 1, limit 500 to 240.
        QTest::addRow("outside the ranges are clamped")
            << QVariant(true) << QVariant(50) << QVariant(0) << QVariant(500)
            << metronome::TempoTrainer{true, 20, 1, 240};
        // Qt reads any text other than an empty one, "0" or "false" as true, so "ja" comes out as
        // off only because the widget is stricter than a plain conversion.
        QTest::addRow("no numbers give the defaults")
            << QVariant(u"ja"_s) << QVariant(u"viel"_s) << QVariant(QStringList{u"4"_s})
            << QVariant(u"schnell"_s) << metronome::TempoTrainer{false, 2, 4, 120};
    }
    void stored_trainer_is_checked() {
        QFETCH(QVariant, on);
        QFETCH(QVariant, step);
        QFETCH(QVariant, bars);
        QFETCH(QVariant, limit);
        QSettings settings;
        settings.setValue(app::TRAINER_SETTING, on);
        settings.setValue(app::TRAINER_STEP_SETTING, step);
        settings.setValue(app::TRAINER_BARS_SETTING, bars);
        settings.setValue(app::TRAINER_LIMIT_SETTING, limit);
        Metronome m;
        // Fetches the `expected` column by name and compares all four values at once; the column
        // can hold a `TempoTrainer` because the type is declared to Qt's meta types at the top.
        QTEST(m.widget.trainer(), "expected");
    }

    // No server to record from: the button says why it is off, and the metronome runs as ever.
    void without_a_microphone_recording_is_off() {
        // Kept so that the variable can be put back: it belongs to the whole process, and later
        // tests would inherit the dead address.
        const QByteArray before = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/taktstube-native");
        MetronomeWidget widget;
        // Set after the variable, the widget finds no server at that path. The tooltip is polled
        // because the answer may arrive only once events are processed.
        QTRY_COMPARE(widget.record_button()->toolTip(), MetronomeWidget::NO_MICROPHONE_TEXT);
        QVERIFY(!widget.record_button()->isEnabled());
        widget.toggle();
        QVERIFY(widget.is_running());
        widget.toggle();
        QVERIFY(!widget.is_running());
        // An empty value is treated like an unset one, as `qgetenv()` returns an empty array for
        // both.
        if (before.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", before);
    }
};

// Supplies `main()` with the application object widgets need. The moc file is included below
// because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(TestMetronomeWidget)
#include "test_metronome_widget.moc"
