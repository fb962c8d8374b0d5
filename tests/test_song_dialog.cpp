// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/prompts.h"
#include "app/diary/practice_dialog.h"
#include "app/library/song_dialog.h"
#include "core/repository.h"
#include "test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// The status differs from the "Lerne ich" of a new entry, so a dialog showing "Kann ich" must have
// read it from the record. The set bass flag answers to stage_box(1).
SongFields fields(const QString& title, const QString& category,
                  std::optional<qint64> parent = std::nullopt) {
    return {.title = title,
            .status = u"Kann ich"_s,
            .current_bpm = 100,
            .target_bpm = 140,
            .notes = u"alt"_s,
            .bass = true,
            .parent_id = parent,
            .category = category};
}

// Category headings are items of the chooser like the pieces, so they turn up in this list too.
QStringList entries(const QComboBox* chooser) {
    QStringList texts;
    for (int i = 0; i < chooser->count(); ++i) {
        texts.append(chooser->itemText(i));
    }
    return texts;
}

void choose_parent(NewSongDialog& dialog, qint64 id) {
    QComboBox* chooser = dialog.parent_chooser();
    // Pieces are found by the id in their item data, so headings and filtering do not matter. An
    // id that is not on offer gives -1, which leaves the chooser with nothing selected.
    chooser->setCurrentIndex(chooser->findData(id));
}

} // namespace

class TestSongDialog : public QObject {
    Q_OBJECT

private:
    // Opened in init() and closed in cleanup(), so each test and data row starts on the same three
    // songs. The ids below are set anew each time.
    testing::StoreFixture m_fixture;
    qint64 m_marsch = 0; // piece with one part
    qint64 m_part = 0;
    qint64 m_loose = 0; // piece without category

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void init() {
        m_fixture.open();
        m_marsch = m_fixture.store().add_song(fields(u"Erzherzog-Johann-Marsch"_s, u"Marsch"_s));
        // The piece has to be stored first, as the part needs its id.
        m_part = m_fixture.store().add_song(fields(u"Trio"_s, u"Marsch"_s, m_marsch));
        m_loose = m_fixture.store().add_song(fields(u"Ohne Schublade"_s, NO_CATEGORY));
    }

    // Qt Test calls this after a failed test as well, so a failure does not leave the store open
    // for the next one.
    void cleanup() { m_fixture.close(); }

    void new_entry_in_the_tab_category_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("preset");
        QTest::addRow("Walzer tab") << u"Walzer"_s << u"Walzer"_s;
        // NO_CATEGORY is not among the chooser's entries, so the chooser stands on its first one,
        // Polka, and the entry is saved there.
        QTest::addRow("Alle tab") << NO_CATEGORY << u"Polka"_s;
    }

    void new_entry_in_the_tab_category() {
        QFETCH(QString, tab);
        QFETCH(QString, preset);
        // No song is passed, which makes this a new entry: the other window title, and no delete
        // button at all rather than a disabled one.
        NewSongDialog dialog(m_fixture.store(), nullptr, {.default_category = tab});
        QCOMPARE(dialog.windowTitle(), u"Neues Stück / Teil"_s);
        QCOMPARE(dialog.category_chooser()->currentText(), preset);
        QVERIFY(dialog.delete_button() == nullptr);
        QCOMPARE(dialog.status_chooser()->currentText(), u"Lerne ich"_s);

        // Blanks and line breaks around title and notes must be gone after saving, while those
        // inside remain.
        dialog.title_field()->setText(u"  Neuer Boarischer  "_s);
        dialog.notes_field()->setPlainText(u"\n Takt 5 \n"_s);
        // The number of the box is the index in progress(): box 3 comes back as the fourth of the
        // five flags.
        dialog.stage_box(3)->setChecked(true);
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        Song stored;
        // Looked up by the trimmed title. If saving had kept the blanks, nothing would match,
        // stored would stay empty and the first comparison below would fail.
        for (const Song& song : m_fixture.store().list_songs()) {
            if (song.title == u"Neuer Boarischer"_s) {
                stored = song;
            }
        }
        QCOMPARE(stored.title, u"Neuer Boarischer"_s);
        QCOMPARE(stored.notes, u"Takt 5"_s);
        QCOMPARE(stored.category, preset);
        // The tempo fields were not touched, so the entry gets the defaults.
        QCOMPARE(stored.current_bpm, DEFAULT_CURRENT_BPM);
        QCOMPARE(stored.target_bpm, DEFAULT_TARGET_BPM);
        // The extra brackets keep the commas of the braced list from being read as further
        // arguments of the macro.
        QCOMPARE(stored.progress(), (std::array<bool, 5>{false, false, false, true, false}));
    }

    // Tab leaves the notes as it leaves every other field, in both editing dialogs; Ctrl+Tab
    // writes a tab.
    void tab_leaves_the_notes_data() {
        // The column focus names the field that should have the focus afterwards: stage for the
        // one after the notes, tempo for the one before, notes for staying put.
        QTest::addColumn<bool>("practice");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        for (const bool practice : {false, true}) {
            const char* dialog = practice ? "practice dialog" : "song dialog";
            QTest::addRow("%s, Tab", dialog) << practice << int(Qt::NoModifier) << u"stage"_s;
            QTest::addRow("%s, Shift+Tab", dialog)
                << practice << int(Qt::ShiftModifier) << u"tempo"_s;
            QTest::addRow("%s, Ctrl+Tab", dialog)
                << practice << int(Qt::ControlModifier) << u"notes"_s;
        }
    }

    void tab_leaves_the_notes() {
        QFETCH(bool, practice);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        // Owns whichever dialog the row asks for. The typed pointers below are needed only to
        // reach its fields, which the common QDialog type does not offer.
        std::unique_ptr<QDialog> dialog;
        QPlainTextEdit* notes = nullptr;
        QHash<QString, QWidget*> fields;
        if (practice) {
            auto* entry = new PracticeDialog(m_fixture.store(), nullptr);
            notes = entry->notes_field();
            fields = {{u"stage"_s, entry->stage_box(0)}, {u"tempo"_s, entry->bpm_field()}};
            dialog.reset(entry);
        } else {
            auto* song = new NewSongDialog(m_fixture.store(), nullptr);
            notes = song->notes_field();
            // The field before the notes differs: the target tempo here, the only tempo field used
            // in the practice dialog. Both go by the same key, so the checks below need no second
            // case.
            fields = {{u"stage"_s, song->stage_box(0)}, {u"tempo"_s, song->target_bpm_field()}};
            dialog.reset(song);
        }
        fields.insert(u"notes"_s, notes);
        dialog->show();
        // focusWidget() reports a field only while a window of the program is active, so the test
        // has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        notes->setFocus();
        QTest::keyClicks(notes, u"Takt"_s);

        QTest::keyClick(notes, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), fields.value(focus));
        // Checks the text as well as the focus: Tab and Shift+Tab must leave no tab character
        // behind when they move on.
        QCOMPARE(notes->toPlainText(), focus == u"notes"_s ? u"Takt\t"_s : u"Takt"_s);
    }

    void blank_title_is_refused_and_kept() {
        NewSongDialog dialog(m_fixture.store(), nullptr);
        // Blanks alone count as no title, because the title is trimmed before it is judged.
        dialog.title_field()->setText(u"   "_s);
        dialog.notes_field()->setPlainText(u"behalten"_s);
        dialog.save();
        QCOMPARE(dialog.error_label()->objectName(), u"errorLabel"_s);
        QCOMPARE(dialog.error_label()->text(), u"Bitte gib dem Stück einen Namen."_s);
        // A QDialog's result is Rejected until it is accepted, so this shows that the refused save
        // did not close the dialog as a success.
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(dialog.notes_field()->toPlainText(), u"behalten"_s);
        // Still the three songs from init(), so nothing was stored beside the message.
        QCOMPARE(m_fixture.store().list_songs().size(), 3);
    }

    void editing_shows_and_saves_the_record() {
        // Passing a song switches the dialog to editing. The store hands out an optional, which
        // can be dereferenced here because init() has just added the song.
        NewSongDialog dialog(m_fixture.store(), nullptr,
                             {.song = *m_fixture.store().song(m_loose)});
        QCOMPARE(dialog.windowTitle(), u"Stück / Teil bearbeiten"_s);
        QCOMPARE(dialog.title_field()->text(), u"Ohne Schublade"_s);
        QCOMPARE(dialog.status_chooser()->currentText(), u"Kann ich"_s);
        QCOMPARE(dialog.current_bpm_field()->value(), 100);
        QCOMPARE(dialog.target_bpm_field()->value(), 140);
        // Box 1 is the bass flag set by fields(); box 0 was left unset and must not be ticked by
        // mistake.
        QVERIFY(dialog.stage_box(1)->isChecked());
        QVERIFY(!dialog.stage_box(0)->isChecked());
        // Without category the chooser shows its first entry, and saving files it there.
        QCOMPARE(dialog.category_chooser()->currentText(), u"Polka"_s);
        QVERIFY(dialog.delete_button() != nullptr);
        QCOMPARE(dialog.delete_button()->objectName(), u"dangerButton"_s);
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Read again from the store, so the checks see what was written and not what the dialog
        // still shows.
        const Song stored = *m_fixture.store().song(m_loose);
        QCOMPARE(stored.category, u"Polka"_s);
        // Notes and bass were not touched in the dialog and must survive the save, which writes
        // the record back.
        QCOMPARE(stored.notes, u"alt"_s);
        QVERIFY(stored.bass);
    }

    void parent_choices() {
        const qint64 other = m_fixture.store().add_song(fields(u"Bauernpolka"_s, u"Polka"_s));
        NewSongDialog dialog(m_fixture.store(), nullptr, {.song = *m_fixture.store().song(other)});
        // Never the edited entry, never a part; pieces with parts are offered.
        QCOMPARE(entries(dialog.parent_chooser()),
                 (QStringList{u"Stück auswählen"_s, u"Marsch"_s, u"Erzherzog-Johann-Marsch"_s,
                              u"Ohne Kategorie"_s, u"Ohne Schublade"_s}));
        QCOMPARE(dialog.parent_chooser()->currentIndex(), 0);

        choose_parent(dialog, m_loose);
        // The search ignores case and looks inside words: "schub" finds "Ohne Schublade".
        dialog.parent_search_field()->setText(u"schub"_s);
        QCOMPARE(entries(dialog.parent_chooser()),
                 (QStringList{u"Stück auswählen"_s, u"Ohne Kategorie"_s, u"Ohne Schublade"_s}));
        // Nothing matches "xyz", yet the chosen piece stays listed under its heading. Dropping it
        // would lose the choice the player has already made.
        dialog.parent_search_field()->setText(u"xyz"_s);
        QCOMPARE(entries(dialog.parent_chooser()),
                 (QStringList{u"Stück auswählen"_s, u"Ohne Kategorie"_s, u"Ohne Schublade"_s}));
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), m_loose);
        dialog.parent_search_field()->clear();
        // Back to the full list: the placeholder, two headings and two pieces, with the choice
        // unchanged by all the filtering.
        QCOMPARE(dialog.parent_chooser()->count(), 5);
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), m_loose);

        // A search that leaves one piece chooses it; the chosen one stays on through later
        // searches.
        dialog.parent_search_field()->setText(u"johann"_s);
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), m_marsch);
        dialog.parent_search_field()->setText(u"xyz"_s);
        QCOMPARE(entries(dialog.parent_chooser()),
                 (QStringList{u"Stück auswählen"_s, u"Marsch"_s, u"Erzherzog-Johann-Marsch"_s}));
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), m_marsch);
    }

    // Return in the search field chooses the first piece found and saves nothing; the lists of
    // fixed choices are chosen from, never typed into.
    void return_in_the_search_chooses_the_first_hit() {
        const qint64 polka = m_fixture.store().add_song(fields(u"Annamirl Polka"_s, u"Polka"_s));
        NewSongDialog dialog(m_fixture.store(), nullptr);
        for (const QComboBox* list :
             {dialog.parent_chooser(), dialog.category_chooser(), dialog.status_chooser()}) {
            QVERIFY(!list->isEditable());
        }
        // With a title set, an unwanted save would go through and leave a part under the chosen
        // piece. That is what the count of parts at the end looks for.
        dialog.title_field()->setText(u"Zwischenspiel"_s);
        dialog.show();
        // The letter occurs in more than one title, so the rule for a single hit does not apply
        // and nothing is chosen before Return.
        dialog.parent_search_field()->setText(u"a"_s);
        QCOMPARE(dialog.parent_chooser()->currentIndex(), 0);
        QTest::keyClick(dialog.parent_search_field(), Qt::Key_Return);
        // The drawers come in their fixed order: Polka before Marsch.
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), polka);
        // Return in a line edit normally reaches the dialog's default button too; the dialog must
        // still be open after it.
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_fixture.store().list_parts(polka).size(), 0);
    }

    // A new part starts at its piece's tempos, unless the player set a tempo already.
    void a_new_part_starts_at_its_pieces_tempo() {
        // Its tempos of 60 and 90 differ from the 100 and 140 of the march, so the fields show
        // which piece they were taken from.
        const qint64 slow = m_fixture.store().add_song(
            {.title = u"Langsamer Walzer"_s, .current_bpm = 60, .target_bpm = 90,
             .category = u"Walzer"_s});
        NewSongDialog dialog(m_fixture.store(), nullptr);
        choose_parent(dialog, slow);
        QCOMPARE(dialog.current_bpm_field()->value(), 60);
        QCOMPARE(dialog.target_bpm_field()->value(), 90);
        // Values the dialog filled in itself do not count as set by the player, so changing the
        // piece replaces them.
        choose_parent(dialog, m_marsch);
        QCOMPARE(dialog.current_bpm_field()->value(), 100);
        QCOMPARE(dialog.target_bpm_field()->value(), 140);
        // From here on a tempo counts as the player's own. One changed field is enough to protect
        // both: the next piece leaves 150 alone and does not bring the other down from 100 to 60
        // either.
        dialog.target_bpm_field()->setValue(150);
        choose_parent(dialog, slow);
        QCOMPARE(dialog.current_bpm_field()->value(), 100);
        QCOMPARE(dialog.target_bpm_field()->value(), 150);

        // An edited part keeps its own.
        NewSongDialog editing(m_fixture.store(), nullptr,
                              {.song = *m_fixture.store().song(m_part)});
        // Moves the existing part from the march to the slow waltz. Its 100 was stored with it and
        // must not give way to the 60 of the new piece.
        editing.parent_chooser()->setCurrentIndex(editing.parent_chooser()->findData(slow));
        QCOMPARE(editing.current_bpm_field()->value(), 100);
    }

    // A status that is none of the choices (from an older or shared collection) is kept.
    void an_unknown_status_is_kept() {
        SongFields odd = fields(u"Aus dem Nachlass"_s, u"Polka"_s);
        odd.status = u"Für später"_s;
        const qint64 id = m_fixture.store().add_song(odd);
        NewSongDialog dialog(m_fixture.store(), nullptr, {.song = *m_fixture.store().song(id)});
        QCOMPARE(dialog.status_chooser()->currentText(), u"Für später"_s);
        // Saved without touching the chooser: had it fallen back on one of its fixed choices, this
        // would overwrite the status unnoticed.
        dialog.save();
        QCOMPARE(m_fixture.store().song(id)->status, u"Für später"_s);
    }

    void category_follows_the_parent() {
        // The preset Walzer differs from the category of the piece chosen below, so the switch to
        // Marsch can be seen.
        NewSongDialog dialog(m_fixture.store(), nullptr, {.default_category = u"Walzer"_s});
        QVERIFY(dialog.category_chooser()->isEnabled());
        QCOMPARE(dialog.category_hint()->text(),
                 u"Die Stückliste hat für jede Kategorie einen eigenen Reiter."_s);

        // Choosing a piece takes over its category and locks the chooser, so a part cannot be
        // filed apart from its piece.
        choose_parent(dialog, m_marsch);
        QVERIFY(!dialog.category_chooser()->isEnabled());
        QCOMPARE(dialog.category_chooser()->currentText(), u"Marsch"_s);
        QCOMPARE(dialog.category_hint()->text(),
                 u"Ein Teil liegt in derselben Kategorie wie sein Stück."_s);

        // Entry 0 is the placeholder and means no piece. The chooser is free again but stays on
        // Marsch; the earlier Walzer does not come back.
        dialog.parent_chooser()->setCurrentIndex(0);
        QVERIFY(dialog.category_chooser()->isEnabled());
        QCOMPARE(dialog.category_chooser()->currentText(), u"Marsch"_s);

        choose_parent(dialog, m_marsch);
        dialog.title_field()->setText(u"Teil C"_s);
        dialog.save();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QList<Song> parts = m_fixture.store().list_parts(m_marsch);
        // Trio from init() and the new part, which the store lists first.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).title, u"Teil C"_s);
        QCOMPARE(parts.at(0).category, u"Marsch"_s);
    }

    void editing_a_part_shows_its_piece() {
        // The lock has to be in place as soon as a part is opened, without the player choosing its
        // piece again.
        NewSongDialog dialog(m_fixture.store(), nullptr, {.song = *m_fixture.store().song(m_part)});
        QCOMPARE(dialog.parent_chooser()->currentData().toLongLong(), m_marsch);
        QVERIFY(!dialog.category_chooser()->isEnabled());
        QCOMPARE(dialog.category_chooser()->currentText(), u"Marsch"_s);
    }

    void store_refusal_is_shown() {
        NewSongDialog dialog(m_fixture.store(), nullptr,
                             {.song = *m_fixture.store().song(m_marsch)});
        // The march has a part of its own, so placing it under another piece would nest parts two
        // deep. The dialog lets it be chosen; the refusal comes from the store on saving.
        choose_parent(dialog, m_loose);
        dialog.title_field()->setText(u"Umbenannt"_s);
        dialog.save();
        QCOMPARE(dialog.error_label()->text(),
                 u"Ein Stück mit eigenen Teilen kann nicht selbst Teil werden."_s);
        QVERIFY(dialog.result() != QDialog::Accepted);
        // The dialog keeps what was typed, so the player can correct the choice and save again.
        QCOMPARE(dialog.title_field()->text(), u"Umbenannt"_s);
        const Song stored = *m_fixture.store().song(m_marsch);
        // The new title was valid by itself, but the refusal covers the whole save: neither title
        // nor parent may reach the store.
        QCOMPARE(stored.title, u"Erzherzog-Johann-Marsch"_s);
        QVERIFY(!stored.parent_id);
    }

    void deleting_asks_with_the_parts() {
        NewSongDialog dialog(m_fixture.store(), nullptr,
                             {.song = *m_fixture.store().song(m_marsch)});
        // The answers are used up in order, first no and then yes. The questions asked are read
        // back from script.shown, so script is declared before the prompts that work on it and
        // outlives them.
        prompts::Script script;
        script.answers = {false, true};
        prompts::ScriptedPrompts scripted(script);

        dialog.delete_song();
        // After a no the dialog stays unaccepted and the piece is still there, so the same dialog
        // can ask again.
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(m_fixture.store().song(m_marsch).has_value());

        dialog.delete_song();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!m_fixture.store().song(m_marsch).has_value());
        // The part goes with its piece, just as the question announces.
        QVERIFY(!m_fixture.store().song(m_part).has_value());

        // One question for each call of delete_song(), including the one answered with no.
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.at(0).kind, prompts::Kind::Question);
        QCOMPARE(script.shown.at(0).title, u"Stück löschen?"_s);
        // The last sentence counts the parts: Trio is the only one, hence the 1.
        QCOMPARE(script.shown.at(0).text,
                 u"Möchtest Du „Erzherzog-Johann-Marsch“ wirklich löschen?\n\nAuch alle "
                 u"zugehörigen Tagebucheinträge und Anhänge werden gelöscht.\n\nDazu gehören 1 "
                 u"Teile, die mitgelöscht werden."_s);
    }

    void deleting_a_part_names_no_parts() {
        NewSongDialog dialog(m_fixture.store(), nullptr, {.song = *m_fixture.store().song(m_part)});
        prompts::Script script;
        // A single answer, as deleting a part asks one question and no second one about its piece.
        script.answers = {true};
        prompts::ScriptedPrompts scripted(script);
        dialog.delete_song();
        QVERIFY(!script.shown.at(0).text.contains(u"Dazu gehören"_s));
        // Deleting works downwards only: the part goes, the piece it belonged to stays.
        QVERIFY(m_fixture.store().song(m_marsch).has_value());
        QVERIFY(!m_fixture.store().song(m_part).has_value());
    }
};

// The dialogs are widgets and need the application object that this macro sets up. The moc file is
// included below because the test class is defined in this .cpp file.
QTEST_MAIN(TestSongDialog)
#include "test_song_dialog.moc"
