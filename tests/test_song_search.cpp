// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/song_search.h"
#include "core/search.h"
#include "look/theme.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using namespace taktstube::song_search;

namespace {

// Checks how a song title is matched against typed text and what is built on that match: the
// family-aware result list, the title filter, the summary sentence, the search field and the
// grouped chooser. The helpers build songs in memory, so no database is involved, and results are
// mostly compared as lists of ids. Slots ending in _data supply rows, and Qt Test runs the slot of
// the same name once per row. The last test draws a real popup under each palette and counts
// pixels, changing application-wide style on the way.
Song make_song(qint64 id, const QString& title, std::optional<qint64> parent = std::nullopt,
               const QString& category = NO_CATEGORY) {
    Song song;
    song.id = id;
    song.title = title;
    song.parent_id = parent;
    song.category = category;
    return song;
}

// Piece P (1) with parts A (2) and B (3), then the piece Q (4), in library order.
QList<Song> family() {
    return {make_song(1, u"Perlenpolka"_s), make_song(2, u"Anfang"_s, 1),
            make_song(3, u"Bridge"_s, 1), make_song(4, u"Quellwalzer"_s)};
}

// Keeps the order of the songs, so a comparison of two id lists catches a wrong order as well as a
// missing or surplus song.
QList<qint64> ids(const QList<Song>& songs) {
    QList<qint64> result;
    for (const Song& song : songs) {
        result.append(song.id);
    }
    return result;
}

} // namespace

class TestSongSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    void matching_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::addRow("trimmed query") << u"Zillertal Marsch"_s << u"  zillertal  "_s << true;
        QTest::addRow("inside a word") << u"Zillertal Marsch"_s << u"ertal"_s << true;
        QTest::addRow("across a blank") << u"Zillertal Marsch"_s << u"tal ma"_s << true;
        QTest::addRow("empty query") << u"Zillertal Marsch"_s << QString() << true;
        QTest::addRow("blank query") << u"Zillertal Marsch"_s << u"   "_s << true;
        // Sharp s is compared as two letters: "Straßenmusik" is searched as if written with
        // "strasse", and the next row checks the other direction.
        QTest::addRow("sharp s folds") << u"Straßenmusik"_s << u"strasse"_s << true;
        QTest::addRow("capital sharp s") << u"STRASSE"_s << u"straße"_s << true;
        QTest::addRow("umlaut without dots") << u"Ländler"_s << u"landler"_s << true;
        QTest::addRow("umlaut spelt out") << u"Fürstenmarsch"_s << u"fuerst"_s << true;
        QTest::addRow("capital umlaut spelt out") << u"Übungsstück"_s << u"uebung"_s << true;
        QTest::addRow("capital umlaut without dots") << u"Hüttengaudi"_s << u"HUTTENGAUDI"_s << true;
        // Folding has to work on both sides. Here the title already has "ue" and the query has the
        // umlaut, the reverse of the rows above.
        QTest::addRow("spelt-out title, umlaut query") << u"Fuerstenmarsch"_s << u"fürst"_s << true;
        QTest::addRow("ö both ways") << u"Schönbrunner"_s << u"schoenbr"_s << true;
        QTest::addRow("ä to ae across words") << u"Bäckerpolka"_s << u"baeckerp"_s << true;
        // An umlaut matches its plain letter or its two-letter spelling, not just any vowel, so
        // "u" does not stand in for "ä".
        QTest::addRow("other letters kept") << u"Ländler"_s << u"lundler"_s << false;
        // Guards the spelt-out rule: if "ue" in the title were simply shortened to "u",
        // "Bauernpolka" would become "Baurnpolka" and "er" would no longer be found.
        QTest::addRow("ue in a word still found") << u"Bauernpolka"_s << u"er"_s << true;
        // Blanks are trimmed at the ends of the query alone. Two blanks inside it do not match the
        // single one in the title.
        QTest::addRow("inner blanks kept") << u"Zillertal Marsch"_s << u"tal  marsch"_s << false;
        QTest::addRow("no match") << u"Zillertal Marsch"_s << u"walzer"_s << false;
    }

    void matching() {
        QFETCH(QString, title);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(matches_search(title, query), expected);
    }

    void find_songs_brings_family_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addColumn<int>("hits");
        QTest::addRow("blank gives all") << u" "_s << QList<qint64>{1, 2, 3, 4} << 4;
        // Part 2 matches and brings its piece 1, but not its sibling 3.
        QTest::addRow("one part brings its piece") << u"anfang"_s << QList<qint64>{1, 2} << 1;
        QTest::addRow("piece brings its parts") << u"perlen"_s << QList<qint64>{1, 2, 3} << 1;
        // "g" occurs in "Anfang" and "Bridge" but not in "Perlenpolka", so three songs are listed
        // with two hits.
        QTest::addRow("both parts, not the piece") << u"g"_s << QList<qint64>{1, 2, 3} << 2;
        // "l" occurs in the titles of pieces 1 and 4. Parts 2 and 3 come along with piece 1
        // without counting, which gives four songs and two hits.
        QTest::addRow("two pieces") << u"l"_s << QList<qint64>{1, 2, 3, 4} << 2;
        QTest::addRow("plain piece") << u"quell"_s << QList<qint64>{4} << 1;
        QTest::addRow("nothing") << u"xyz"_s << QList<qint64>{} << 0;
    }

    void find_songs_brings_family() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        QFETCH(int, hits);
        const Found found = find_songs(family(), query);
        QCOMPARE(ids(found.songs), expected);
        // Only the titles that matched count; their family is there for context.
        QCOMPARE(found.hits, qsizetype(hits));
    }

    void filter_by_title_keeps_choice_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<qint64>>("keep");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::addRow("no keep") << u"walzer"_s << std::optional<qint64>() << QList<qint64>{4};
        // Song 2 does not match "walzer" but is kept, and it stands at its library position before
        // 4 instead of being added at the end.
        QTest::addRow("keep in place")
            << u"walzer"_s << std::optional<qint64>(2) << QList<qint64>{2, 4};
        QTest::addRow("blank") << QString() << std::optional<qint64>() << QList<qint64>{1, 2, 3, 4};
        // Unlike the family search above, this filter leaves out parts 2 and 3 when just their
        // piece matches.
        QTest::addRow("parts not brought")
            << u"perlen"_s << std::optional<qint64>() << QList<qint64>{1};
    }

    void filter_by_title_keeps_choice() {
        QFETCH(QString, query);
        QFETCH(std::optional<qint64>, keep);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(ids(filter_by_title(family(), query, keep)), expected);
    }

    void summary_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // The query is shown trimmed, and a count of zero is written as "kein" instead of a digit.
        QTest::addRow("none") << u" Walzer "_s << 0 << u"Suche „Walzer“ – kein Treffer."_s;
        QTest::addRow("one") << u"Walzer"_s << 1 << u"Suche „Walzer“ – 1 Treffer."_s;
        QTest::addRow("twelve") << u"Walzer"_s << 12 << u"Suche „Walzer“ – 12 Treffer."_s;
    }

    void summary() {
        QFETCH(QString, query);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(search_summary(query, count), expected);
    }

    void search_field_refills_on_every_change() {
        int refills = 0;
        // The test owns the field through the unique_ptr. The counter is declared first because
        // the callback refers to it for as long as the field lives.
        std::unique_ptr<QLineEdit> field(make_search_field([&refills] { ++refills; }));
        QCOMPARE(field->objectName(), u"searchField"_s);
        QCOMPARE(field->placeholderText(), SEARCH_HINT);
        // Three key clicks are three text changes, so three refills; clearing the field below is
        // one more change and makes four.
        QTest::keyClicks(field.get(), u"abc"_s);
        QCOMPARE(refills, 3);
        field->clear();
        QCOMPARE(refills, 4);
    }

    void drawers_group_songs() {
        QComboBox chooser;
        add_songs_by_drawer(&chooser, {});
        QCOMPARE(chooser.count(), 0);

        const QList<Song> songs{make_song(1, u"Ohne"_s), make_song(2, u"Wiener"_s, {}, u"Walzer"_s),
                                make_song(3, u"Teil"_s, 2, u"Walzer"_s)};
        add_songs_by_drawer(&chooser, songs);
        QStringList texts;
        for (int i = 0; i < chooser.count(); ++i) {
            texts.append(chooser.itemText(i));
        }
        // The song without a category comes first in the input, yet its drawer stands last. The
        // part follows its piece with an arrow before its title.
        QCOMPARE(texts, (QStringList{u"Walzer"_s, u"Wiener"_s, u"↳ Teil"_s, u"Ohne Kategorie"_s,
                                     u"Ohne"_s}));
        auto* model = qobject_cast<QStandardItemModel*>(chooser.model());
        // Headings are rows of the same list. They are disabled so that they cannot be chosen, and
        // they carry no data, while song rows carry the song id.
        QVERIFY(!model->item(0)->isEnabled());
        QVERIFY(!model->item(3)->isEnabled());
        QVERIFY(model->item(1)->isEnabled());
        QVERIFY(!chooser.itemData(0).isValid());
        QCOMPARE(chooser.itemData(2).toLongLong(), 3);
    }

    void headings_are_drawn_muted_data() {
        QTest::addColumn<QString>("palette");
        for (const QString& palette : theme::palette_names()) {
            QTest::addRow("%s", qPrintable(palette)) << palette;
        }
    }

    void headings_are_drawn_muted() {
        QFETCH(QString, palette);
        const theme::Palette& colours = theme::use_palette(palette);
        theme::apply_palette(*qApp);
        qApp->setStyleSheet(theme::stylesheet());
        QComboBox chooser;
        add_songs_by_drawer(&chooser, {make_song(1, u"Wiener Walzer"_s, {}, u"Walzer"_s),
                                       make_song(2, u"Kufsteinlied"_s, {}, u"Walzer"_s)});
        // The current entry is drawn selected; the other piece stands as pieces do.
        chooser.setCurrentIndex(1);
        chooser.resize(300, chooser.sizeHint().height());
        chooser.show();
        chooser.showPopup();
        QAbstractItemView* list = chooser.view();
        QTRY_VERIFY(list->isVisible());
        const QImage shown = list->viewport()->grab().toImage();
        // The picture is already taken, so the popup and the application-wide style are put back
        // before the checks. A failing check leaves the function at once and would skip this.
        chooser.hidePopup();
        qApp->setStyleSheet(QString());
        theme::use_palette(theme::DEFAULT_PALETTE);

        // Counts pixels of exactly this colour; blended pixels at the edges of letters do not
        // count. The bottom and right of a QRect belong to it, hence the "<=".
        const auto count = [&shown](const QRect& area, const QColor& colour) {
            int found = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    found += shown.pixelColor(x, y) == colour ? 1 : 0;
                }
            }
            return found;
        };
        // Row 0 is the heading and row 2 the second piece. Row 1 is the current entry, whose
        // selection colours would spoil the comparison.
        const QRect heading = list->visualRect(list->model()->index(0, 0));
        const QRect piece = list->visualRect(list->model()->index(2, 0));
        QVERIFY(count(heading, colours.TEXT_MUTED) > 0);
        QCOMPARE(count(heading, colours.TEXT), 0);
        QVERIFY(count(piece, colours.TEXT) > 0);
    }
};

QTEST_MAIN(TestSongSearch)
#include "test_song_search.moc"
