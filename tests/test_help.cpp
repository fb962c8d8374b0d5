// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/help.h"
#include "app/window/help_content.h"
#include "core/metronome.h"
#include "core/repository.h"
#include "look/theme.h"
#include "test_support.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// The HTML from the heading with this text up to the next heading.
QString section(const QString& html, const QString& heading) {
    // The heading is escaped because some hold pattern characters, such as the question mark in
    // "Anhängen oder verknüpfen?". It is matched against raw HTML, so an ampersand has to be
    // passed as "&amp;".
    const QRegularExpression start(u"<h[23]>"_s + QRegularExpression::escape(heading) +
                                   u"</h[23]>"_s);
    const QRegularExpressionMatch match = start.match(html);
    if (!match.hasMatch()) {
        // An unknown heading gives an empty section, so a later contains() check on it fails
        // instead of searching the whole help.
        return {};
    }
    // An h3 ends the section of an h2 just as another h2 does. Asked for "🎵 Meine Stücke", this
    // returns only what stands before "Ein Stück suchen".
    const qsizetype end = html.indexOf(u"<h"_s, match.capturedEnd());
    // The last heading, "Lizenz", has nothing after it: indexOf gives -1, and mid with a length of
    // -1 takes the rest of the text.
    return html.mid(match.capturedEnd(), end < 0 ? -1 : end - match.capturedEnd());
}

// Returns what stands between the braces of one CSS rule, spaces included, or an empty string if
// there is no such rule. The multi-line flag lets the selector match at the start of a line only,
// and exactly one space must part it from the brace.
QString style_rule(const QString& html, const QString& selector) {
    const QRegularExpression rule(u"(?m)^"_s + QRegularExpression::escape(selector) +
                                  u" \\{([^}]*)\\}"_s);
    return rule.match(html).captured(1);
}

} // namespace

// Most checks read the generated HTML as text through section() and style_rule(); only the last
// test opens the dialog. The palette is state shared by the whole program, so the HTML depends on
// what was chosen before it was fetched.
class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }
    // Runs after each test, a failed one too, so a palette chosen in one test cannot colour the
    // next.
    void cleanup() { theme::use_palette(theme::DEFAULT_PALETTE); }

    void headings_stand_in_their_order() {
        // The dot does not cross a line break, so each match stays on its line. The greedy middle
        // part means that a line may hold only one heading; two would be read as one.
        const QRegularExpression heading(u"<(h[23])>(.*)</h[23]>"_s);
        QStringList found;
        for (const QRegularExpressionMatch& match :
             heading.globalMatch(help_content::help_html())) {
            found.append(match.captured(1) + u' ' + match.captured(2));
        }
        // Comparing the full list catches a heading that is missing, added, moved or at another
        // level. The texts are HTML source, hence "&amp;" in the metronome's heading.
        const QStringList expected = {
            u"h2 🎵 Meine Stücke"_s,
            u"h3 Ein Stück suchen"_s,
            u"h3 Kategorien"_s,
            u"h3 Stücke und Teile"_s,
            u"h3 Erfolgsplan"_s,
            u"h3 Zuletzt geübt"_s,
            u"h3 Griffschrift, Musik und Videos"_s,
            u"h3 Anhängen oder verknüpfen?"_s,
            u"h2 ⏱ Üben &amp; Metronom"_s,
            u"h3 Woran heute arbeiten?"_s,
            u"h3 Übe-Uhr"_s,
            u"h3 Metronom"_s,
            u"h3 Aufnehmen gegen den Klick"_s,
            u"h2 📖 Übetagebuch"_s,
            u"h2 📈 Fortschritt"_s,
            u"h2 Menü „Datei“"_s,
            u"h2 Menü „Ansicht“"_s,
            u"h2 Tastatur"_s,
            u"h2 Wo liegen meine Daten?"_s,
            u"h2 Lizenz"_s,
        };
        QCOMPARE(found, expected);
        QVERIFY(help_content::help_html().indexOf(u"<p class=\"lead\">"_s) <
                help_content::help_html().indexOf(u"<h2>"_s));
    }

    void names_the_licence() {
        const QString licence = section(help_content::help_html(), u"Lizenz"_s);
        for (const QString& term :
             {u"GNU General Public License"_s, u"Version 3"_s, u"jeder späteren Version"_s,
              u"ohne jede Gewährleistung"_s, u"SIL Open Font License"_s}) {
            QVERIFY2(licence.contains(term), qPrintable(term));
        }
    }

    void inserted_values_come_from_the_constants() {
        const QString html = help_content::help_html();
        QCOMPARE(help_content::_list({u"a"_s, u"b"_s}), u"a, b"_s);

        // The expected text runs across a closing tag, because section() returns HTML and not the
        // text as displayed.
        QVERIFY(section(html, u"Kategorien"_s)
                    .contains(u"<span class=\"key\">Alle</span> und Polka, Walzer, Landler, "
                              u"Boarischer, Marsch, Modern, Stimmung."_s));
        const QString metronome = section(html, u"Metronom"_s);
        QVERIFY(metronome.contains(
            u"Zweivierteltakt, Dreivierteltakt, Viervierteltakt, Dreiachteltakt"_s));
        QVERIFY(metronome.contains(u"Klick, Holzblock, Glocke"_s));
        // The contains() above would still hold if a fourth name followed "Glocke"; the count
        // makes a new sound fail here until the expected text is looked at again.
        QCOMPARE(metronome::METRONOME_SOUND_NAMES.size(), 3);

        const QString attaching = section(html, u"Anhängen oder verknüpfen?"_s);
        for (const QString& limit :
             {u"höchstens 20,0 MB"_s, u"höchstens 40,0 MB"_s, u"höchstens 50,0 MB"_s}) {
            QVERIFY2(attaching.contains(limit), qPrintable(limit));
        }
        QVERIFY(section(html, u"Zuletzt geübt"_s).contains(u"voreingestellt sind 14 Tage"_s));
        const QString today = section(html, u"Woran heute arbeiten?"_s);
        QVERIFY(today.contains(u"Nach 2 fehlerfreien Durchgängen"_s));
        QVERIFY(today.contains(u"um 2 Schläge hinauf"_s));
        QVERIFY(today.contains(u"Polka, Boarischer und Marsch im Zweivierteltakt, Walzer und "
                               u"Landler im Dreivierteltakt; bei Modern und Stimmung"_s));
        QVERIFY(section(html, u"Menü „Ansicht“"_s).contains(u"„Nussholz“"_s));
        QVERIFY(section(html, u"Menü „Ansicht“"_s).contains(u"„Nachtblau“"_s));
    }

    void marked_names_are_the_programs_labels() {
        // Only spans holding plain text match; one with a further tag inside would be passed over
        // by [^<]*.
        const QRegularExpression marked(u"<span class=\"key\">([^<]*)</span>"_s);
        // A set, since a label may be named many times and in any place. A marked name that is not
        // expected fails the comparison as much as an expected one that is gone. The list below is
        // written out by hand, so changing a name in the help means changing it here too.
        QSet<QString> found;
        for (const QRegularExpressionMatch& match : marked.globalMatch(help_content::help_html())) {
            found.insert(match.captured(1));
        }
        const QSet<QString> expected = {
            u"Gehört zu"_s,
            u"Stück"_s,
            u"✕"_s,
            u"＋ Neues Stück / Teil"_s,
            u"Speichern"_s,
            u"Abbrechen"_s,
            u"Löschen"_s,
            u"Alle"_s,
            u"Ansicht → Liegengeblieben hervorheben …"_s,
            u"Doppelklick"_s,
            u"Anhängen"_s,
            u"Verknüpfen"_s,
            u"Öffnen"_s,
            u"Eintragen"_s,
            u"Tempo ins Metronom"_s,
            u"Bearbeiten"_s,
            u"Beenden und eintragen"_s,
            u"Uhr anhalten"_s,
            u"Zurücksetzen"_s,
            u"Klang als Standard speichern"_s,
            u"Aufnehmen"_s,
            u"Aufnahme beenden"_s,
            u"Meine Stücke"_s,
            u"Übeeintrag speichern"_s,
            u"Heute erreicht / geübt"_s,
        };
        QCOMPARE(found, expected);
        QVERIFY(help_content::help_html().contains(
            u"<b>Es gibt zu jeder Zeit nur ein Gerät, auf dem gearbeitet wird.</b>"_s));
    }

    void colours_follow_the_palette_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("second_level");
        QTest::addColumn<QString>("third_level");
        QTest::addColumn<QString>("muted");
        // Each row gives the palette and its colours for h2, h3 and the lead paragraph. The marked
        // names share the h2 colour and so have no column of their own.
        QTest::addRow("ahorn") << u"ahorn"_s << u"#8d631b"_s << u"#5c3c0a"_s << u"#594733"_s;
        QTest::addRow("nussholz") << u"nussholz"_s << u"#e6b955"_s << u"#eccf9a"_s << u"#c0a37c"_s;
        QTest::addRow("nachtblau")
            << u"nachtblau"_s << u"#6ea6dc"_s << u"#b0cee9"_s << u"#9db0c7"_s;
    }

    void colours_follow_the_palette() {
        QFETCH(QString, palette);
        QFETCH(QString, second_level);
        QFETCH(QString, third_level);
        QFETCH(QString, muted);
        // Must come before help_html(), whose result is a finished string: a palette chosen later
        // could not alter the copy held here.
        theme::use_palette(palette);
        const QString html = help_content::help_html();
        // The comparison is exact, down to the spaces inside the braces. For "ahorn" the whole
        // rule body has to read " color: #8d631b; margin-top: 22px; margin-bottom: 4px; ".
        QCOMPARE(style_rule(html, u"h2"_s),
                 u" color: %1; margin-top: 22px; margin-bottom: 4px; "_s.arg(second_level));
        QCOMPARE(style_rule(html, u"h3"_s),
                 u" color: %1; margin-top: 16px; margin-bottom: 2px; "_s.arg(third_level));
        QCOMPARE(style_rule(html, u".lead"_s), u" color: %1; "_s.arg(muted));
        QCOMPARE(style_rule(html, u".key"_s),
                 u" color: %1; font-weight: bold; "_s.arg(second_level));
    }

    void names_the_system_and_data_folder_it_runs_on() {
        const QString html = help_content::help_html();
        const QString data = section(html, u"Wo liegen meine Daten?"_s);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // An empty path would make the contains() below true for any text.
        QVERIFY(!folder.isEmpty());
        // The help is HTML, so a path with "&" or "<" in it stands there escaped and has to be
        // escaped before the search as well.
        QVERIFY2(data.contains(folder.toHtmlEscaped()), qPrintable(data));
        QVERIFY(data.contains(u"„taktstube.db“"_s));
#if defined(Q_OS_LINUX)
        // The literal name is pinned on Linux only; elsewhere the checks below merely ask that the
        // texts use whatever _system_name() returns.
        QCOMPARE(help_content::_system_name(), u"Linux"_s);
        QVERIFY(!html.contains(u"Windows"_s));
#endif
        QVERIFY(data.contains(u"unter %1"_s.arg(help_content::_system_name())));
        QVERIFY(section(html, u"Griffschrift, Musik und Videos"_s)
                    .contains(u"unter %1 für PDF-Dateien"_s.arg(help_content::_system_name())));
    }

    void window_shows_the_text_and_closes() {
        QWidget parent;
        // The parent is larger than 920 by 740, so the dialog cannot pass the size check just
        // because its parent is small.
        parent.setGeometry(100, 100, 1400, 900);
        theme::use_palette(u"ahorn"_s);
        HelpDialog dialog(&parent);
        QCOMPARE(dialog.windowTitle(), u"Taktstube – Bedienung und Funktionen"_s);
        QVERIFY(dialog.width() <= 920 && dialog.height() <= 740);
        // With this off, QTextBrowser does not hand a clicked web link to the desktop.
        QVERIFY(!dialog.content_view()->openExternalLinks());
        QVERIFY(dialog.content_view()->toPlainText().contains(u"Woran heute arbeiten?"_s));
        // The h2 colour of "ahorn" from the table above, which shows that the view took over the
        // style sheet and not only the words.
        QVERIFY(dialog.content_view()->toHtml().contains(u"#8d631b"_s));
        // The ampersand marks the mnemonic, so the button answers to Alt+I.
        QCOMPARE(dialog.close_button()->text(), u"Schl&ießen"_s);

        // Without showing it first, the final isVisible() check would hold even if the button did
        // nothing.
        dialog.show();
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::mouseClick(dialog.close_button(), Qt::LeftButton);
        QCOMPARE(accepted.size(), 1);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
