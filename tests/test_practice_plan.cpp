// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/practice_plan.h"
#include "core/text.h"

#include <QTest>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::practice_plan;

namespace {

// Checks the rules that turn songs and their diary entries into practice suggestions: which tempo
// to play, which pieces have waited too long, in what order they come and how the wait is worded.
// The helpers build songs and entries in memory with only the fields the rules need, so no store
// is involved. Dates are counted from this fixed day, which is also passed to the code under test,
// so results do not depend on when the tests run. The rule tables sit in _data functions whose
// rows feed the test of the same name.
const QDate TODAY(2026, 7, 9);

// A song whose newest diary entry lies `days_ago` days before TODAY (never practised if absent).
Song make_song(qint64 id, const QString& title, std::optional<qint64> days_ago = std::nullopt,
               int current = 90, int target = 150) {
    Song song;
    song.id = id;
    song.title = title;
    song.current_bpm = current;
    song.target_bpm = target;
    // The sign is turned round, so a negative days_ago gives a date ahead: -2 becomes 11 July.
    // Without a value the song keeps no date, which the rules treat as never practised.
    if (days_ago)
        song.last_practiced_at = LocalDateTime{TODAY.addDays(-*days_ago), QTime(18, 30)};
    return song;
}

// Diary entries, newest first, given by their error-free flags.
Sessions make_sessions(const QList<bool>& error_free) {
    Sessions sessions;
    for (bool flag : error_free) {
        PracticeSession session;
        // The list order alone says which entry is newest, since the entries carry no dates of
        // their own here.
        session.error_free = flag;
        sessions.append(session);
    }
    return sessions;
}

// Reduces suggestions to their titles, so that order, selection and limit can be checked with one
// comparison.
QStringList titles(const QList<PracticeSuggestion>& suggestions) {
    QStringList result;
    for (const PracticeSuggestion& suggestion : suggestions)
        result.append(suggestion.song.title);
    return result;
}

} // namespace

class TestPracticePlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suggest_tempo_rules_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<bool>>("error_free");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("bpm");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("target_reached");

        const QString reached = u"Zieltempo erreicht – halte es und spiele es auswendig."_s;
        // The target rule comes before the streak rule: two clean runs raise nothing once the
        // target is reached.
        QTest::addRow("at target")
            << 150 << 150 << QList<bool>{true, true} << 2 << 150 << reached << false << true;
        // A tempo above the target is brought back to it, 160 to 150. The empty diary does not
        // matter here, so this rule also comes before the one for no entries.
        QTest::addRow("above target")
            << 160 << 150 << QList<bool>{} << 2 << 150 << reached << false << true;
        QTest::addRow("no entries")
            << 90 << 150 << QList<bool>{} << 2 << 90 << u"Beginne ruhig beim eingetragenen Tempo."_s
            << false << false;
        // The streak is counted from the newest entry and ends at the first one with errors, so it
        // is 2, and 90 + 2 = 92.
        QTest::addRow("streak of two")
            << 90 << 150 << QList<bool>{true, true, false} << 2 << 92
            << u"2 fehlerfreie Durchläufe – 2 Schläge schneller."_s << true << false;
        // All five runs are named in the reason, but the raise is still a single step.
        QTest::addRow("streak not capped")
            << 90 << 150 << QList<bool>{true, true, true, true, true} << 2 << 92
            << u"5 fehlerfreie Durchläufe – 2 Schläge schneller."_s << true << false;
        // The newest entry has errors, so the streak is 0 and the two clean runs behind it do not
        // count.
        QTest::addRow("newest with errors") << 90 << 150 << QList<bool>{false, true, true} << 2
                                            << 90 << QString() << false << false;
        // One clean run is below the two needed by default. The tempo stays and no reason is
        // given.
        QTest::addRow("streak of one") << 90 << 150 << QList<bool>{true, false, true} << 2 << 90
                                       << QString() << false << false;
        // 149 + 2 would pass the target, so the result is 150 and the reason names the 1 beat
        // really added, not the step of 2.
        QTest::addRow("raise capped by target")
            << 149 << 150 << QList<bool>{true, true} << 2 << 150
            << u"2 fehlerfreie Durchläufe – 1 Schläge schneller."_s << true << false;
        QTest::addRow("larger step")
            << 100 << 150 << QList<bool>{true, true} << 5 << 105
            << u"2 fehlerfreie Durchläufe – 5 Schläge schneller."_s << true << false;
        // A step of 0 turns raising off: even with a full streak, raised stays false and there is
        // no reason text.
        QTest::addRow("step zero")
            << 90 << 150 << QList<bool>{true, true} << 0 << 90 << QString() << false << false;
        // Adding this step to 140 would overflow an int, so the code has to limit the step to the
        // 10 beats left before it adds.
        QTest::addRow("largest step capped by target")
            << 140 << 150 << QList<bool>{true, true} << std::numeric_limits<int>::max() << 150
            << u"2 fehlerfreie Durchläufe – 10 Schläge schneller."_s << true << false;
    }

    void suggest_tempo_rules() {
        QFETCH(int, current);
        QFETCH(int, target);
        QFETCH(QList<bool>, error_free);
        QFETCH(int, step);

        const TempoSuggestion tempo = suggest_tempo(make_song(1, u"Stück"_s, 1, current, target),
                                                    make_sessions(error_free), {.step = step});
        QTEST(tempo.bpm, "bpm");
        QTEST(tempo.reason, "reason");
        QTEST(tempo.raised, "raised");
        QTEST(tempo.target_reached, "target_reached");
    }

    void suggest_tempo_runs_before_raise() {
        const Song song = make_song(1, u"Stück"_s, 1);
        const Sessions three = make_sessions({true, true, true, false});
        // Three clean runs are one short of four, so the tempo stays at 90. With three required,
        // the streak just suffices and gives 92.
        QCOMPARE(suggest_tempo(song, three, {.runs_before_raise = 4}).bpm, 90);
        QCOMPARE(suggest_tempo(song, three, {.runs_before_raise = 3}).bpm, 92);
    }

    void stale_boundaries_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("days_ago"); // -1000: never practised
        QTest::addColumn<bool>("stale");

        // The limit itself is not stale yet; the wait has to be longer than the threshold, as the
        // next row shows.
        QTest::addRow("14 days, threshold 14") << 14 << 14 << false;
        QTest::addRow("15 days, threshold 14") << 14 << 15 << true;
        // A song without a date has no wait to measure and so is not stale, however small the
        // threshold.
        QTest::addRow("never practised") << 14 << -1000 << false;
        // A threshold of 0 or less switches the rule off, so even 400 days do not count.
        QTest::addRow("threshold off") << 0 << 400 << false;
        QTest::addRow("negative threshold") << -3 << 400 << false;
        QTest::addRow("threshold 1, 2 days") << 1 << 2 << true;
        QTest::addRow("entry in the future") << 1 << -2 << false;
    }

    void stale_boundaries() {
        QFETCH(int, threshold);
        QFETCH(int, days_ago);
        // The marker has to become a song without a date. Passed on as a number, it would mean an
        // entry 1000 days ahead.
        const Song song =
            days_ago == -1000 ? make_song(1, u"Stück"_s) : make_song(1, u"Stück"_s, days_ago);
        QTEST(is_stale(song, threshold, TODAY), "stale");
    }

    void stale_default_threshold_is_fourteen_days() {
        QVERIFY(!is_stale(make_song(1, u"Stück"_s, 14), DEFAULT_STALE_AFTER_DAYS, TODAY));
        QVERIFY(is_stale(make_song(1, u"Stück"_s, 15), DEFAULT_STALE_AFTER_DAYS, TODAY));
    }

    void split_pieces_are_no_candidates() {
        Song first = make_song(2, u"Teil 1"_s);
        first.parent_id = 1;
        Song second = make_song(3, u"Teil 2"_s);
        second.parent_id = 1;
        // "Ganzes" is the parent of two parts and drops out, as its parts are practised in its
        // place. "Einzeln" has no parts and stays.
        const QList<Song> songs = {make_song(1, u"Ganzes"_s), first, second,
                                   make_song(4, u"Einzeln"_s)};

        QStringList candidates;
        for (const Song& song : practice_candidates(songs))
            candidates.append(song.title);
        // The candidates keep the order of the library, whereas the suggestions below are sorted:
        // none of these pieces was practised, so their titles decide.
        QCOMPARE(candidates, (QStringList{u"Teil 1"_s, u"Teil 2"_s, u"Einzeln"_s}));

        QCOMPARE(titles(suggest_practice(songs, {}, {.today = TODAY, .limit = 10})),
                 (QStringList{u"Einzeln"_s, u"Teil 1"_s, u"Teil 2"_s}));
    }

    void waiting_order_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("order");

        // The stale pieces lead, the longest wait first: D with 30 days, B with 20. A was never
        // practised, is not stale and follows them.
        QTest::addRow("stale first") << 14 << 3 << QStringList{u"D"_s, u"B"_s, u"A"_s};
        // With no piece stale, the one never practised leads and the others follow by the length
        // of their wait.
        QTest::addRow("highlight off") << 0 << 3 << QStringList{u"A"_s, u"D"_s, u"B"_s};
        // After the stale pieces and A come C with 3 days, T with 0 and F with -2, so a date ahead
        // sorts as the shortest wait.
        QTest::addRow("all, stale first")
            << 14 << 10 << QStringList{u"D"_s, u"B"_s, u"A"_s, u"C"_s, u"T"_s, u"F"_s};
        QTest::addRow("all, highlight off")
            << 0 << 10 << QStringList{u"A"_s, u"D"_s, u"B"_s, u"C"_s, u"T"_s, u"F"_s};
        // A limit of 0 or less gives an empty list and does not mean unlimited.
        QTest::addRow("limit zero") << 14 << 0 << QStringList{};
        QTest::addRow("negative limit") << 14 << -1 << QStringList{};
    }

    void waiting_order() {
        QFETCH(int, threshold);
        QFETCH(int, limit);
        // T practised today, F has an entry two days ahead: F waits least of all.
        const QList<Song> songs = {make_song(1, u"F"_s, -2), make_song(2, u"T"_s, 0),
                                   make_song(3, u"A"_s),     make_song(4, u"B"_s, 20),
                                   make_song(5, u"C"_s, 3),  make_song(6, u"D"_s, 30)};
        const QList<PracticeSuggestion> suggestions = suggest_practice(
            songs, {}, {.today = TODAY, .limit = limit, .stale_after_days = threshold});
        QTEST(titles(suggestions), "order");
    }

    void no_songs_give_no_suggestions() {
        QVERIFY(suggest_practice({}, {}, {.today = TODAY}).isEmpty());
    }

    void titles_compare_after_case_folding_data() {
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QStringList>("order");

        QTest::addRow("capital A before lowercase z")
            << QStringList{u"zwiefacher"_s, u"Almrausch"_s}
            << QStringList{u"Almrausch"_s, u"zwiefacher"_s};
        // Folded titles are compared by code point and not by the rules of a language: ä is U+00E4
        // and lies behind z at U+007A.
        QTest::addRow("umlaut after z by code point")
            << QStringList{u"Ännchen"_s, u"Zillertaler"_s}
            << QStringList{u"Zillertaler"_s, u"Ännchen"_s};
        // All three fold to "strasse", so the sort must be stable. The next row has the same
        // titles in another order, which rules out a hidden tie-break on the unfolded text.
        QTest::addRow("equal after folding keep library order")
            << QStringList{u"Straße"_s, u"STRASSE"_s, u"strasse"_s}
            << QStringList{u"Straße"_s, u"STRASSE"_s, u"strasse"_s};
        QTest::addRow("equal after folding, other library order")
            << QStringList{u"strasse"_s, u"Straße"_s, u"STRASSE"_s}
            << QStringList{u"strasse"_s, u"Straße"_s, u"STRASSE"_s};
    }

    void titles_compare_after_case_folding() {
        QFETCH(QStringList, library);
        QList<Song> songs;
        for (const QString& title : library)
            songs.append(make_song(songs.size() + 1, title));
        QTEST(titles(suggest_practice(songs, {}, {.today = TODAY, .limit = 10})), "order");

        // Practised on the same day, titles decide the same way.
        QList<Song> practised;
        for (const QString& title : library)
            practised.append(make_song(practised.size() + 1, title, 5));
        // Equal waits of 5 days leave the decision to the titles, so the same expected order holds
        // as for songs never practised.
        QTEST(titles(suggest_practice(practised, {}, {.today = TODAY, .limit = 10})), "order");
    }

    void suggestions_carry_their_description() {
        const QList<Song> songs = {make_song(1, u"Alt"_s, 20, 100, 150), make_song(2, u"Neu"_s)};
        // Entries are looked up by song id. Song 2 has none, which counts as an empty diary and
        // gives the reason for a first start.
        SessionsBySong sessions;
        sessions.insert(1, make_sessions({true, true}));

        const QList<PracticeSuggestion> suggestions =
            suggest_practice(songs, sessions, {.today = TODAY, .step = 3, .stale_after_days = 14});
        QCOMPARE(suggestions.size(), 2);
        QCOMPARE(suggestions[0].song.id, 1);
        // Two clean runs raise the 100 BPM by the step of 3. The 20 days exceed the threshold of
        // 14, so the piece is stale as well.
        QCOMPARE(suggestions[0].tempo.bpm, 103);
        QCOMPARE(suggestions[0].days_since_practice, 20);
        QVERIFY(suggestions[0].stale);
        QCOMPARE(suggestions[1].tempo.reason, u"Beginne ruhig beim eingetragenen Tempo."_s);
        // Never practised is nullopt and not 0, because 0 days would mean practised today.
        QCOMPARE(suggestions[1].days_since_practice, std::nullopt);
        QVERIFY(!suggestions[1].stale);

        // Describing one song directly must agree with its place in the list. The options are a
        // different type from those of suggest_practice, and designated initializers have to
        // follow the field order of that type.
        const PracticeSuggestion described = describe_practice(
            songs[0], sessions.value(1), {.step = 3, .today = TODAY, .stale_after_days = 14});
        QCOMPARE(described.tempo.bpm, suggestions[0].tempo.bpm);
        QCOMPARE(described.waited_phrase(), suggestions[0].waited_phrase());
        // The same song, 20 days old, is not stale when no threshold is given, so highlighting has
        // to be asked for.
        QVERIFY(!describe_practice(songs[0], {}, {.today = TODAY}).stale);
    }

    void waited_phrase_data() {
        QTest::addColumn<int>("days_ago"); // -1000: never practised
        QTest::addColumn<QString>("phrase");

        // Only the nearest days have words of their own: 0, 1 and -1. From two days on, in either
        // direction, the number is written out.
        QTest::addRow("never") << -1000 << u"noch nie geübt"_s;
        QTest::addRow("today") << 0 << u"heute schon geübt"_s;
        QTest::addRow("yesterday") << 1 << u"seit gestern nicht geübt"_s;
        QTest::addRow("two days") << 2 << u"seit 2 Tagen nicht geübt"_s;
        QTest::addRow("a year") << 365 << u"seit 365 Tagen nicht geübt"_s;
        QTest::addRow("tomorrow") << -1 << u"für morgen eingetragen"_s;
        QTest::addRow("in two days") << -2 << u"für in 2 Tagen eingetragen"_s;
    }

    void waited_phrase() {
        QFETCH(int, days_ago);
        const Song song =
            days_ago == -1000 ? make_song(1, u"Stück"_s) : make_song(1, u"Stück"_s, days_ago);
        // Neither entries nor a step are given, since the phrase depends only on the song's date
        // and today.
        QTEST(describe_practice(song, {}, {.today = TODAY}).waited_phrase(), "phrase");
    }

    void fold_case_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");

        // The sharp s grows to two letters, so the folded text can be longer than the original.
        QTest::addRow("sharp s") << u"Straße"_s << u"strasse"_s;
        QTest::addRow("capitals") << u"STRASSE"_s << u"strasse"_s;
        // Folding changes the case and leaves accents in place: ä does not become a.
        QTest::addRow("umlaut stays an umlaut") << u"Ländler"_s << u"ländler"_s;
        QTest::addRow("capital umlaut") << u"ÄÖÜ"_s << u"äöü"_s;
        QTest::addRow("empty") << QString() << QString();
        // These letters take two UTF-16 units each, so folding has to work on whole code points
        // and not on single QChars.
        QTest::addRow("beyond the BMP") << u"𐐀x"_s << u"𐐨x"_s;
    }

    void fold_case() {
        QFETCH(QString, text);
        QTEST(text::fold_case(text), "folded");
    }
};

// These rules need no window system, so the tests run with a core application only.
QTEST_GUILESS_MAIN(TestPracticePlan)
#include "test_practice_plan.moc"
