// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/help_content.h"

#include "app/identity.h"
#include "core/auto_backup.h"
#include "core/media.h"
#include "core/metronome.h"
#include "core/practice_plan.h"
#include "core/repository.h"
#include "look/theme.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QStandardPaths>
#include <QSysInfo>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::help_content {

namespace {

// Descriptions of the appearances as the help tells them; a palette without one here is
// described by its menu tooltip.
const QHash<QString, QString> APPEARANCE_HELP = {
    {u"nussholz"_s, u"dunkles Holz mit Messing, der erste Look der Taktstube"_s},
    {u"ahorn"_s, u"helles Holz mit dunkler Schrift – angenehm bei Tageslicht und für Augen, "
                 u"die dunkle Flächen anstrengend finden"_s},
    {u"nachtblau"_s, u"dunkles Schieferblau ohne Maserung, ruhig und kühl"_s},
};

// Turns plain text into markup text, for example "Üben & Metronom" into "Üben &amp; Metronom".
// Each text must pass through it exactly once: without it a "<" could start a tag, and twice would
// show the entity itself. key(), quoted(), limit() and rhythms_of_categories() already escape,
// while and_list() and _list() leave it to the caller.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The name of a control, window, menu entry or gesture the reader should look for.
QString key(const QString& label) {
    // The class name ties the label to the .key rule in style_block(), which colours it and makes
    // it bold. The label is plain text and must be worded like the control it points to.
    return u"<span class=\"key\">%1</span>"_s.arg(escaped(label));
}

// The quotation marks are added around the escaped text, so callers pass it plain and use the
// result as markup.
QString quoted(const QString& text) {
    return u"„%1“"_s.arg(escaped(text));
}

// Reads the limit that belongs to the kind, so the help follows when the limit changes. The result
// is already escaped and goes into the text as it is.
QString limit(media::MediaKind kind) {
    return escaped(u"höchstens "_s + media::format_size(media::size_limit(kind)));
}

// "A", "A und B", "A, B und C".
QString and_list(const QStringList& items) {
    // Covers the empty list, which gives an empty text, and the single item, which stands alone
    // without "und".
    if (items.size() < 2) {
        return items.join(QString());
    }
    // For A, B and C, mid(0, 2) yields "A, B", and " und C" is added; for two items the first part
    // is just "A".
    return items.mid(0, items.size() - 1).join(u", "_s) + u" und "_s + items.last();
}

// "Polka, Boarischer und Marsch im Zweivierteltakt, Walzer und Landler im Dreivierteltakt";
// the categories without a time signature of their own are listed in `loose`.
QString rhythms_of_categories(QStringList& loose) {
    // Goes through the rhythms in the metronome's order and gathers under each the categories
    // mapped to it, in the order of SONG_CATEGORIES. The text given back is escaped, the names put
    // into `loose` are not. `loose` is only appended to, so the caller hands in an empty list.
    QStringList phrases;
    for (const QString& rhythm : metronome::METRONOME_RHYTHM_NAMES) {
        QStringList categories;
        for (const QString& category : SONG_CATEGORIES) {
            if (metronome::RHYTHM_FOR_CATEGORY.value(category) == rhythm) {
                categories.append(category);
            }
        }
        // A rhythm without a category is skipped; otherwise the phrase would begin with " im".
        if (!categories.isEmpty()) {
            // If Polka and Marsch both map to Zweivierteltakt, the phrase is "Polka und Marsch im
            // Zweivierteltakt".
            phrases.append(u"%1 im %2"_s.arg(and_list(categories), rhythm));
        }
    }
    // Asks whether the category has an entry at all, unlike the comparison above. A category
    // mapped to a rhythm that METRONOME_RHYTHM_NAMES lacks would therefore show up neither in the
    // phrases nor in `loose`.
    for (const QString& category : SONG_CATEGORIES) {
        if (!metronome::RHYTHM_FOR_CATEGORY.contains(category)) {
            loose.append(category);
        }
    }
    return escaped(phrases.join(u", "_s));
}

// Takes the colours from the palette in use at the time of the call. They are written into the
// text as values, so a later change of appearance needs the help built again.
QString style_block() {
    const theme::Palette& palette = theme::current();
    // The raw literal with the delimiter "html" lets quotes and brackets stand unescaped, as in
    // the sections below. The first marker serves twice, for h2 and for .key, and one argument
    // fills both places. A percent sign directly before a digit would be taken for a marker.
    return uR"html(<style>
h2 { color: %1; margin-top: 22px; margin-bottom: 4px; }
h3 { color: %2; margin-top: 16px; margin-bottom: 2px; }
p { margin-top: 4px; margin-bottom: 8px; }
li { margin-bottom: 5px; }
.lead { color: %3; }
.key { color: %1; font-weight: bold; }
</style>
)html"_s.arg(palette.BRASS_LIGHT.name(), palette.BRASS_TEXT.name(), palette.TEXT_MUTED.name());
}

// The three labels go through key(), so they are escaped and look the same as control names in the
// other sections.
QString introduction() {
    return uR"html(<p class="lead">Die Taktstube begleitet Dich beim Üben auf der Steirischen Harmonika: Du verwaltest Deine Stücke, trägst jede Übeeinheit ein und siehst, wie das Tempo mit der Zeit steigt. Alles bleibt auf Deinem Computer.</p>
<p>Über den beiden Stückauswahlen – %1 im Stückfenster und %2 im Übeeintrag – steht ein Suchfeld, das die Liste darunter kürzt. Es findet auch mitten im Titel: „zillertal“ findet „Zillertal Marsch“. Das gewählte Stück bleibt in der Liste, auch wenn die Suche es ausblenden würde; %3 leert das Feld.</p>
<p>Du kannst auch in jede Auswahl selbst tippen, auch in die kurzen Listen Stand, Kategorie, Taktart und Klang, die kein Suchfeld haben. Wählbar sind nur Einträge der Liste; alles andere wird verworfen, sobald Du das Feld verlässt.</p>
)html"_s.arg(key(u"Gehört zu"_s), key(u"Stück"_s), key(u"✕"_s));
}

// Put together from several blocks, each with its own arg() call. The markers start again at %1 in
// every block, so a block can be changed without renumbering the others, but its arguments must be
// filled before it is appended.
QString library_section() {
    QString html = uR"html(<h2>🎵 Meine Stücke</h2>
<p>Die Stückliste ist Deine Sammlung. Mit %1 legst Du einen neuen Eintrag an. Zum Bearbeiten führen drei Wege:</p>
<ul>
<li>%2 auf die Zeile;</li>
<li>die Eingabetaste auf der markierten Zeile – das hilft auch, wenn ein Doppelklick einmal nicht greift;</li>
<li>Rechtsklick auf die Zeile: Dort kannst Du bearbeiten oder löschen.</li>
</ul>
<p>Das Übetagebuch verhält sich genauso.</p>
)html"_s.arg(key(u"＋ Neues Stück / Teil"_s), key(u"Doppelklick"_s));

    // Four labels for four markers, matched by number: %1 is the clearing cross, %2 to %4 are the
    // buttons of the windows.
    html += uR"html(<h3>Ein Stück suchen</h3>
<p>Das Suchfeld rechts über der Liste kürzt sie auf die Stücke, deren Titel passt – auch mitten im Titel. Die Kategorie-Reiter gelten dabei nicht: Gesucht wird in allen Schubladen, und der Hinweis über der Liste sagt das und nennt die Zahl der Treffer. Jeder Treffer öffnet sich auf den gewohnten drei Wegen. Ein Treffer bringt seine Familie mit: Ein Stück bringt seine Teile darunter mit, ein Teil sein Stück darüber. Wählst Du einen Kategorie-Reiter, leert sich das Suchfeld; %1 leert es ebenfalls.</p>
<p>Die letzte Spalte zeigt bei jedem Stück eine Büroklammer, auch wenn noch nichts angehängt ist. Sie öffnet die Anhänge und zeigt ihre Zahl; auch den ersten Anhang fügst Du dort hinzu, nicht im Stückfenster. Gelöscht wird ein Stück im Stückfenster oder per Rechtsklick, nicht über einen Knopf in jeder Zeile. In den Fenstern stehen %2 und %3 links, %4 ganz rechts.</p>
)html"_s.arg(key(u"✕"_s), key(u"Speichern"_s), key(u"Abbrechen"_s), key(u"Löschen"_s));

    // The tab names come from SONG_CATEGORIES, so a new category appears here by itself. The first
    // marker occurs twice and is filled in both places by the one argument. _list() does not
    // escape, hence the call around it.
    html += uR"html(<h3>Kategorien</h3>
<p>Die Reiter heißen %1 und %2. Die Zahl hinter jedem Reiter zählt seine Stücke. Jedes Stück gehört in eine Kategorie. Ein neues Stück, das Du bei geöffnetem Kategorie-Reiter anlegst, bekommt dessen Kategorie, unter %1 die erste Kategorie der Reihe. Der zuletzt geöffnete Reiter öffnet sich beim nächsten Start wieder. Ein Stück aus einer früheren Fassung hat vielleicht noch keine Kategorie: Seine Spalte zeigt dann einen Strich (–), und es bekommt beim nächsten Speichern die angezeigte Kategorie.</p>
)html"_s.arg(key(u"Alle"_s), escaped(_list(SONG_CATEGORIES)));

    html += uR"html(<h3>Stücke und Teile</h3>
<p>Ein langes Stück lässt sich in Teile gliedern: Wähle im Fenster des Teils unter %1 das Stück, zu dem er gehört – die Liste ist nach Kategorien geordnet. Teile stehen eingerückt unter ihrem Stück und teilen immer seine Kategorie. Wird ein Stück gelöscht, gehen seine Teile mit.</p>
)html"_s.arg(key(u"Gehört zu"_s));

    // Has no markers and no arg() call. If a value is to be inserted here one day, the call has to
    // be added along with the marker.
    html += uR"html(<h3>Erfolgsplan</h3>
<p>Fünf Häkchen zeigen, wie weit ein Stück ist:</p>
<ul>
<li>Melodie – die Melodie sitzt</li>
<li>Bass – die Begleitung sitzt</li>
<li>M+B – beides zusammen</li>
<li>Auswendig – ohne Noten</li>
<li>Fehlerfrei – sauber durchgespielt</li>
</ul>
<p>Du kannst sie direkt in der Tabelle abhaken. Was eine Übeeinheit als erreicht meldet, bleibt am Stück stehen: <b>Ein schwacher Tag nimmt Dir nichts weg.</b></p>
)html"_s;

    // The default threshold is read from practice_plan, so text and behaviour share one number. It
    // is turned into a QString first because the arg() overload that takes several values at once
    // accepts only strings.
    html += uR"html(<h3>Zuletzt geübt</h3>
<p>Die Spalte zeigt, wie lange ein Stück schon liegt – „heute“, „gestern“, „vor 9 Tagen“ oder „noch nie“ –, und danach richten sich die Übe-Vorschläge. Wurde ein Stück länger nicht geübt, als die eingestellte Schwelle erlaubt, erscheint seine Angabe in Signalfarbe. Die Schwelle stellst Du unter %1 ein; voreingestellt sind %2 Tage, und 0 schaltet die Hervorhebung ab. Ein Stück, das noch nie geübt wurde, bleibt unmarkiert: Es hat kein Datum, von dem aus gezählt werden könnte, und steht ohnehin ganz oben in den Vorschlägen.</p>
)html"_s.arg(key(u"Ansicht → Liegengeblieben hervorheben …"_s),
             QString::number(practice_plan::DEFAULT_STALE_AFTER_DAYS));

    // The markers do not appear in rising order in the text: %3 and %4, the two keys, come before
    // %2, the system name. Only the number counts for the match. The key names are handed over as
    // finished markup and so must not go through key() or escaped(), which would show their tags
    // as text.
    html += uR"html(<h3>Griffschrift, Musik und Videos</h3>
<p>Alles, was zu einem Stück gehört, hängt an der Büroklammer – in der Stückliste, im Übetagebuch und im Übe-Vorschlag. Sie öffnet ein eigenes Fenster mit Bildern, Tonaufnahmen (etwa MP3) und Videos (etwa MP4). Ein %1 öffnet einen Anhang: Griffschrift und Bilder im Fenster „Noten“, Musik und Videos im Abspieler mit Wiedergabe, Pause, Stopp, Positionsregler und Lautstärke. Das Stückfenster zeigt keine Anhänge, weil der Abspieler sonst seine Knöpfe verdecken würde.</p>
<p>Griffschrift als PDF-Datei oder als Foto zeigt das Fenster „Noten“; es öffnet sich auch über den Knopf „Noten“ im Übe-Vorschlag und über „Noten“ im Menü einer Zeile der Stückliste. Alle Bilder eines Stücks stehen dort als Seiten hintereinander. Vorwärts blättern Bild ab, Leertaste, Pfeil rechts und Pfeil unten, zurück Bild auf, Rücktaste, Pfeil links und Pfeil oben – genau die Tasten, die ein Blätterpedal sendet; Pos 1 und Ende springen an den Anfang und ans Ende. Mit „Halbe Seiten“ erscheint beim Umblättern zuerst der Kopf der nächsten Seite unter dem Fuß dieser, so bleibt die Zeile, die Du gerade spielst, stehen. „Ganze Breite“ zieht die Seite auf Fensterbreite, %3 schaltet auf den ganzen Bildschirm. Für jede Datei merkt sich das Fenster die Seite, auf der Du aufgehört hast. Das Metronom läuft weiter, und %4 startet und hält es auch von hier aus. In der Ansicht „Nachtblau“ macht die „Nachtansicht“ das Papier dunkel und die Noten hell.</p>
<p>Soll eine PDF-Datei doch in einem anderen Programm aufgehen, öffnet „Mit Standardprogramm öffnen“ im Anhangfenster sie in dem, das unter %2 für PDF-Dateien eingestellt ist.</p>
<p>Das Abspielfenster ist eigenständig und blockiert nichts: Du kannst weiterarbeiten, das Metronom laufen lassen oder mehrere Aufnahmen nebeneinander öffnen. Es spielt weiter, wenn das Anhangfenster schließt, und schließt erst mit dem Programm.</p>
)html"_s.arg(key(u"Doppelklick"_s), escaped(_system_name()), u"<kbd>F11</kbd>"_s,
                    u"<kbd>Strg+Leertaste</kbd>"_s);

    // The three size limits fill %3 to %5 in the order image, audio, video, and the sentence names
    // sheet music, recordings and short videos in that same order. limit() gives finished markup,
    // so it is not escaped again.
    html += uR"html(<h3>Anhängen oder verknüpfen?</h3>
<ul>
<li>%1 legt die Datei in die Datenbank. So steckt sie in jeder Sicherung und zieht mit auf einen anderen Computer um. Gedacht ist das für Griffschrift (%3), Tonaufnahmen (%4) und kurze Videos (%5).</li>
<li>%2 merkt sich nur, wo die Datei liegt – ohne Größengrenze, etwa für Lehrvideos von mehreren hundert Megabyte –, und hält die Datenbank klein.</li>
</ul>
<p>Ist eine Datei zum Anhängen zu groß, fragt die Taktstube nach und bietet stattdessen das Verknüpfen an. <b>Eine Sicherung enthält keine verknüpften Dateien – sichere ihren Ordner getrennt.</b> Wurde eine verknüpfte Datei verschoben oder gelöscht, steht sie rot in der Liste mit dem Hinweis „Datei fehlt“; mit %6 zeigst Du dann auf ihren neuen Ort. Entfernst Du eine Verknüpfung, bleibt die Datei selbst, wo sie ist.</p>
)html"_s.arg(key(u"Anhängen"_s), key(u"Verknüpfen"_s), limit(media::MediaKind::IMAGE),
             limit(media::MediaKind::AUDIO), limit(media::MediaKind::VIDEO), key(u"Öffnen"_s));
    return html;
}

// Built block by block like library_section(), with some sentences formed from the metronome's
// tables and the constants of the practice plan, so they change along with those.
QString practice_section() {
    QStringList loose;
    // Called in a statement of its own because it also fills `loose`. Inside the arg() call below,
    // the order in which the arguments are evaluated would be open, and and_list(loose) could
    // still see an empty list.
    const QString rhythms = rhythms_of_categories(loose);
    // This literal is already markup, so the ampersand is written as an entity, unlike the plain
    // texts in keyboard_section().
    QString html = u"<h2>⏱ Üben &amp; Metronom</h2>\n"_s;

    // `rhythms` arrives escaped, the joined loose categories do not, which is why only the latter
    // are escaped here. The sentence around %6 counts on at least one category without a rhythm.
    html += uR"html(<h3>Woran heute arbeiten?</h3>
<p>Vorgeschlagen wird, was am längsten liegt, dazu ein Tempo: Nach %1 fehlerfreien Durchgängen in Folge geht es um %2 Schläge hinauf, höchstens bis zum Zieltempo; sonst bleibt es, bis die Stelle wirklich sitzt. %3 öffnet das Übeformular mit Stück und Tempo. %4 stellt Tempo und Taktart des Metronoms oben auf der Seite in einem Zug ein. Die Taktart folgt der Kategorie: %5; bei %6 behält das Metronom seine Einstellung. Ein laufendes Metronom läuft in der neuen Taktart weiter. Jede Zeile trägt dieselbe Büroklammer wie die Stückliste und öffnet die Anhänge des vorgeschlagenen Stücks.</p>
)html"_s.arg(QString::number(practice_plan::ERROR_FREE_RUNS_BEFORE_RAISE),
             QString::number(practice_plan::DEFAULT_BPM_STEP), key(u"Eintragen"_s),
             key(u"Tempo ins Metronom"_s), rhythms, escaped(and_list(loose)));

    // The number of suggestions comes from practice_plan, while the order described in the first
    // paragraph is fixed wording and has to be adapted by hand if the sorting changes.
    html +=
        uR"html(<p>Ganz oben steht, was liegengeblieben ist – was am längsten wartet, zuerst –, mit seiner Wartezeit in derselben Signalfarbe wie in der Stückliste; dann die Stücke, die noch nie geübt wurden; dann der Rest. Ein Stück, das in Teile gegliedert ist, wird nicht selbst vorgeschlagen, nur seine Teile.</p>
<p>Vorgeschlagen werden %1 Stücke. Unter der Überschrift steht dasselbe Suchfeld wie über der Stückliste: Tippst Du einen Titel, erscheinen statt der Vorschläge die Treffer, in derselben Zeile wie ein Vorschlag (Wartezeit, Tempovorschlag, %2, %3, Büroklammer). Leerst Du das Feld, kommen die Vorschläge zurück. %4 öffnet in jeder Zeile das Stückfenster – dasselbe, das ein %5 in der Stückliste öffnet.</p>
)html"_s.arg(QString::number(practice_plan::DEFAULT_SUGGESTION_COUNT), key(u"Tempo ins Metronom"_s),
             key(u"Eintragen"_s), key(u"Bearbeiten"_s), key(u"Doppelklick"_s));

    // The first label is used in both paragraphs and filled by one argument, so the two mentions
    // cannot drift apart.
    html += uR"html(<h3>Übe-Uhr</h3>
<p>%1 öffnet einen Tagebucheintrag mit der gemessenen Zeit; angefangene Minuten werden gerundet. Auch %2 bei einem Vorschlag übernimmt die Zeit der Uhr, sobald sie eine zeigt, ohne sie anzuhalten; zeigt die Uhr noch nichts, bleibt das Feld bei seinem Vorschlag. Wird der Eintrag gespeichert, springt die Uhr zurück; brichst Du ab, läuft sie weiter.</p>
<p>Die Uhr läuft weiter, auch wenn Du nicht hinsiehst: auf einem anderen Reiter, mit offener Griffschrift oder einem Video, hinter einem anderen Programm, sogar über den Ruhezustand des Computers hinweg. Anhalten lässt sie sich nur mit %3, %1 oder %4. Mit dem Programm endet sie; einen Neustart überdauert sie nicht.</p>
)html"_s.arg(key(u"Beenden und eintragen"_s), key(u"Eintragen"_s), key(u"Uhr anhalten"_s),
             key(u"Zurücksetzen"_s));

    // Rhythms and sounds are listed from the metronome's own tables. The tempo range of 30 to 240
    // BPM and the 20 ms and 40 ms bounds of the rhythm strip are written into the text, so a
    // change to those values must be repeated here. On the eighth-note rule: at 60 a quarter lasts
    // one second and an eighth half a second, hence "doppelt so schnell".
    html += uR"html(<h3>Metronom</h3>
<ul>
<li>Tempo von 30 bis 240 BPM</li>
<li>Taktarten: %1</li>
<li>Der erste Schlag jedes Takts ist betont, die anderen sind leiser.</li>
<li>Die Punktreihe zählt mit – so siehst Du den Schlag auch bei leisem Ton.</li>
<li>Klänge: %2; %3 merkt sich Deine Wahl.</li>
</ul>
<p>Das Tempo zählt Viertelnoten. Im Dreiachteltakt zählst Du Achtel – dieselbe Zahl klingt dort also doppelt so schnell.</p>
<h3>Aufnehmen gegen den Klick</h3>
<p>%4 nimmt über das Mikrofon auf, was Du zum Metronom spielst. Läuft das Metronom schon, beginnt die Aufnahme mit dem nächsten Takt; sonst startet es und zählt einen Takt ein. %5 oder das Anhalten des Metronoms beendet sie. Die Aufnahme kommt als FLAC-Datei zu dem Stück, dessen Tempo Du zuletzt ins Metronom übernommen hast (sonst fragt Taktstube nach dem Stück), und öffnet sich gleich im Abspieler. Dort zeigt der Streifen „Rhythmus“ jeden gespielten Ton auf dem Schlag: grün bis 20 ms daneben, gelb bis 40 ms, rot darüber. Ein Klick auf eine Marke spielt ab einem Schlag davor. Aufnahmen kürzer als ein Takt werden verworfen. Endet Taktstube während einer Aufnahme, bietet der nächste Start sie an.</p>
)html"_s.arg(escaped(_list(metronome::METRONOME_RHYTHM_NAMES)),
             escaped(_list(metronome::METRONOME_SOUND_NAMES)),
             key(u"Klang als Standard speichern"_s), key(u"Aufnehmen"_s),
             key(u"Aufnahme beenden"_s));
    return html;
}

// One block with five labels. The description of the period fields and of the day line is fixed
// text and must follow the diary page when that changes.
QString diary_section() {
    return uR"html(<h2>📖 Übetagebuch</h2>
<p>Die Einträge sind nach Tagen gruppiert. Über jeder Gruppe steht der Tag, etwa „Donnerstag, 09.07.26 · 3 Stücke · 1 h 25 min“, und jede Zeile zeigt nur noch die Uhrzeit. Die Tageszeile nennt die Zahl der verschiedenen Stücke – dasselbe Stück zweimal zählt einmal – und dann die Übezeit des ganzen Tages.</p>
<p>Drei Felder über der Liste wählen den Zeitraum: Jahr, Monat und Woche. Beim Öffnen stehen sie auf heute und zeigen die laufende Woche; gibt es in dieser Woche keine Einträge, zeigt das Wochenfeld „Alle Wochen“ und es erscheint der Monat, ohne Einträge im Monat das Jahr. Die Felder hängen voneinander ab (die Monate des gewählten Jahres, die Wochen des gewählten Monats) und bieten nur Zeiträume mit Einträgen an; eine Wahl, die es im neu gewählten Jahr nicht gibt, fällt auf „Alle“ zurück. Wochen sind Kalenderwochen ab Montag, wie im Wochendiagramm. Rechts steht die Gesamtzeit des gewählten Zeitraums in Stunden.</p>
<p>Jede Übeeinheit zeigt Übezeit, Tempo, die erreichten Stufen und eine Notiz. Ein %1 öffnet sie zum Bearbeiten; gelöscht wird sie dort oder per Rechtsklick. Die Spalten sind die von %2, rechts mit derselben Büroklammer.</p>
<p>Im Fenster %3 steht die Kategorie über dem Stück und kürzt die Stückliste auf eine Schublade (%4 zeigt alle). Ein übergebenes Stück – von der Übe-Uhr oder aus einem Vorschlag – bringt seine Kategorie mit. Ohne ein solches Stück beginnt das Fenster mit dem Stück des jüngsten Eintrags, samt Kategorie und Tempo. Die Häkchen unter %5 beginnen so, wie der Erfolgsplan des gewählten Stücks steht; ein Eintrag, den Du bearbeitest, behält seine eigenen Häkchen. <b>Das Tempo eines Stücks folgt immer seiner jüngsten Übeeinheit</b> – ein nachgetragener älterer Eintrag senkt es also nie.</p>
)html"_s.arg(key(u"Doppelklick"_s), key(u"Meine Stücke"_s), key(u"Übeeintrag speichern"_s),
             key(u"Alle"_s), key(u"Heute erreicht / geübt"_s));
}

// Fixed text without markers; the twelve weeks named here are not read from a constant.
QString progress_section() {
    return uR"html(<h2>📈 Fortschritt</h2>
<ul>
<li>die Kennzahlen: gesamte Übezeit, Zahl der Übeeinheiten, Stücke und Teile, fehlerfreie Stücke und seit wann Du übst;</li>
<li>die Übezeit je Woche über die letzten zwölf Wochen, mit Montag als erstem Tag; über jedem Balken steht seine Zeit, und die Achse zählt in Stunden.</li>
</ul>
)html"_s;
}

// Covers the file menu, the automatic backups and the list of appearances, in this order. Only the
// last two take values from the program; the first block is fixed text.
QString menu_sections() {
    QString html = uR"html(<h2>Menü „Datei“</h2>
<ul>
<li>„Sicherung speichern“ schreibt eine vollständige Kopie der Datenbank mit allen angehängten Dateien, ohne die verknüpften, und meldet danach, wie viele verknüpfte Dateien es gibt. <b>Mach das regelmäßig – keine Cloud hebt für Dich eine Kopie auf.</b></li>
<li>„Sicherung einlesen“ ist der Weg zurück: Bevor etwas geschieht, zeigt die Taktstube, was die Sicherung enthält und was dafür weicht, und legt den jetzigen Stand als Rückfallkopie neben die Datenbank. Ersetzt wird immer der ganze Bestand – Stücke, Übeeinheiten und Anhänge –, nichts wird zusammengeführt.</li>
<li>„Übetagebuch als CSV“ und „Stückliste als CSV“ schreiben Dateien für Tabellenprogramme, die ein deutsches Excel ohne Rückfragen richtig öffnet.</li>
</ul>
)html"_s;

    // Folder name and retention numbers come from auto_backup, the same constants for days, weeks
    // and months that the backups dialog shows, so the two windows agree.
    html += uR"html(<p>Dazu sichert die Taktstube Deinen Bestand einmal am Tag von selbst in den Ordner „%1“ neben der Datenbank: beim ersten Start des Tages und beim Beenden, wenn sich seit der letzten automatischen Sicherung etwas geändert hat. Das läuft im Hintergrund; die Zeile am unteren Fensterrand sagt Dir, ob es geklappt hat. Behalten werden die Sicherungen der letzten %2 Tage, %3 Wochen und %4 Monate. Unter „Automatische Sicherungen“ siehst Du sie mit Datum, Größe und Inhalt und holst eine mit „Wiederherstellen“ zurück – genau wie beim Einlesen, mit Rückfallkopie. Dort wählst Du auch einen anderen Ordner oder schaltest das automatische Sichern ab. Verknüpfte Dateien stecken auch hier nicht drin.</p>
)html"_s.arg(escaped(auto_backup::FOLDER_NAME), QString::number(auto_backup::KEPT_DAYS),
             QString::number(auto_backup::KEPT_WEEKS), QString::number(auto_backup::KEPT_MONTHS));

    html += u"<h2>Menü „Ansicht“</h2>\n<p>Ein Klick zeigt die Erscheinungsbilder; das gewählte "
            u"ist abgehakt:</p>\n<ul>\n"_s;
    // The entries follow the order of PALETTES, so a new palette gets its line here without a
    // change to this function.
    for (const theme::Palette* palette : theme::PALETTES) {
        // Looked up by the palette's name, not by the label shown to the user. A palette missing
        // from APPEARANCE_HELP falls back to its own description, so no line stays without an
        // explanation.
        const QString description = APPEARANCE_HELP.value(palette->name, palette->description);
        // quoted() escapes the label itself; the description is plain in both cases and is escaped
        // here.
        html += u"<li>%1 – %2</li>\n"_s.arg(quoted(palette->label), escaped(description));
    }
    html += u"</ul>\n<p>Die Umstellung wirkt sofort, ohne Neustart, und wird gemerkt.</p>\n"_s;
    return html;
}

// Both halves of each pair are plain text, so "&" is written as it is and turned into an entity
// further down. The table only describes the keys; a shortcut changed elsewhere must be changed
// here too. The order of the pairs is the order on the page.
QString keyboard_section() {
    // One line per key: the keys, then what they do.
    const QList<std::pair<QString, QString>> keys = {
        {u"Strg+Leertaste"_s, u"Metronom starten oder stoppen, auf jeder Seite"_s},
        {u"Leertaste"_s, u"dasselbe auf der Seite „Üben & Metronom“, solange kein Feld und keine "
                         u"Schaltfläche die Taste selbst braucht"_s},
        {u"+ und −"_s, u"Tempo um 1 BPM höher oder tiefer, mit Umschalt um 5 BPM"_s},
        {u"T"_s, u"Tempo antippen wie mit „Tippen“: das Tempo folgt den letzten vier Schlägen; "
                 u"nach zwei Sekunden Pause beginnt das Zählen neu"_s},
        {u"Strg+U"_s, u"Übe-Uhr starten oder anhalten"_s},
        {u"Strg+N"_s, u"neues Stück oder neuer Teil"_s},
        {u"Strg+E"_s, u"neue Übeeinheit eintragen"_s},
        {u"Strg+F"_s, u"ins Suchfeld der Seite"_s},
        {u"Strg+1 bis Strg+4"_s,
         u"die Seiten „Meine Stücke“, „Üben & Metronom“, „Übetagebuch“ und „Fortschritt“"_s},
        {u"F1"_s, u"diese Hilfe"_s},
        {u"Strg+Q"_s, u"Taktstube beenden"_s},
        {u"Tab und Umschalt+Tab"_s, u"von Feld zu Feld, auch aus Tabellen und Notizfeldern "
                                    u"hinaus (Strg+Tab wechselt die Seite); in einer Tabelle gehen die Pfeiltasten von Zelle "
                                    u"zu Zelle, in einer Notiz schreibt Strg+Tab einen "
                                    u"Tabulator"_s},
        {u"Leertaste in einer Tabelle"_s, u"hakt die Stufe in der Zelle ab oder nimmt den "
                                          u"Haken weg; auf „Anhänge“ öffnet sie die Anhänge"_s},
        {u"Eingabetaste"_s, u"öffnet die Zeile einer Tabelle zum Bearbeiten, auf „Anhänge“ ihre "
                            u"Anhänge, und in der Liste der Anhänge den gewählten"_s},
        {u"Strg+Umschalt+A"_s, u"die Anhänge der gewählten Zeile"_s},
        {u"Im Player"_s, u"Leertaste spielt ab und hält an, Pfeil links und rechts springen "
                         u"5 Sekunden zurück oder vor (am Lautstärkeregler stellen sie die "
                         u"Lautstärke), A und B setzen Anfang und Ende der "
                         u"Schleife an die jetzige Stelle, L schaltet sie aus; Umschalt und Strg "
                         u"mit den Pfeilen rücken A und B um eine Zehntelsekunde"_s},
        {u"Im Fenster „Noten“"_s, u"Bild ab, Leertaste, Pfeil rechts und Pfeil unten blättern "
                                  u"vor, Bild auf, Rücktaste, Pfeil links und Pfeil oben zurück, "
                                  u"Pos 1 und Ende springen an den Anfang und ans Ende; F11 "
                                  u"schaltet auf den ganzen Bildschirm, Esc zurück; Strg+Leertaste "
                                  u"startet und hält das Metronom"_s},
    };
    QString html = u"<h2>Tastatur</h2>\n<p>Alles geht auch ohne Maus. Die Buchstaben, die in "
                   u"Menüs und auf Schaltflächen unterstrichen sind, wählen sie zusammen mit "
                   u"Alt.</p>\n<ul>\n"_s;
    // Escaping happens at this one place for keys and effects alike, so no pair may contain
    // markup. Both are inserted in a single arg() call, which leaves any percent sign in the first
    // text alone.
    for (const auto& [key_names, what] : keys)
        html += u"<li><kbd>%1</kbd> – %2</li>\n"_s.arg(escaped(key_names), escaped(what));
    return html + u"</ul>\n"_s;
}

// Names the folder only when the system could tell it; otherwise the sentence ends after the
// system name, with no empty code tag.
QString data_section() {
    const QString folder = _data_folder();
    // Holds finished markup whose variable parts are already escaped, so it goes into the section
    // below without a second pass. System name and path are set in one arg() call; a folder called
    // "a%1b" therefore keeps its name instead of having the marker replaced.
    const QString where =
        folder.isEmpty()
            ? u"in Deinem persönlichen Anwendungsordner unter %1"_s.arg(escaped(_system_name()))
            : u"in Deinem persönlichen Anwendungsordner unter %1, hier: <code>%2</code>"_s.arg(
                  escaped(_system_name()), escaped(folder));
    // The same holds for the outer call: file name and place are inserted together, and the
    // inserted path is not searched for markers again.
    return uR"html(<h2>Wo liegen meine Daten?</h2>
<p>Alle Daten liegen in einer einzigen Datei, %1, %2. Nichts wird übertragen, und eine Internetverbindung brauchst Du nicht.</p>
<p>Um die Sammlung auf einen anderen Computer mitzunehmen, kopierst Du eine Sicherung dorthin und liest sie ein. Weil eine Sicherung immer alles ersetzt, gilt eine Regel: <b>Es gibt zu jeder Zeit nur ein Gerät, auf dem gearbeitet wird.</b> Wer die Sicherung mitnimmt, nimmt alle Daten mit außer den verknüpften Dateien – und bringt sie zurück, bevor am anderen Gerät weitergearbeitet wird.</p>
)html"_s.arg(quoted(app::DATABASE_FILE_NAME), where);
}

// Fixed text without arg(), so percent signs would need no care here.
QString licence_section() {
    return uR"html(<h2>Lizenz</h2>
<p>Die Taktstube ist freie Software: Du darfst sie unter den Bedingungen der GNU General Public License, wie von der Free Software Foundation veröffentlicht, weitergeben und verändern, entweder nach Version 3 der Lizenz oder nach jeder späteren Version (GPL-3.0-or-later).</p>
<p>Sie wird in der Hoffnung weitergegeben, dass sie nützlich ist, aber <b>ohne jede Gewährleistung</b>, sogar ohne die stillschweigende Gewährleistung der Marktreife oder der Eignung für einen bestimmten Zweck. Den vollständigen Lizenztext findest Du unter Linux in <code>/usr/share/common-licenses/GPL-3</code> und sonst auf https://www.gnu.org/licenses/.</p>
<p>Die Schrift „Great Vibes“ im Titelbild steht unter der SIL Open Font License 1.1.</p>
)html"_s;
}

} // namespace

// Joins with commas alone, without the "und" that and_list() sets before the last item, and gives
// back plain text that callers have to escape before it goes into the page.
QString _list(const QStringList& items) {
    return items.join(u", "_s);
}

// Chosen when the program is built, not while it runs: just one of the branches is compiled in.
QString _system_name() {
#if defined(Q_OS_WIN)
    return u"Windows"_s;
#elif defined(Q_OS_MACOS)
    return u"macOS"_s;
#elif defined(Q_OS_LINUX)
    return u"Linux"_s;
#else
    // For other systems Qt supplies the name, which may include a version, unlike the bare names
    // above.
    return QSysInfo::prettyProductName();
#endif
}

// The location depends on the application and organisation names set in Qt, so these have to be
// set before the help is built. Qt gives an empty text when it cannot determine the place, which
// data_section() handles, and it does not create the folder.
QString _data_folder() {
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// Joins the sections in reading order, with the style block first so that its rules stand ahead of
// the markup they apply to. Nothing is cached: each call builds the page anew from the current
// palette and constants.
QString help_html() {
    return style_block() + introduction() + library_section() + practice_section() +
           diary_section() + progress_section() + menu_sections() + keyboard_section() +
           data_section() + licence_section();
}

} // namespace taktstube::help_content
