// SPDX-License-Identifier: GPL-3.0-or-later
// Times the library page, the practice page and the two editing dialogs on a heavy player's
// collection of 2,000 pieces and parts and 50,000 practice sessions (offscreen): each step with
// the events it leaves behind (painting, deferred sizing), beside its floor or its target.
#include "app/library/library_page.h"
#include "app/window/main_window.h"
#include "app/diary/practice_dialog.h"
#include "app/library/song_dialog.h"
#include "app/common/table_pages.h"
#include "collection.h"
#include "core/repository.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Odd, so that the median is a measured value: the fifth of nine sorted times.
constexpr int RUNS = 9;

// The events are processed before the clock is read, so painting and deferred work belong to the
// step that caused them. At least one run is needed for a median to exist.
double median_ms(const std::function<void()>& step, int runs = RUNS) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        QApplication::processEvents();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The same rows read from the store and put into a table as plain text items, the columns held
// still while filling as the page does: the cheapest correct way to show them.
void plain_fill(SongRepository& store, QTableWidget& table) {
    // The read is part of the floor, because the store has to be asked before anything can be
    // shown.
    const QList<Song> songs = store.list_songs();
    table_pages::TableFill fill(&table);
    // Deletes the items of the previous run but keeps the rows, so the floor also pays for
    // replacing old content.
    table.clearContents();
    table.setRowCount(int(songs.size()));
    fill.begin_cells();
    for (int row = 0; row < songs.size(); ++row) {
        for (int column = 0; column < LibraryPage::COLUMN_COUNT; ++column) {
            table.setItem(row, column, new QTableWidgetItem(songs.at(row).title));
        }
    }
}

QString verdict(bool met) {
    return met ? u"met"_s : u"MISSED"_s;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"bench.db"_s);
    // Made before its path is handed to the generator.
    QDir().mkpath(folder.filePath(u"verknuepft"_s));
    // The collection is written before the store and the window open it, so none of this work
    // falls into a timed step.
    bench::generate(path, folder.filePath(u"verknuepft"_s), bench::SESSION_COUNT, false);
    SongRepository store(path);

    MainWindow window(store);
    window.show();
    QApplication::processEvents();
    QTextStream out(stdout);
    out << "collection: " << bench::COLLECTION_SIZE << " pieces and parts, " << bench::SESSION_COUNT
        << " practice sessions; medians of " << RUNS << " runs; " << bench::load_average() << "\n";

    // Library ---------------------------------------------------------------------------------
    const double refresh = median_ms([&window] { window.refresh_library(); });
    QTableWidget plain(0, LibraryPage::COLUMN_COUNT);
    plain.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all columns, which would otherwise overwrite the mode of column 0.
    plain.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Equal row heights and an equal table size let about as many rows be painted as on the page,
    // which keeps the two figures comparable.
    plain.verticalHeader()->setDefaultSectionSize(
        window.library_table()->verticalHeader()->defaultSectionSize());
    plain.resize(window.library_table()->size());
    plain.show();
    const double floor = median_ms([&] { plain_fill(store, plain); });
    // Timed alone to show how much of the floor is reading: with a floor of 20 ms and 8 ms here,
    // about 12 ms go into the plain table.
    const double list = median_ms([&store] { (void)store.list_songs(); });
    out << u"refresh_library:        %1 ms; floor, list_songs + plain items %2 ms (list_songs "
           u"%3 ms); ratio %4, target 2: %5\n"_s.arg(refresh, 0, 'f', 1)
               .arg(floor, 0, 'f', 1)
               .arg(list, 0, 'f', 1)
               .arg(refresh / floor, 0, 'f', 2)
               .arg(verdict(refresh <= 2 * floor));
    plain.hide();

    QLineEdit* search = window.library_search_field();
    int keystroke = 0;
    // The first step types into an empty field and so changes five characters; the other eight
    // change one. Setting the same text again would not do, as an unchanged QLineEdit emits no
    // textChanged.
    const double typing = median_ms([&] {
        // Alternate between "polka" and "polk" so each step is one changed character.
        search->setText(keystroke++ % 2 == 0 ? u"polka"_s : u"polk"_s);
    });
    // The ninth and last step sets "polka", so the rows counted here are those left by that
    // search.
    out << u"search keystroke:       %1 ms (%2 rows shown), target 30 ms: %3\n"_s
               .arg(typing, 0, 'f', 1)
               .arg(window.library_table()->rowCount())
               .arg(verdict(typing < 30));
    search->clear();

    // Practice page ---------------------------------------------------------------------------
    window.page_tabs()->setCurrentIndex(1);
    // Handles the switch of pages now, so that its layout and painting are not charged to the
    // first practice refresh.
    QApplication::processEvents();
    const double practice = median_ms([&window] { window.refresh_practice_page(); });
    out << u"practice page refresh:  %1 ms, target 30 ms: %2\n"_s.arg(practice, 0, 'f', 1)
               .arg(verdict(practice < 30));
    window.page_tabs()->setCurrentIndex(0);
    QApplication::processEvents();

    // Dialogs ---------------------------------------------------------------------------------
    const QList<Song> songs = store.list_songs();
    // An entry from the middle of the list, copied once so that each editing run opens the same
    // song. The collection must not be empty.
    const Song sample = songs.at(songs.size() / 2);
    // Times `open` with median_ms and prints it against the shared limit of 100 ms. The name is
    // padded to 23 characters on the right to line up the figures.
    const auto dialog_time = [&](const QString& name, const std::function<void()>& open) {
        const double time = median_ms(open);
        out << u"%1 %2 ms, target 100 ms: %3\n"_s.arg(name, -23)
                   .arg(time, 0, 'f', 1)
                   .arg(verdict(time < 100));
    };
    dialog_time(u"new song dialog:"_s, [&] {
        // The dialog lives inside the step, so building, showing, closing and destroying it all
        // count. It is opened with show, since exec would wait for a user.
        NewSongDialog dialog(store, &window);
        dialog.show();
        // The dialog must be painted here: by the time median_ms processes events, it has already
        // been destroyed.
        QApplication::processEvents();
        dialog.reject();
    });
    dialog_time(u"song dialog, editing:"_s, [&] {
        NewSongDialog dialog(store, &window, {.song = sample});
        dialog.show();
        QApplication::processEvents();
        dialog.reject();
    });
    dialog_time(u"new practice entry:"_s, [&] {
        PracticeDialog dialog(store, &window);
        dialog.show();
        QApplication::processEvents();
        dialog.reject();
    });
    // The load is printed again at the end; a clear difference from the first line means other
    // work on the machine may have affected the figures.
    out << bench::load_average() << "\n";
    return 0;
}
