// SPDX-License-Identifier: GPL-3.0-or-later
// How quickly the sheet-music window shows a PDF's first page and turns a page at 1920×1080,
// and how much memory it holds for a long file. Floors: Qt's PDF module drawing the same page at
// the same size by itself, and the window repainting a page it has already drawn.
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/sheet_pages.h"
#include "sheet_files.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QSettings>
#include <QTextStream>
#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Times a window on a twenty-page PDF over several rounds, then pages through a hundred-page one
// while watching the process's memory. Each round opens a new window, draws the first page, has
// the plain PDF module draw the same page, and then turns five pages, with a repaint of the
// standing page before each turn. Settings are cleared between rounds, so no round starts from
// what an earlier one stored. The medians of the collected times are set against their floors at
// the end.
constexpr QSize SCREEN(1920, 1080);
constexpr int ROUNDS = 15;

double milliseconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// Sorts its own copy, so the caller's list keeps its order. Needs at least one value; of 75 turns
// it takes the 38th smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Kilobytes of memory the process holds now, or held at most ("VmHWM").
qint64 memory_kb(const QByteArray& field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // A line such as "VmRSS:   51200 kB" yields 51200. The colon in the match keeps a field from
    // matching a longer name, and -1 means the field could not be read.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

QString load_average() {
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : u"?"_s;
}

// The caller owns the window and must delete it. Events are processed once, so that showing and
// resizing have been handled before anyone draws.
SheetMusicWindow* open_window(const QByteArray& pdf) {
    auto* window = new SheetMusicWindow(
        u"Landler"_s, {{.attachment_id = 1, .name = u"Landler.pdf"_s, .content = pdf}}, true);
    window->resize(SCREEN);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// The floor of showing a first page: load the document and draw page one at the window's size.
double plain_first_page(const QByteArray& pdf, const QSize& size) {
    QElapsedTimer timer;
    timer.start();
    // Declared before the document, which reads from it, and so destroyed after it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSizeF points = document.pagePointSize(0);
    // Fits the page to the height: 595 by 842 points at 1080 pixels high becomes 763 by 1080.
    const double scale = size.height() / points.height();
    const QImage page =
        document.render(0, QSize(qRound(points.width() * scale), size.height()));
    Q_ASSERT(!page.isNull());
    return milliseconds(timer);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::use_private_settings();
    // Must follow the switch to private settings, as it empties whichever store is current.
    QSettings().clear();
    QTextStream out(stdout);
    const QByteArray twenty = testing::sheet_pdf(20, QSizeF(210, 297), true);

    std::vector<double> first_pages;
    std::vector<double> floors;
    std::vector<double> turns;
    std::vector<double> repaints;
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        SheetMusicWindow* window = open_window(twenty);
        // Unlike update(), repaint() draws before it returns, so the time covers building the
        // window, showing it and drawing the page.
        window->view()->repaint();
        first_pages.push_back(milliseconds(timer));
        // Takes the size from the live view, so it has to run before the window is deleted.
        floors.push_back(plain_first_page(twenty, window->view()->size()));

        for (int turn = 0; turn < 5; ++turn) {
            // Done before the timer restarts, so the work of preparing counts neither for the
            // repaint nor for the turn.
            window->prepare_ahead();
            timer.restart();
            window->view()->repaint();
            repaints.push_back(milliseconds(timer));
            timer.restart();
            window->turn_forward();
            window->view()->repaint();
            turns.push_back(milliseconds(timer));
        }
        delete window;
        // Cleared after the delete, so anything written while the window closes goes too.
        QSettings().clear();
    }

    // Taken before the long PDF is made, so its bytes count towards the growth as well.
    const qint64 before = memory_kb("VmRSS");
    SheetMusicWindow* long_file = open_window(testing::sheet_pdf(100, QSizeF(210, 297), true));
    qint64 most = 0;
    for (int page = 0; page < 100; ++page) {
        long_file->prepare_ahead();
        long_file->view()->repaint();
        // Samples the present size after each page. The process's own high-water mark would also
        // include the peaks of the rounds above.
        most = std::max(most, memory_kb("VmRSS"));
        long_file->turn_forward();
    }
    delete long_file;

    out << "Noten bei " << SCREEN.width() << "×" << SCREEN.height() << ", Mediane aus " << ROUNDS
        << " Runden, Last " << load_average() << "\n";
    out << u"erste Seite (20 Seiten): %1 ms, Boden (Laden + Zeichnen allein) %2 ms, Verhältnis %3\n"_s
               .arg(median(first_pages), 0, 'f', 1)
               .arg(median(floors), 0, 'f', 1)
               .arg(median(first_pages) / median(floors), 0, 'f', 2);
    // The largest turn stands beside the median because one slow turn among 75 would not show in
    // it.
    out << u"Umblättern: %1 ms (größtes %2 ms), Boden (Neuzeichnen) %3 ms, Verhältnis %4\n"_s
               .arg(median(turns), 0, 'f', 2)
               .arg(*std::max_element(turns.begin(), turns.end()), 0, 'f', 2)
               .arg(median(repaints), 0, 'f', 2)
               .arg(median(turns) / median(repaints), 0, 'f', 2);
    // The first figure is the growth over the reading before opening, the second the whole
    // process: from 102400 to 153600 kB gives 50.0 and 150.0 MB.
    out << u"Speicher mit 100 Seiten offen: %1 MB mehr (Prozess %2 MB)\n"_s
               .arg((most - before) / 1024.0, 0, 'f', 1)
               .arg(most / 1024.0, 0, 'f', 1);
    return 0;
}
