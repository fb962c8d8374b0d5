// SPDX-License-Identifier: GPL-3.0-or-later
// Fills a database through the store with pieces, parts and practice sessions, for looking at
// the windows with something in them: fill_demo_database <database path>
#include "core/local_datetime.h"
#include "core/repository.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Describes the sample pieces and, through main(), writes them with their parts, practice sessions
// and a few attachments into the database named on the command line. Each piece is stored first,
// because its parts, sessions and attachments refer to the id that the store returns. A single
// random generator with a fixed seed feeds all choices, so adding, removing or reordering a draw
// changes the data that follows. Times are counted back from the start of the run, so the dates
// move with the day on which it is filled.
struct DemoPiece {
    QString title;
    QString category;
    QStringList parts;
    // Practised once, this many days ago, instead of a random number of times.
    int once_days_ago = 0;
};

// The order matters beyond the display: pieces draw from the shared generator in turn, so moving
// one entry gives the later ones other values.
const QList<DemoPiece> PIECES = {
    // Left lying longest, so it heads the suggestions with its long title.
    {u"Alte Ausseer Polka vom Grundlsee mit Zwischenspiel in D-Dur und langem Schluss"_s,
     u"Polka"_s,
     {},
     60},
    {u"Annenpolka"_s, u"Polka"_s, {}},
    {u"Bauernpolka"_s, u"Polka"_s, {u"Teil A"_s, u"Teil B"_s, u"Trio"_s}},
    {u"Schnellpolka aus dem Ennstal"_s, u"Polka"_s, {}},
    {u"Kirchtagpolka"_s, u"Polka"_s, {}},
    {u"Wiener Walzer"_s, u"Walzer"_s, {u"Einleitung"_s, u"Hauptteil"_s}},
    {u"Kufsteinlied"_s, u"Walzer"_s, {}},
    {u"Hochzeitswalzer"_s, u"Walzer"_s, {}},
    {u"Ausseer Landler"_s, u"Landler"_s, {u"Erster Durchgang"_s, u"Zweiter Durchgang"_s}},
    {u"Steirischer Landler"_s, u"Landler"_s, {}},
    {u"Ländler aus Gosau"_s, u"Landler"_s, {}},
    {u"Almrausch-Boarischer"_s, u"Boarischer"_s, {}},
    {u"Zillertaler Boarischer"_s, u"Boarischer"_s, {u"Teil A"_s, u"Teil B"_s}},
    {u"Erzherzog-Johann-Marsch"_s, u"Marsch"_s, {u"Trio"_s}},
    {u"Zillertal Marsch"_s, u"Marsch"_s, {}},
    {u"Radetzky-Marsch"_s, u"Marsch"_s, {}},
    {u"Straßenmusik-Marsch"_s, u"Marsch"_s, {}},
    {u"Sierra Madre"_s, u"Modern"_s, {}},
    {u"Fürstenfeld"_s, u"Modern"_s, {u"Strophe"_s, u"Refrain"_s}},
    {u"Skandal im Sperrbezirk"_s, u"Modern"_s, {}},
    {u"Rosamunde"_s, u"Stimmung"_s, {}},
    {u"Schneewalzer zum Mitsingen"_s, u"Stimmung"_s, {}},
    {u"Hüttengaudi"_s, u"Stimmung"_s, {}},
    {u"Übungsstück für die Bässe"_s, QString(), {}},
    {u"Tonleitern G-Dur"_s, QString(), {}},
};

// main() draws an index below 3 for pieces and uses index 0 for parts, so a change in length or
// order has to be carried over there.
const QStringList STATUSES = {u"Lerne ich"_s, u"Kann ich"_s, u"Auffrischen"_s};

// The wall-clock moment `minutes` before `now`, counted on the plain calendar (no zone).
LocalDateTime minutes_before(const LocalDateTime& now, int minutes) {
    // Calculating in UTC avoids the hours that a local zone skips or repeats when clocks change:
    // 90 minutes before 01:10 is 23:40 on the day before. The 64-bit factor keeps the product in
    // seconds from overflowing.
    const QDateTime moment = QDateTime(now.date, now.time, Qt::UTC).addSecs(-60LL * minutes);
    return LocalDateTime{moment.date(), moment.time()}.to_minute();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Füllt eine Datenbank mit Beispielstücken, Teilen und Übeeinheiten."_s);
    parser.addHelpOption();
    parser.addPositionalArgument(u"Datei"_s, u"die Datenbank, die gefüllt wird"_s);
    // Handles the help option and unknown options by itself and ends the program in those cases,
    // so the code below sees valid arguments.
    parser.process(application);
    if (parser.positionalArguments().size() != 1) {
        QTextStream(stderr) << parser.helpText();
        return 2;
    }
    SongRepository store(parser.positionalArguments().constFirst());
    // The fixed seed gives the same sequence of draws on each run; only the dates, which count
    // back from `now`, differ.
    QRandomGenerator random(20260709);
    // Every entry lies before this moment, so the diary holds nothing from the future.
    const LocalDateTime now = LocalDateTime::now().to_minute();
    int songs = 0;
    int sessions = 0;

    const auto practise = [&](qint64 id, int bpm) {
        // The upper bound is excluded, so a piece gets zero to five sessions, the earliest at most
        // 39 days and some hours back.
        const int count = random.bounded(0, 6);
        int day = random.bounded(0, 40);
        for (int i = 0; i < count; ++i) {
            // Braced initialisers are evaluated from left to right, which keeps the order of the
            // random draws fixed. The tempo rises by two with each session: 80, 82, 84. At least
            // one minute is subtracted, so no session lies at or after `now`.
            store.add_practice_session(
                {.song_id = id,
                 .practiced_at = minutes_before(now, day * 24 * 60 + random.bounded(1, 14 * 60)),
                 .duration_minutes = random.bounded(5, 60),
                 .practiced_bpm = bpm + 2 * i,
                 .melody = random.bounded(3) == 0,
                 .error_free = random.bounded(4) == 0});
            ++sessions;
            // Moves one to seven days nearer to today and stops at day 0, so several sessions may
            // fall on the last day.
            day = std::max(0, day - random.bounded(1, 8));
        }
    };

    for (const DemoPiece& demo : PIECES) {
        // Gives 60 to 105 in steps of five; the target below is 30 more.
        const int current = 60 + 5 * random.bounded(0, 10);
        const qint64 piece = store.add_song({.title = demo.title,
                                             .status = STATUSES.at(random.bounded(3)),
                                             .current_bpm = current,
                                             .target_bpm = current + 30,
                                             .notes = QString(),
                                             .melody = random.bounded(2) == 0,
                                             .bass = random.bounded(3) == 0,
                                             .category = demo.category});
        ++songs;
        // The fixed session replaces the random ones. At 60 days it lies before any random
        // session, since those reach back less than 40 days.
        if (demo.once_days_ago > 0) {
            store.add_practice_session(
                {.song_id = piece,
                 .practiced_at = minutes_before(now, demo.once_days_ago * 24 * 60),
                 .duration_minutes = 20,
                 .practiced_bpm = current});
            ++sessions;
        } else if (demo.parts.isEmpty()) {
            // A piece with parts gets no sessions of its own; they are recorded on its parts in
            // the loop below.
            practise(piece, current);
        }
        for (const QString& part_title : demo.parts) {
            const qint64 part = store.add_song({.title = part_title,
                                                .status = STATUSES.at(0),
                                                .current_bpm = current,
                                                .target_bpm = current + 30,
                                                .parent_id = piece});
            ++songs;
            practise(part, current);
        }
        // Drawn for each piece whether or not it gets an attachment, which comes to about one in
        // four.
        if (random.bounded(4) == 0) {
            store.add_attachment({.song_id = piece,
                                  .filename = u"noten.txt"_s,
                                  .content = QByteArray("Noten"),
                                  .caption = u"Griffschrift"_s});
        }
    }
    // Counts pieces and parts together; attachments are not counted.
    QTextStream(stdout) << songs << " Stücke und Teile, " << sessions << " Übeeinheiten\n";
    return 0;
}
