// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/open_players.h"
#include "app/attachments/sheet_layout.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/sheet_pages.h"
#include "look/theme.h"
#include "sheet_files.h"
#include "test_support.h"

#include <QAction>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

using sheets::Fit;
using sheets::Turn;

// The window, deleted when the test is done with it: it deletes itself on closing.
struct OpenWindow {
    // Besides showing the window, the constructor runs the event loop until the content has
    // arrived or failed, so a test can press keys or read the caption on its next line.
    explicit OpenWindow(SheetMusicWindow* shown) : window(shown) {
        // Upright on purpose: an A4 page 1000 high is about 707 wide, so two abreast would need
        // 1414 and each stop shows one page unless half pages are turned.
        window->resize(800, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Either outcome ends the wait. A file that cannot be shown yields no stops, and waiting
        // for stops alone would run into the timeout.
        QTRY_VERIFY(!window->stops().isEmpty() || !window->error_text().isEmpty());
    }
    // Deletes whatever the member holds by then, so a test may delete the window itself and put
    // another in its place.
    ~OpenWindow() { delete window; }
    SheetMusicWindow* operator->() const { return window; }
    SheetMusicWindow* window;
};

// The id matters once a test opens several windows: the last page shown is kept under it, so the
// same id resumes there while a new one starts at the beginning.
SheetMusicWindow* pdf_window(const QByteArray& pdf, qint64 id = 1) {
    return new SheetMusicWindow(u"Landler"_s,
                                {sheets::SheetFile{.attachment_id = id,
                                                   .name = u"Landler.pdf"_s,
                                                   .content = pdf}},
                                true);
}

// One flat colour per picture, so a single sampled pixel tells which picture is on show. PNG is
// lossless and brings the colour back unchanged.
QByteArray png(const QColor& colour, const QSize& size = QSize(300, 400)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The colour the view shows at this height, as a fraction of its own.
QColor seen_at(SheetMusicWindow* window, double height) {
    // The row is worked out from the size of the grabbed image, so the fraction holds on scaled
    // screens too. It must stay below 1, which would already be the row past the last.
    const QImage shot = window->view()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, int(shot.height() * height));
}

} // namespace

class TestSheetMusic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }
    // The way of turning and the last page outlive a window. Without clearing them before each
    // test and data row, a row would begin where the one before it stopped.
    void init() { QSettings().clear(); }

    // Turn and Fit travel through the table as int and are cast back in stops(). Pages count from
    // 0 here, and "0-1" is one stop that shows parts of two pages or both of them.
    void stops_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("turn");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QStringList>("stops"); // first–last page of each stop

        const QSize upright(800, 1000);
        QTest::addRow("whole pages") << 3 << upright << int(Turn::Whole) << int(Fit::Height)
                                     << QStringList{u"0"_s, u"1"_s, u"2"_s};
        // Between two neighbouring pages comes a stop that shows both, so n pages make 2n - 1
        // stops: three pages, five stops.
        QTest::addRow("half pages") << 3 << upright << int(Turn::Half) << int(Fit::Height)
                                    << QStringList{u"0"_s, u"0-1"_s, u"1"_s, u"1-2"_s, u"2"_s};
        // At 1000 high two pages take 1414 of the 1920, a third would need 2121. So two stand
        // together and the third has a stop to itself.
        QTest::addRow("two side by side") << 3 << QSize(1920, 1000) << int(Turn::Whole)
                                          << int(Fit::Height)
                                          << QStringList{u"0-1"_s, u"2"_s};
        QTest::addRow("half pages never side by side")
            << 2 << QSize(1920, 1000) << int(Turn::Half) << int(Fit::Height)
            << QStringList{u"0"_s, u"0-1"_s, u"1"_s};
        // 1920 wide makes an A4 page 2715 high: three screens, the last one flush with its foot.
        QTest::addRow("width, screen by screen")
            << 2 << QSize(1920, 1000) << int(Turn::Whole) << int(Fit::Width)
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"1"_s, u"1"_s, u"1"_s};
        // Of the 2715 only 1000 show at once, which leaves 1715 to travel. Steps of 500 need four
        // turns for that, the last one shorter, hence five stops on the one page.
        QTest::addRow("width, half screens")
            << 1 << QSize(1920, 1000) << int(Turn::Half) << int(Fit::Width)
            << QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s};
        // At 400 wide the page is only 566 high and fits the window whole, so fitting to width
        // gives one stop per page as well.
        QTest::addRow("width, page fits") << 2 << QSize(400, 1000) << int(Turn::Whole)
                                          << int(Fit::Width) << QStringList{u"0"_s, u"1"_s};
    }

    void stops() {
        QFETCH(int, pages);
        QFETCH(QSize, window);
        QFETCH(int, turn);
        QFETCH(int, fit);
        QFETCH(QStringList, stops);
        // The layout works from page shapes and a window size alone, so these rows need neither a
        // file nor a window on screen.
        const QList<QSizeF> shapes(pages, QSizeF(210, 297));
        const QList<sheets::Stop> laid =
            sheets::layout_stops(shapes, window, Turn(turn), Fit(fit));
        QStringList seen;
        for (const sheets::Stop& stop : laid) {
            seen << (stop.first_page == stop.last_page
                         ? QString::number(stop.first_page)
                         : u"%1-%2"_s.arg(stop.first_page).arg(stop.last_page));
            for (const sheets::Piece& piece : stop.pieces) {
                // The target lies in window coordinates. It is drawn in by one pixel on each side
                // before the check, so an edge rounded just past the window does not fail the row.
                QVERIFY(QRectF(QPointF(0, 0), QSizeF(window)).contains(piece.target.adjusted(1, 1, -1, -1)));
                // The source lies in the coordinates of the page at its laid-out size and gets no
                // such allowance: a piece may not reach beyond its page.
                QVERIFY(QRectF(QPointF(0, 0), QSizeF(piece.page_size)).contains(piece.source));
            }
        }
        QCOMPARE(seen, stops);
        // True only where the first page takes more than one screen. In the row "width, page fits"
        // the second stop is already on page 1, so there is no foot to check.
        if (Fit(fit) == Fit::Width && laid.size() > 1 && laid[0].first_page == laid[1].first_page) {
            // The last screen down a page ends flush with its foot.
            const QRectF last = laid[laid.size() - 1].pieces[0].source;
            QCOMPARE(last.bottom(), double(laid.last().pieces[0].page_size.height()));
        }
    }

    // The columns from and to are stop indices. With five pages turned whole they equal the page
    // indices, which lets the test derive caption and colours from them.
    void pdf_pages_and_keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        for (const auto& [name, key] : {std::pair{"Page Down", Qt::Key_PageDown},
                                        {"Space", Qt::Key_Space},
                                        {"Right", Qt::Key_Right},
                                        {"Down", Qt::Key_Down}}) {
            QTest::addRow("%s turns forward", name) << int(key) << 2 << 3;
        }
        for (const auto& [name, key] : {std::pair{"Page Up", Qt::Key_PageUp},
                                        {"Backspace", Qt::Key_Backspace},
                                        {"Left", Qt::Key_Left},
                                        {"Up", Qt::Key_Up}}) {
            QTest::addRow("%s turns back", name) << int(key) << 2 << 1;
        }
        QTest::addRow("Home") << int(Qt::Key_Home) << 3 << 0;
        QTest::addRow("End") << int(Qt::Key_End) << 1 << 4;
        QTest::addRow("no turn past the end") << int(Qt::Key_PageDown) << 4 << 4;
        QTest::addRow("no turn before the start") << int(Qt::Key_PageUp) << 0 << 0;
    }

    void pdf_pages_and_keys() {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        OpenWindow window(pdf_window(testing::sheet_pdf(5)));
        QCOMPARE(window->page_count(), 5);
        // Starting from a given stop keeps each row to a single key press, so a failing row names
        // the key at fault.
        window->go_to_stop(from);
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key(key));
        QCOMPARE(window->stop_index(), to);
        // Stops count from 0 and the caption from 1: stop 3 reads "Seite 4 von 5".
        QCOMPARE(window->caption(), u"Seite %1 von 5"_s.arg(to + 1));
        // Head and foot of a test page differ in colour. The two samples together show that the
        // right page is up, the right way round and with both halves in view.
        QVERIFY(testing::near_colour(seen_at(window.window, 0.25), testing::page_colour(to, false)));
        QVERIFY(testing::near_colour(seen_at(window.window, 0.75), testing::page_colour(to, true)));
    }

    void pedal_keys_turn_while_a_button_has_the_focus() {
        OpenWindow window(pdf_window(testing::sheet_pdf(3)));
        window->half_pages_button()->setFocus();
        // The key is sent to the button, not to the view, and must still turn the page.
        QTest::keyClick(window->half_pages_button(), Qt::Key_PageDown);
        QCOMPARE(window->stop_index(), 1);
        // The page turn must not press the focused button along the way, or half pages would come
        // on in the middle of a piece.
        QVERIFY(!window->half_pages_button()->isChecked());
    }

    void half_pages_show_the_next_top_below() {
        OpenWindow window(pdf_window(testing::sheet_pdf(3)));
        QTest::mouseClick(window->half_pages_button(), Qt::LeftButton);
        QCOMPARE(window->turn(), Turn::Half);
        // One turn from the first stop leads to the stop between the pages, not to page 2; it
        // takes the second press below to get there.
        QTest::keyClick(window->view(), Qt::Key_PageDown);
        QCOMPARE(window->caption(), u"Seiten 1–2 von 3"_s);
        // Above the middle the foot of page 1, below it the head of page 2.
        QVERIFY(testing::near_colour(seen_at(window.window, 0.25), testing::page_colour(0, true)));
        QVERIFY(testing::near_colour(seen_at(window.window, 0.75), testing::page_colour(1, false)));
        QTest::keyClick(window->view(), Qt::Key_PageDown);
        QCOMPARE(window->caption(), u"Seite 2 von 3"_s);
        QVERIFY(testing::near_colour(seen_at(window.window, 0.25), testing::page_colour(1, false)));
        // The way of turning is kept for the next window.
        OpenWindow next(pdf_window(testing::sheet_pdf(3), 2));
        QCOMPARE(next->turn(), Turn::Half);
    }

    void the_last_page_is_kept_per_attachment() {
        const QByteArray pdf = testing::sheet_pdf(6);
        {
            // The block ends before anything is reopened, so both windows are gone by then. Two
            // ids over the same PDF show that the page belongs to the attachment and not to the
            // content.
            OpenWindow first(pdf_window(pdf, 11));
            first->go_to_stop(3);
            OpenWindow other(pdf_window(pdf, 12));
            other->go_to_stop(5);
        }
        OpenWindow first(pdf_window(pdf, 11));
        QCOMPARE(first->caption(), u"Seite 4 von 6"_s);
        OpenWindow other(pdf_window(pdf, 12));
        QCOMPARE(other->caption(), u"Seite 6 von 6"_s);
        // A file that has shrunk since opens on its last page.
        OpenWindow shorter(pdf_window(testing::sheet_pdf(2), 12));
        QCOMPARE(shorter->caption(), u"Seite 2 von 2"_s);
    }

    void pictures_are_one_row_of_pages() {
        // Two readable pictures enclose one of plain text bytes and one whose stated size is too
        // large. All four must count as pages, so that the numbering matches the list of files.
        const QList<sheets::SheetFile> files{
            {.attachment_id = 21, .name = u"eins.png"_s, .content = png(Qt::red)},
            {.attachment_id = 22, .name = u"kaputt.png"_s, .content = QByteArray("kein Bild")},
            {.attachment_id = 23, .name = u"riesig.bmp"_s, .content = testing::bmp_header(9000, 8000)},
            {.attachment_id = 24, .name = u"vier.png"_s, .content = png(Qt::blue, QSize(400, 300))},
        };
        // The last argument is the attachment to begin with: id 24 is the fourth file and opens as
        // page 4.
        OpenWindow window(new SheetMusicWindow(u"Landler"_s, files, false, 24));
        QCOMPARE(window->page_count(), 4);
        QCOMPARE(window->caption(), u"Seite 4 von 4"_s);
        // Sampled in the middle, since a picture wider than high leaves margins above and below it
        // in this upright window.
        QVERIFY(testing::near_colour(seen_at(window.window, 0.5), Qt::blue));
        window->go_to_stop(0);
        QVERIFY(testing::near_colour(seen_at(window.window, 0.5), Qt::red));
        // Unreadable pictures beside readable ones raise no error for the window as a whole;
        // compare files_that_cannot_be_shown, where the only picture fails.
        QVERIFY(window->error_text().isEmpty());
        // The pages that cannot be shown say why in their place.
        QCOMPARE(window->page_of(22), 1);
        window->go_to_stop(1);
        QVERIFY(testing::near_colour(seen_at(window.window, 0.1), Qt::white));
        window->go_to_stop(2);
        // Called with the oversized picture on show and the unreadable one beside it. There is no
        // result to compare, it just has to come through.
        window.window->prepare_ahead();
        // Reopened without a chosen picture, the window begins where it was left.
        delete window.window;
        window.window = new SheetMusicWindow(u"Landler"_s, files, false);
        window.window->show();
        QTRY_COMPARE(window->caption(), u"Seite 3 von 4"_s);
    }

    // An empty path means the bytes in content are the file; otherwise the path is used and
    // content stays unset.
    void files_that_cannot_be_shown_data() {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");

        const QByteArray pdf = testing::sheet_pdf(2);
        const QString broken = u"„Landler.pdf“ ist beschädigt oder keine lesbare PDF-Datei."_s;
        // The first third of a PDF lacks the cross-reference table that such a file keeps at its
        // end.
        QTest::addRow("truncated") << true << pdf.left(pdf.size() / 3) << QString() << broken;
        QTest::addRow("no pdf") << true << QByteArray("GIF89a") << QString() << broken;
        QTest::addRow("empty") << true << QByteArray() << QString() << broken;
        QTest::addRow("locked") << true << testing::locked_pdf() << QString()
                                << u"„Landler.pdf“ ist mit einem Kennwort geschützt und lässt "
                                   u"sich hier nicht zeigen. Im Fenster „Anhänge“ öffnet „Mit "
                                   u"Standardprogramm öffnen“ sie im PDF-Programm des Rechners."_s;
        QTest::addRow("linked file gone") << true << QByteArray() << u"/nirgends/Landler.pdf"_s
                                          << u"„Landler.pdf“ liegt nicht mehr unter:\n"
                                             u"/nirgends/Landler.pdf"_s;
        // The file keeps the name Landler.pdf in the picture rows too, as the test gives each row
        // the same name; the column pdf alone decides how it is read.
        QTest::addRow("picture not a picture")
            << false << QByteArray("kein Bild") << QString()
            << u"„Landler.pdf“ lässt sich nicht als Bild lesen."_s;
        QTest::addRow("picture too large")
            << false << testing::bmp_header(20000, 10000) << QString()
            << u"„Landler.pdf“ ist mit 20000 × 10000 Bildpunkten zu groß zum Anzeigen."_s;
    }

    void files_that_cannot_be_shown() {
        QFETCH(bool, pdf);
        QFETCH(QByteArray, content);
        QFETCH(QString, path);
        QFETCH(QString, message);
        sheets::SheetFile file{.attachment_id = 1, .name = u"Landler.pdf"_s};
        if (path.isEmpty()) {
            file.content = content;
        } else {
            file.path = path;
        }
        OpenWindow window(new SheetMusicWindow(u"Landler"_s, {file}, pdf));
        QCOMPARE(window->error_text(), message);
        QCOMPARE(window->page_count(), 0);
        // With no pages there is no stop to turn to, so both the key and the painting after it
        // have to cope with an empty list.
        QTest::keyClick(window->view(), Qt::Key_PageDown);
        QVERIFY(!window->view()->grab().isNull());
    }

    // Cut short anywhere, or with noise after a sound beginning: a message or pages, never a
    // crash or a wait.
    void hostile_pdfs() {
        const QByteArray pdf = testing::sheet_pdf(3, QSizeF(210, 297), true);
        QList<QByteArray> files;
        // Gives 39 beginnings, from one fortieth of the file to thirty-nine fortieths; the whole
        // file is left out.
        for (int step = 1; step < 40; ++step) {
            files.append(pdf.left(pdf.size() * step / 40));
        }
        // The fixed seed gives the same noise on each run, so a failure can be repeated.
        QRandomGenerator random(29);
        for (int round = 0; round < 20; ++round) {
            // Keeps at least 64 bytes and at most all but the last one, as bounded() leaves out
            // its upper limit.
            QByteArray noisy = pdf.left(64 + random.bounded(pdf.size() - 64));
            for (int index = 0; index < 400; ++index) {
                noisy.append(char(random.bounded(256)));
            }
            files.append(noisy);
        }
        for (const QByteArray& content : files) {
            QElapsedTimer timer;
            timer.start();
            // Built without OpenWindow: one round of events replaces the wait for the window to
            // appear, which would otherwise count towards the time measured for each of the 59
            // files.
            SheetMusicWindow window(u"Landler"_s,
                                    {{.attachment_id = 1, .name = u"Landler.pdf"_s, .content = content}},
                                    true);
            window.resize(600, 800);
            window.show();
            QCoreApplication::processEvents();
            window.prepare_ahead();
            QVERIFY(!window.view()->grab().isNull());
            // Exactly one of the two must hold: a message and no pages, or pages and no message.
            QVERIFY(window.error_text().isEmpty() != (window.page_count() == 0));
            // The limit covers opening, painting and preparing ahead together. The size printed on
            // failure tells which of the files was slow.
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(content.size())));
        }
    }

    void metronome_and_clock_keys_work_here_too() {
        // Stands in for the main window and is never shown, so the shortcut can only be triggered
        // by way of the sheet window.
        QWidget main;
        auto* metronome = new QAction(&main);
        metronome->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
        main.addAction(metronome);
        attachments::share_window_keys({metronome});
        QSignalSpy toggled(metronome, &QAction::triggered);
        OpenWindow window(pdf_window(testing::sheet_pdf(3)));
        window->activateWindow();
        // Qt delivers shortcuts to the active window, so the key presses below have to wait for
        // it.
        QVERIFY(QTest::qWaitForWindowActive(window.window));

        // Space with Ctrl belongs to the metronome and Space alone to page turning. Each press
        // checks both counters, so neither key may do the other's work.
        QTest::keyClick(window->view(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(window->stop_index(), 0);
        QTest::keyClick(window->view(), Qt::Key_Space);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(window->stop_index(), 1);
        // The action dies with main when the test ends, so the shared list is emptied first; a
        // window opened later would otherwise be handed a deleted action.
        attachments::share_window_keys({});
    }

    void night_view_only_in_the_dark_appearance() {
        const theme::Palette& before = theme::current();
        {
            OpenWindow light(pdf_window(testing::sheet_pdf(1)));
            // isVisibleTo() asks whether the button itself is hidden within its window, whatever
            // the state of the window on screen.
            QVERIFY(!light->night_view_button()->isVisibleTo(light.window));
        }
        // The palette changes only after the light window is gone and before the next one is
        // built, so each window lives under a single appearance.
        const theme::Palette& dark = theme::use_palette(u"nachtblau"_s);
        {
            OpenWindow window(new SheetMusicWindow(
                u"Landler"_s, {{.attachment_id = 1, .name = u"weiß.png"_s, .content = png(Qt::white)}},
                false));
            QVERIFY(window->night_view_button()->isVisibleTo(window.window));
            QVERIFY(!window->night_view());
            // The dark appearance alone leaves the picture white; it darkens only when the button
            // is clicked.
            QVERIFY(testing::near_colour(seen_at(window.window, 0.5), Qt::white, 4));
            QTest::mouseClick(window->night_view_button(), Qt::LeftButton);
            QVERIFY(window->night_view());
            // In the night view the white of the paper takes on the palette's WOOD_DEEP.
            QVERIFY(testing::near_colour(seen_at(window.window, 0.5), dark.WOOD_DEEP, 4));
        }
        // The palette holds for the whole program, so the earlier one is put back for whatever
        // runs next.
        theme::use_palette(before.name);
    }
};

} // namespace taktstube

// The macro stands outside the namespace and needs the full name. The moc file has to be included
// because the class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(taktstube::TestSheetMusic)
#include "test_sheet_music.moc"
