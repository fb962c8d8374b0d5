// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/diary/practice_dialog.h"
#include "app/common/prompts.h"
#include "core/repository.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Drives PracticeDialog against a store that is opened before and closed after each test, and
// checks what the fields show and what saving or deleting leaves behind. A test fills the store if
// it needs songs, builds the dialog with or without presets, works its widgets or calls save() and
// delete_entry() directly, then reads widgets and store. The box arrays are compared as a whole:
// index 0 is melody, 1 bass, 3 memorized and 4 an error-free run.
std::array<bool, 5> boxes(const PracticeDialog& dialog) {
    std::array<bool, 5> checked{};
    for (int stage = 0; stage < 5; ++stage) {
        checked[stage] = dialog.stage_box(stage)->isChecked();
    }
    return checked;
}

// Takes only the date and the time of day and leaves the field's time zone out, so the result
// compares directly with the moment kept in a PracticeSession.
LocalDateTime shown_moment(const PracticeDialog& dialog) {
    const QDateTime value = dialog.practiced_at_field()->dateTime();
    return {value.date(), value.time()};
}

} // namespace

class TestPracticeDialog : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    // The ids are set by add_songs() and belong to the store of the running test. Nothing resets
    // them between tests, so a test must call add_songs() before it uses them.
    qint64 m_polka = 0;  // "Annamirl Polka", 100 BPM, melody reached
    qint64 m_loose = 0;  // "Ohne Schublade", no category, 80 BPM
    qint64 m_walzer = 0; // "Zillertaler Walzer", 110 BPM, melody and bass reached
    qint64 m_part = 0;   // "Teil B" of the waltz, 95 BPM, bass and memorized reached

    // Sets up a piece with a category, one without, and one that has a part. None is filed under
    // Marsch, which the tests below use as a category with an empty list.
    void add_songs() {
        m_polka = m_fixture.store().add_song({.title = u"Annamirl Polka"_s,
                                              .current_bpm = 100,
                                              .target_bpm = 140,
                                              .melody = true,
                                              .category = u"Polka"_s});
        m_loose = m_fixture.store().add_song(
            {.title = u"Ohne Schublade"_s, .current_bpm = 80, .target_bpm = 120});
        m_walzer = m_fixture.store().add_song({.title = u"Zillertaler Walzer"_s,
                                               .current_bpm = 110,
                                               .target_bpm = 150,
                                               .melody = true,
                                               .bass = true,
                                               .category = u"Walzer"_s});
        // The waltz must be added first, since its id becomes the parent_id here. The part is
        // given no category, yet the dialog lists it under Walzer with its parent.
        m_part = m_fixture.store().add_song({.title = u"Teil B"_s,
                                             .current_bpm = 95,
                                             .target_bpm = 150,
                                             .bass = true,
                                             .memorized = true,
                                             .parent_id = m_walzer});
    }

    // The text in when must be a valid ISO date and time, because the parsed value is dereferenced
    // at once. The 20 minutes and the note are fixed, and the editing test expects exactly these.
    // Of the stage flags only error_free can be set, so an entry's boxes can differ from those of
    // its piece.
    qint64 add_session(qint64 song_id, const QString& when, int bpm, bool error_free = false) {
        return m_fixture.store().add_practice_session(
            {.song_id = song_id,
             .practiced_at = *LocalDateTime::from_iso(when),
             .duration_minutes = 20,
             .practiced_bpm = bpm,
             .notes = u"Takt 9 holpert"_s,
             .error_free = error_free});
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test, whereas init() and cleanup() surround each
    // test and each row of a data-driven one.
    void initTestCase() { testing::use_private_settings(); }

    void init() { m_fixture.open(); }

    void cleanup() { m_fixture.close(); }

    void new_entry_starts_at_the_newest_entry_with_that_pieces_tempo() {
        add_songs();
        add_session(m_polka, u"2026-07-01T10:00"_s, 100);
        add_session(m_part, u"2026-07-09T18:30"_s, 77);
        // The tempo shown is the piece's own, not the one the entry was practised at.
        m_fixture.store().update_song_tempo(m_part, 95);

        // No preset is passed, so the diary decides: the part's entry of 9 July is newer than the
        // polka's of 1 July.
        PracticeDialog dialog(m_fixture.store(), nullptr);
        QCOMPARE(dialog.windowTitle(), practice_dialog::NEW_ENTRY_TITLE);
        QCOMPARE(dialog.category_chooser()->currentText(), u"Walzer"_s);
        QCOMPARE(dialog.chosen_song_id(), m_part);
        QCOMPARE(dialog.song_chooser()->currentText(), u"Zillertaler Walzer – Teil B"_s);
        // The boxes come from the part's own flags, bass and memorized. The entry that led to the
        // part has none of them set.
        QCOMPARE(boxes(dialog), (std::array<bool, 5>{false, true, false, true, false}));
        QCOMPARE(dialog.duration_field()->value(), 30);
        // Two minutes of slack cover the time between building the dialog and this check,
        // including a change of minute.
        QVERIFY(qAbs(shown_moment(dialog).seconds_to(LocalDateTime::now())) < 120);
        // A new entry has nothing to delete, so the button does not exist at all and callers must
        // expect a null pointer.
        QCOMPARE(dialog.delete_button(), nullptr);
        // The waltz lists its piece and part only.
        QCOMPARE(dialog.song_chooser()->count(), 2);
    }

    void new_entry_on_an_empty_diary_starts_at_the_first_song() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr);
        // With no entry to start from, the category list stays on its entry for all categories,
        // and the song list holds all four songs.
        QCOMPARE(dialog.category_chooser()->currentText(), practice_dialog::ALL_CATEGORIES_LABEL);
        QCOMPARE(dialog.chosen_song_id(), m_polka);
        QCOMPARE(dialog.bpm_field()->value(), 100);
        QCOMPARE(boxes(dialog), (std::array<bool, 5>{true, false, false, false, false}));
        QCOMPARE(dialog.song_chooser()->count(), 4);
    }

    void without_songs_saving_asks_for_a_piece_first() {
        PracticeDialog dialog(m_fixture.store(), nullptr);
        QCOMPARE(dialog.song_chooser()->count(), 0);
        // With no piece to take a tempo from, the field still needs a value and shows the
        // fallback.
        QCOMPARE(dialog.bpm_field()->value(), practice_dialog::FALLBACK_BPM);
        dialog.save();
        QCOMPARE(dialog.error_label()->text(), practice_dialog::NO_SONGS_ERROR);
        // Rejected is also the result a QDialog begins with, so this shows that save() did not
        // accept the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(m_fixture.store().list_practice_sessions().isEmpty());
    }

    void suggestion_presets_piece_category_tempo_and_clock_minutes() {
        add_songs();
        add_session(m_polka, u"2026-07-01T10:00"_s, 100);
        // The preset wins over the diary, whose newest entry is the polka's, and its 96 BPM win
        // over the waltz's own 110. The boxes still come from the waltz.
        PracticeDialog dialog(m_fixture.store(), nullptr,
                              {.song_id = m_walzer, .duration_minutes = 25, .practiced_bpm = 96});
        QCOMPARE(dialog.category_chooser()->currentText(), u"Walzer"_s);
        QCOMPARE(dialog.chosen_song_id(), m_walzer);
        QCOMPARE(dialog.bpm_field()->value(), 96);
        QCOMPARE(dialog.duration_field()->value(), 25);
        QCOMPARE(boxes(dialog), (std::array<bool, 5>{true, true, false, false, false}));
    }

    void a_piece_without_category_stays_under_all() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr, {.song_id = m_loose});
        // Index 0 is the entry for all categories. A piece without a category can be found only
        // there, so the dialog must not switch to another one.
        QCOMPARE(dialog.category_chooser()->currentIndex(), 0);
        QCOMPARE(dialog.chosen_song_id(), m_loose);

        // An id that is not in the store is no error: the dialog falls back to the first song, as
        // it does on an empty diary.
        PracticeDialog unknown(m_fixture.store(), nullptr, {.song_id = 9999});
        QCOMPARE(unknown.chosen_song_id(), m_polka);
    }

    // The field holds 1 to 600 minutes, and a given value outside that range moves to the nearer
    // end: -5 becomes 1 and 900 becomes 600.
    void clock_minutes_are_clamped_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("shown");
        QTest::addRow("zero") << 0 << 1;
        QTest::addRow("negative") << -5 << 1;
        QTest::addRow("inside") << 25 << 25;
        QTest::addRow("upper end") << 600 << 600;
        QTest::addRow("too long") << 900 << 600;
    }

    void clock_minutes_are_clamped() {
        QFETCH(int, given);
        QFETCH(int, shown);
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr, {.duration_minutes = given});
        QCOMPARE(dialog.duration_field()->value(), shown);
        // The text includes the unit, which must follow the number: "1 Minute" for the clamped 0,
        // "25 Minuten" for 25.
        QCOMPARE(dialog.duration_field()->text(),
                 u"%1 %2"_s.arg(shown).arg(shown == 1 ? u"Minute"_s : u"Minuten"_s));
    }

    void switching_the_category_filters_the_pieces() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr);
        QCOMPARE(dialog.chosen_song_id(), m_polka);

        // The chosen polka is not in this category, so the choice moves to the first piece listed,
        // the waltz, and the boxes follow.
        dialog.category_chooser()->setCurrentIndex(
            dialog.category_chooser()->findText(u"Walzer"_s));
        QCOMPARE(dialog.chosen_song_id(), m_walzer);
        QCOMPARE(boxes(dialog), (std::array<bool, 5>{true, true, false, false, false}));
        // The tempo is preset only while the dialog is built.
        QCOMPARE(dialog.bpm_field()->value(), 100);

        // Index 1 is the part, listed directly after its piece. The boxes change with it from
        // melody and bass to bass and memorized.
        dialog.song_chooser()->setCurrentIndex(1);
        QCOMPARE(dialog.chosen_song_id(), m_part);
        QCOMPARE(boxes(dialog), (std::array<bool, 5>{false, true, false, true, false}));

        dialog.category_chooser()->setCurrentIndex(0);
        // Widening the list again keeps the chosen part instead of going back to the first song.
        QCOMPARE(dialog.chosen_song_id(), m_part);
        QCOMPARE(dialog.song_chooser()->count(), 4);

        dialog.category_chooser()->setCurrentIndex(
            dialog.category_chooser()->findText(u"Marsch"_s));
        QCOMPARE(dialog.song_chooser()->count(), 0);
        // An empty list leaves no piece chosen, which callers see as nullopt and not as an id of
        // 0.
        QCOMPARE(dialog.chosen_song_id(), std::nullopt);
        dialog.save();
        // The library does hold songs, so the message differs from the one for a library with
        // none.
        QCOMPARE(dialog.error_label()->text(), practice_dialog::EMPTY_CATEGORY_ERROR);
        QVERIFY(m_fixture.store().list_practice_sessions().isEmpty());
    }

    // A single hit is chosen at once, the first hit on Return, which saves nothing; the lists
    // are chosen from, never typed into.
    void the_search_chooses() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr);
        QVERIFY(!dialog.category_chooser()->isEditable());
        QVERIFY(!dialog.song_chooser()->isEditable());
        // The dialog has to be shown, otherwise the visibility check after Return would prove
        // nothing.
        dialog.show();
        // The lowercase text matches "Ohne Schublade", so case does not count. It is the only hit
        // and is chosen without a key press.
        dialog.song_search_field()->setText(u"schublade"_s);
        QCOMPARE(dialog.chosen_song_id(), m_loose);
        // The search looks at the joined name "Zillertaler Walzer – Teil B", which makes a text
        // spanning both titles a single hit.
        dialog.song_search_field()->setText(u"walzer – teil"_s);
        QCOMPARE(dialog.chosen_song_id(), m_part);
        // Both the waltz and its part match now. With two hits nothing is chosen automatically, so
        // the part stays until Return takes the first hit.
        dialog.song_search_field()->setText(u"zillertaler"_s);
        QCOMPARE(dialog.chosen_song_id(), m_part);
        QTest::keyClick(dialog.song_search_field(), Qt::Key_Return);
        QCOMPARE(dialog.chosen_song_id(), m_walzer);
        // Return in a dialog can trigger its default button. Still being visible, with an empty
        // diary, shows that the key went to the search alone.
        QVERIFY(dialog.isVisible());
        QVERIFY(m_fixture.store().list_practice_sessions().isEmpty());
    }

    void a_search_keeps_the_chosen_piece() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr);
        // The piece and its part, named with it, are found; the chosen piece stays.
        dialog.song_search_field()->setText(u"walzer"_s);
        // Two hits plus the chosen polka, which is kept in the list although it does not match.
        QCOMPARE(dialog.song_chooser()->count(), 3);
        QCOMPARE(dialog.chosen_song_id(), m_polka);
        dialog.song_search_field()->setText(u"gibt es nicht"_s);
        // Without a single hit the list shrinks to the chosen piece, so a mistyped search cannot
        // lose the choice.
        QCOMPARE(dialog.song_chooser()->count(), 1);
        QCOMPARE(dialog.chosen_song_id(), m_polka);

        // With no piece chosen the list stays empty and saving names the category.
        dialog.category_chooser()->setCurrentIndex(
            dialog.category_chooser()->findText(u"Marsch"_s));
        // The search text is still set while the category goes to Marsch and back. Marsch cleared
        // the choice, so there is no piece left to keep in the list, and nothing matches.
        dialog.category_chooser()->setCurrentIndex(0);
        QCOMPARE(dialog.song_chooser()->count(), 0);
        dialog.save();
        QCOMPARE(dialog.error_label()->text(), practice_dialog::EMPTY_CATEGORY_ERROR);
    }

    void saving_a_new_entry_goes_through_the_store() {
        add_songs();
        PracticeDialog dialog(m_fixture.store(), nullptr,
                              {.song_id = m_polka, .duration_minutes = 45, .practiced_bpm = 104});
        // In UTC each time of day exists, so QDateTime keeps 02:30. As local time it could be
        // moved in a zone that skips this hour.
        dialog.practiced_at_field()->setDateTime(
            QDateTime(QDate(2026, 3, 29), QTime(2, 30), Qt::UTC));
        dialog.notes_field()->setPlainText(u"  sauber  \n"_s);
        // Box 0 is already checked from the polka's melody flag, so the saved progress must hold
        // both 0 and 4.
        dialog.stage_box(4)->setChecked(true);
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QList<PracticeSession> sessions = m_fixture.store().list_practice_sessions();
        QCOMPARE(sessions.size(), 1);
        const PracticeSession& saved = sessions.first();
        QCOMPARE(saved.song_id, m_polka);
        // A time inside the night the clocks go forward stays as entered.
        QCOMPARE(saved.practiced_at, *LocalDateTime::from_iso(u"2026-03-29T02:30"_s));
        QCOMPARE(saved.duration_minutes, 45);
        QCOMPARE(saved.practiced_bpm, 104);
        // The spaces and the line break around the note are removed on the way to the store.
        QCOMPARE(saved.notes, u"sauber"_s);
        QCOMPARE(saved.progress(), (std::array<bool, 5>{true, false, false, false, true}));
        // Saving also moves the piece's own tempo, here from 100 to the 104 that were practised.
        QCOMPARE(m_fixture.store().song(m_polka)->current_bpm, 104);
    }

    void editing_keeps_the_entrys_own_boxes_and_moves_it() {
        add_songs();
        add_session(m_polka, u"2026-07-09T18:30"_s, 77, true);
        // The entry is read back from the store so that it carries its id, by which saving and
        // deleting find it.
        const PracticeSession session = m_fixture.store().list_practice_sessions().first();

        PracticeDialog dialog(m_fixture.store(), nullptr, {.session = session});
        QCOMPARE(dialog.windowTitle(), practice_dialog::EDIT_ENTRY_TITLE);
        QVERIFY(dialog.delete_button() != nullptr);
        QCOMPARE(dialog.category_chooser()->currentText(), u"Polka"_s);
        QCOMPARE(dialog.chosen_song_id(), m_polka);
        QCOMPARE(shown_moment(dialog), session.practiced_at);
        QCOMPARE(dialog.duration_field()->value(), 20);
        QCOMPARE(dialog.bpm_field()->value(), 77);
        QCOMPARE(dialog.notes_field()->toPlainText(), u"Takt 9 holpert"_s);
        // The polka has its melody flag set, so box 0 would be checked if the boxes came from the
        // piece and not from the entry.
        const std::array<bool, 5> own{false, false, false, false, true};
        QCOMPARE(boxes(dialog), own);

        dialog.category_chooser()->setCurrentIndex(
            dialog.category_chooser()->findText(u"Walzer"_s));
        QCOMPARE(dialog.chosen_song_id(), m_walzer);
        // Unlike with a new entry, changing the piece leaves the boxes alone, since they record
        // what was reached in that session.
        QCOMPARE(boxes(dialog), own);
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QList<PracticeSession> sessions = m_fixture.store().list_practice_sessions();
        // One entry with the old id means that saving changed the entry in place and added no
        // second one.
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().id, session.id);
        QCOMPARE(sessions.first().song_id, m_walzer);
    }

    void deleting_asks_first() {
        add_songs();
        add_session(m_walzer, u"2026-07-09T18:30"_s, 100);
        const PracticeSession session = m_fixture.store().list_practice_sessions().first();

        // The script takes the place of the user: answers holds the replies to come and shown
        // collects the prompts. It is declared before the object that uses it and so outlives it.
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);
        PracticeDialog dialog(m_fixture.store(), nullptr, {.session = session});
        script.answers = {false};
        dialog.delete_entry();
        QCOMPARE(m_fixture.store().list_practice_sessions().size(), 1);
        // A refusal keeps the entry and does not accept the dialog, so the same dialog can be
        // asked to delete again below.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        script.answers = {true};
        dialog.delete_entry();
        QVERIFY(m_fixture.store().list_practice_sessions().isEmpty());
        // A deletion ends the dialog as Accepted, just like a save, so the result alone does not
        // tell the two apart.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Both calls asked, the refused one included.
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.first().kind, prompts::Kind::Question);
        QCOMPARE(script.shown.first().title, u"Eintrag löschen?"_s);
        QCOMPARE(script.shown.first().text,
                 u"Möchtest Du den Tagebucheintrag zu „Zillertaler Walzer“ wirklich löschen?"_s);
    }
};

// The dialog is made of widgets, which need the application object this macro sets up; the guiless
// variant would not do.
QTEST_MAIN(TestPracticeDialog)
#include "test_practice_dialog.moc"
