// Times the library page on a generated collection of 2,000 pieces and parts (offscreen):
// refresh_library beside the floor of filling the same table with plain items, one keystroke of
// a library search, and opening and closing the song dialog.
#include "app/main_window.h"
#include "app/song_dialog.h"
#include "core/repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

constexpr int COLLECTION_SIZE = 2000;
constexpr int RUNS = 9;

double median_ms(const std::function<void()>& step, int runs = RUNS) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void fill_collection(SongRepository& store) {
    const QStringList words = {u"Polka"_s, u"Walzer"_s, u"Landler"_s, u"Marsch"_s, u"Alm"_s,
                               u"Rosen"_s, u"Berg"_s,   u"Steirer"_s, u"Jodler"_s, u"Bua"_s};
    int made = 0;
    for (int i = 0; made < COLLECTION_SIZE; ++i) {
        const QString title =
            u"%1 %2 Nr. %3"_s.arg(words.at(i % words.size()), words.at((i / 7) % words.size()))
                .arg(i);
        const qint64 piece =
            store.add_song({.title = title,
                            .status = u"Lerne ich"_s,
                            .current_bpm = 90,
                            .target_bpm = 150,
                            .melody = i % 2 == 0,
                            .category = SONG_CATEGORIES.at(i % SONG_CATEGORIES.size())});
        ++made;
        for (int part = 0; part < i % 3 && made < COLLECTION_SIZE; ++part, ++made) {
            store.add_song({.title = u"Teil %1"_s.arg(part + 1),
                            .status = u"Lerne ich"_s,
                            .current_bpm = 90,
                            .target_bpm = 150,
                            .parent_id = piece});
        }
    }
}

// The same table filled with plain text items only: the floor of any fill.
void plain_fill(QTableWidget& table, const QList<Song>& songs) {
    table.clearContents();
    table.setRowCount(int(songs.size()));
    for (int row = 0; row < songs.size(); ++row) {
        for (int column = 0; column < MainWindow::LIBRARY_COLUMN_COUNT; ++column) {
            table.setItem(row, column, new QTableWidgetItem(songs.at(row).title));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir folder;
    SongRepository store(folder.filePath(u"bench.db"_s));
    fill_collection(store);
    const QList<Song> songs = store.list_songs();

    MainWindow window(store);
    window.show();
    QTextStream out(stdout);
    out << "collection: " << songs.size() << " pieces and parts, medians of " << RUNS << " runs\n";

    const double refresh = median_ms([&window] { window.refresh_library(); });
    const double list = median_ms([&store] { (void)store.list_songs(); });

    QTableWidget plain(0, MainWindow::LIBRARY_COLUMN_COUNT);
    // The same header settings and uniform row height as the library table.
    plain.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    plain.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    plain.verticalHeader()->setDefaultSectionSize(
        window.library_table()->verticalHeader()->defaultSectionSize());
    plain.show();
    const double floor = median_ms([&] { plain_fill(plain, songs); });
    out << u"refresh_library:          %1 ms (list_songs %2 ms)\n"_s.arg(refresh, 0, 'f', 1)
               .arg(list, 0, 'f', 1);
    out << u"floor, plain items:       %1 ms (ratio %2)\n"_s.arg(floor, 0, 'f', 1)
               .arg(refresh / floor, 0, 'f', 2);

    QLineEdit* search = window.library_search_field();
    int keystroke = 0;
    const double typing = median_ms([&] {
        // Alternate between "polka" and "polk" so each step is one changed character.
        search->setText(keystroke++ % 2 == 0 ? u"polka"_s : u"polk"_s);
    });
    out << u"search keystroke:         %1 ms (%2 rows shown)\n"_s.arg(typing, 0, 'f', 1)
               .arg(window.library_table()->rowCount());
    search->clear();

    const Song sample = songs.at(songs.size() / 2);
    const double dialog = median_ms([&] {
        NewSongDialog song_dialog(store, &window, {.song = sample});
        song_dialog.show();
        QApplication::processEvents();
        song_dialog.reject();
    });
    out << u"song dialog open+close:   %1 ms\n"_s.arg(dialog, 0, 'f', 1);
    return 0;
}
