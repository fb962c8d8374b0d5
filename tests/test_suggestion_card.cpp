// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/suggestion_card.h"
#include "look/theme.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Feeds a suggestion card a small song library with a practice diary, then reads back its labels,
// rows and signals. The songs and the diary are tied by song id and both count days back from this
// fixed date, so the waiting phrases do not depend on the day the tests run. Rows are read through
// the object names of their labels and the texts of their buttons. Typing a search or calling
// refresh() rebuilds the rows, so they must be fetched again after either.
const QDate TODAY(2026, 3, 10);

// Without `days_ago` the song has no last practice date and counts as never practised; 20 gives 18
// February 2026 at 18:00. A `parent` makes the song a part of that piece.
Song make_song(qint64 id, const QString& title, const QString& category, int current, int target,
               std::optional<int> days_ago, std::optional<qint64> parent = std::nullopt) {
    Song song;
    song.id = id;
    song.title = title;
    song.category = category;
    song.current_bpm = current;
    song.target_bpm = target;
    song.parent_id = parent;
    if (days_ago)
        song.last_practiced_at = LocalDateTime{TODAY.addDays(-*days_ago), QTime(18, 0)};
    return song;
}

// Uses the same hour as make_song(), so a session and its song's last practice agree when both get
// the same number of days.
PracticeSession session(qint64 song_id, int days_ago, bool error_free) {
    PracticeSession result;
    result.song_id = song_id;
    result.practiced_at = LocalDateTime{TODAY.addDays(-days_ago), QTime(18, 0)};
    result.error_free = error_free;
    return result;
}

// Library order. Waiting: Zillertaler 20 days (stale at 14), Abendwalzer never, Anfang 5 days,
// Stadtmusik 2 days, Schluss 1 day; the piece Bergfeuer is practised through its parts.
QList<Song> collection() {
    // Song 3 has angle brackets in its title to show that titles are not read as markup. Songs 5
    // and 6 name song 4 as their parent.
    return {make_song(1, u"Zillertaler"_s, u"Polka"_s, 90, 100, 20),
            make_song(2, u"Abendwalzer"_s, u"Walzer"_s, 80, 120, std::nullopt),
            make_song(3, u"Stadtmusik <neu>"_s, u"Modern"_s, 100, 120, 2),
            make_song(4, u"Bergfeuer"_s, NO_CATEGORY, 90, 150, std::nullopt),
            make_song(5, u"Anfang"_s, NO_CATEGORY, 70, 90, 5, 4),
            make_song(6, u"Schluss"_s, NO_CATEGORY, 75, 90, 1, 4)};
}

practice_plan::SessionsBySong diary() {
    // The newest session comes first, and its day matches the song's last practice. Songs 2 and 4
    // were never practised and have no entry.
    return {{1, {session(1, 20, true), session(1, 22, true)}},
            {3, {session(3, 2, false)}},
            {5, {session(5, 5, false)}},
            {6, {session(6, 1, false)}}};
}

// Borrows the widget from the card. The pointer is good only until the card builds its rows again.
struct Row {
    QWidget* widget;

    // The row must hold a label of this name, because the result of findChild() is used without a
    // null check.
    QString text(const QString& name) const { return widget->findChild<QLabel*>(name)->text(); }
    QString detail() const { return widget->findChild<QLabel*>(u"pageHint"_s)->text(); }
    // Gives null when no button has this text. The clip button has no text and must be found by
    // its object name instead.
    QPushButton* button(const QString& text) const {
        for (QPushButton* button : widget->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

// Keeps the card's order. With an empty library the one widget is the hint label itself, so the
// title lookup does not apply there.
QList<Row> rows(const SuggestionCard& card) {
    QList<Row> result;
    for (QWidget* widget : card.row_widgets())
        result.append({widget});
    return result;
}

QStringList row_titles(const SuggestionCard& card) {
    QStringList titles;
    for (const Row& row : rows(card))
        titles.append(row.text(u"suggestionTitle"_s));
    return titles;
}

void fill(SuggestionCard& card) {
    card.refresh(collection(), diary(), {.step = 2, .today = TODAY, .stale_after_days = 14});
}

} // namespace

class TestSuggestionCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the settings are switched before any card
    // exists.
    void initTestCase() { testing::use_private_settings(); }

    void suggestions_in_waiting_order_with_their_texts() {
        SuggestionCard card;
        fill(card);
        QCOMPARE(card.title_label()->text(), u"Woran heute arbeiten?"_s);
        QCOMPARE(card.explanation_label()->text(), SuggestionCard::SUGGESTION_EXPLANATION);
        QCOMPARE(row_titles(card),
                 (QStringList{u"Zillertaler"_s, u"Abendwalzer"_s, u"Bergfeuer – Anfang"_s}));
        const QList<Row> shown = rows(card);

        // The two error-free runs in the diary raise the tempo by one step: 90 + 2 = 92.
        QCOMPARE(shown[0].text(u"suggestionTempo"_s), u"92 BPM"_s);
        const QString error = theme::current().ERROR_TEXT.name();
        // 20 days are past the limit of 14, so the waiting phrase is coloured. The reason after
        // the dot stays outside the span.
        QCOMPARE(shown[0].detail(),
                 u"<span style=\"color:%1\">seit 20 Tagen nicht geübt</span>"
                 " · 2 fehlerfreie Durchläufe – 2 Schläge schneller."_s.arg(error));
        QCOMPARE(shown[0].button(u"Tempo ins Metronom"_s)->toolTip(),
                 u"92 BPM im Zweivierteltakt"_s);
        QCOMPARE(shown[0].button(u"Tempo ins Metronom"_s)->objectName(), u"secondaryButton"_s);
        QCOMPARE(shown[0].button(u"Bearbeiten"_s)->objectName(), u"secondaryButton"_s);
        QCOMPARE(shown[0].button(u"Eintragen"_s)->objectName(), QString());

        QCOMPARE(shown[1].text(u"suggestionTempo"_s), u"80 BPM"_s);
        // A song never practised gets no stale colour, and its tempo stays at the entered 80.
        QCOMPARE(shown[1].detail(), u"noch nie geübt · Beginne ruhig beim eingetragenen Tempo."_s);
        QCOMPARE(shown[1].button(u"Tempo ins Metronom"_s)->toolTip(),
                 u"80 BPM im Dreivierteltakt"_s);

        // A part: named with its piece, and no time signature without a category.
        QCOMPARE(shown[2].detail(), u"seit 5 Tagen nicht geübt"_s);
        QCOMPARE(shown[2].button(u"Tempo ins Metronom"_s)->toolTip(), u"70 BPM"_s);
    }

    void stale_colour_is_the_appearance_of_the_rebuild() {
        SuggestionCard card;
        for (const theme::Palette* palette : theme::PALETTES) {
            // The colour is written into the row's text while the row is built, so the switch has
            // to come before fill().
            theme::use_palette(palette->name);
            fill(card);
            QVERIFY2(rows(card)[0].detail().contains(palette->ERROR_TEXT.name()),
                     qPrintable(palette->name));
        }
        // The palette is shared by the whole program and would otherwise carry over into the next
        // test.
        theme::use_palette(theme::DEFAULT_PALETTE);
    }

    void buttons_emit_the_values_of_their_row() {
        SuggestionCard card;
        // Only song 1 is listed with sheet music, so the two rows clicked below differ in their
        // "Noten" button.
        card.refresh(collection(), diary(), {.step = 2, .today = TODAY, .stale_after_days = 14, .with_sheet_music = {1}});
        // A spy records only what is emitted after its creation, so all five are set up before the
        // first click.
        QSignalSpy tempo(&card, &SuggestionCard::tempo_requested);
        QSignalSpy sheets(&card, &SuggestionCard::sheet_music_requested);
        QSignalSpy practice(&card, &SuggestionCard::practice_requested);
        QSignalSpy edit(&card, &SuggestionCard::edit_requested);
        QSignalSpy attachments(&card, &SuggestionCard::attachments_requested);
        const QList<Row> shown = rows(card);
        // One whole piece with a category and one part without, to cover both forms of the signal
        // values.
        for (const Row& row : {shown[0], shown[2]}) {
            QTest::mouseClick(row.button(u"Tempo ins Metronom"_s), Qt::LeftButton);
            QTest::mouseClick(row.button(u"Eintragen"_s), Qt::LeftButton);
            QTest::mouseClick(row.button(u"Bearbeiten"_s), Qt::LeftButton);
            QTest::mouseClick(row.button(u"Noten"_s), Qt::LeftButton);
            // The clip button is the one with no text of its own.
            for (QPushButton* button : row.widget->findChildren<QPushButton*>()) {
                // The name begins in one of two ways. The comparison minds capitals, so
                // "emptyAttachment" does not match the second prefix and needs its own test.
                if (button->objectName().startsWith(u"emptyAttachment"_s) ||
                    button->objectName().startsWith(u"attachment"_s))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QCOMPARE(tempo.count(), 2);
        // The target tempo comes along as the trainer's limit.
        QCOMPARE(tempo[0], (QVariantList{92, u"Polka"_s, 100}));
        // The part has no category, so an empty text is sent. Its only run had errors, so the
        // tempo stays at 70.
        QCOMPARE(tempo[1], (QVariantList{70, QString(), 90}));
        QCOMPARE(practice.count(), 2);
        // The signal carries the suggested 92, not the song's current 90.
        QCOMPARE(practice[0], (QVariantList{qint64(1), 92}));
        QCOMPARE(practice[1], (QVariantList{qint64(5), 70}));
        QCOMPARE(edit.count(), 2);
        // The id is that of the part, 5, not of its piece, 4.
        QCOMPARE(edit[1].first().toLongLong(), 5);
        QCOMPARE(attachments.count(), 2);
        QCOMPARE(attachments[0].first().toLongLong(), 1);
        QCOMPARE(attachments[1].first().toLongLong(), 5);
        // Only a piece with a PDF or a picture has its "Noten" button to press.
        QCOMPARE(sheets.count(), 1);
        QCOMPARE(sheets[0].first().toLongLong(), 1);
        QVERIFY(!shown[2].button(u"Noten"_s)->isEnabled());
    }

    void search_shows_every_found_piece_with_its_parts() {
        SuggestionCard card;
        fill(card);
        // Setting the text rebuilds the rows at once, and lower case finds the capitalised title.
        card.search_field()->setText(u"bergfeuer"_s);
        QCOMPARE(card.title_label()->text(), u"Gefundene Stücke"_s);
        // The parts come along for context and do not count as hits.
        QCOMPARE(card.explanation_label()->text(), u"Suche „bergfeuer“ – 1 Treffer."_s);
        QCOMPARE(row_titles(card), (QStringList{u"Bergfeuer"_s, u"Bergfeuer – Anfang"_s,
                                                u"Bergfeuer – Schluss"_s}));
        const QList<Row> shown = rows(card);
        QCOMPARE(shown[0].text(u"suggestionTempo"_s), u"90 BPM"_s);
        // Bergfeuer has no practice date of its own; the sessions of its parts do not count for it
        // here.
        QVERIFY(shown[0].detail().startsWith(u"noch nie geübt"_s));
        // One day is worded as "gestern" instead of a number.
        QCOMPARE(shown[2].detail(), u"seit gestern nicht geübt"_s);

        // The title is escaped; an empty reason leaves the waiting phrase alone.
        card.search_field()->setText(u"  <NEU>  "_s);
        QCOMPARE(row_titles(card), QStringList{u"Stadtmusik <neu>"_s});
        QCOMPARE(rows(card)[0].detail(), u"seit 2 Tagen nicht geübt"_s);
        // Unlike Polka and Walzer, the category Modern adds no time signature to the tooltip.
        QCOMPARE(rows(card)[0].button(u"Tempo ins Metronom"_s)->toolTip(), u"100 BPM"_s);

        card.search_field()->setText(u"xyz"_s);
        QCOMPARE(card.title_label()->text(), u"Gefundene Stücke"_s);
        QCOMPARE(card.explanation_label()->text(), u"Suche „xyz“ – kein Treffer."_s);
        // A search without a hit leaves no row at all, not even a hint label.
        QVERIFY(card.row_widgets().isEmpty());

        // Blanks alone count as no search and bring the suggestions back.
        card.search_field()->setText(u"   "_s);
        QCOMPARE(card.title_label()->text(), u"Woran heute arbeiten?"_s);
        QCOMPARE(row_titles(card).size(), 3);

        // A search survives a refresh and works on the new inputs.
        card.search_field()->setText(u"walzer"_s);
        // Only Zillertaler is left in the library. The earlier hit Abendwalzer must go although
        // the search text has not changed.
        card.refresh(collection().mid(0, 1), {}, {.today = TODAY});
        QVERIFY(card.row_widgets().isEmpty());
        card.search_field()->clear();
        QCOMPARE(row_titles(card), QStringList{u"Zillertaler"_s});
    }

    void without_songs_only_the_empty_text() {
        SuggestionCard card;
        // Before the first refresh() even the hint is missing.
        QVERIFY(card.row_widgets().isEmpty());
        card.refresh({}, {});
        const QList<QWidget*> shown = card.row_widgets();
        QCOMPARE(shown.size(), 1);
        auto* label = qobject_cast<QLabel*>(shown.first());
        QVERIFY(label);
        QCOMPARE(label->text(), u"Hier stehen Vorschläge, sobald Du Stücke angelegt hast."_s);
        QCOMPARE(label->objectName(), u"pageHint"_s);

        // One song: always a suggestion.
        card.refresh({make_song(1, u"Solo"_s, u"Marsch"_s, 90, 150, 0)}, {}, {.today = TODAY});
        QCOMPARE(row_titles(card), QStringList{u"Solo"_s});
        QCOMPARE(rows(card)[0].detail(),
                 u"heute schon geübt · Beginne ruhig beim eingetragenen Tempo."_s);
    }

    void fast_typing_never_shows_old_rows() {
        SuggestionCard card;
        fill(card);
        // No event loop runs between the keystrokes, so rows only scheduled for deletion would
        // still hang in the card.
        for (const QString& typed : {u"b"_s, u"be"_s, u"ber"_s, u"bergf"_s, u"bergfeuer"_s}) {
            card.search_field()->setText(typed);
            // findChildren() walks the whole card while row_widgets() gives the current rows, so
            // equal counts mean that no old row is left.
            const auto titles = card.findChildren<QLabel*>(u"suggestionTitle"_s);
            QCOMPARE(titles.size(), card.row_widgets().size());
        }
        QCOMPARE(card.findChildren<QLabel*>(u"suggestionTitle"_s).size(), 3);
        card.search_field()->setText(u"xyz"_s);
        QVERIFY(card.findChildren<QLabel*>(u"suggestionTitle"_s).isEmpty());
        QVERIFY(card.findChildren<QPushButton*>().isEmpty());
    }
};

QTEST_MAIN(TestSuggestionCard)
#include "test_suggestion_card.moc"
