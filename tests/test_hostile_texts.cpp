// SPDX-License-Identifier: GPL-3.0-or-later
// A collection may come from someone else: its titles, notes, captions and file names are shown
// as the text they are in every window and box, never read as markup.

#include "app/attachments/attachment_dialog.h"
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/sheet_pages.h"
#include "app/window/main_window.h"
#include "app/diary/practice_dialog.h"
#include "app/common/prompts.h"
#include "app/library/song_dialog.h"
#include "core/repository.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Markup that would load a file, a picture or a link, or cost minutes of layout.
const QString PICTURE = u"<img src=\"/dev/zero\">"_s;
// The tags are never closed, so each of the twenty tables opens inside the cell of the one before.
// The text is 20 times 15, that is 300 characters long.
const QString TABLES = u"<table><tr><td>"_s.repeated(20);
const QString TITLE = PICTURE + u"Landler"_s;
const QString PART_TITLE = TABLES + u"Trio"_s;
const QString NOTES = u"<b>laut</b> <a href=\"file:///etc/passwd\">hier</a>\nTakt 5"_s;
const QString CAPTION = u"<i>Griff</i><img src=x>"_s;
// The tag openings used in the texts above and in the linked file's name. Escaped text passes,
// because "&lt;img" does not contain "<img".
const QStringList FRAGMENTS = {u"<img"_s, u"<table"_s, u"<b>"_s, u"<a "_s, u"<i>"_s};

// AutoText leaves the choice to Qt, so the same guess is made here with mightBeRichText. A plain
// text label gives false whatever it holds.
bool read_as_markup(const QString& text, Qt::TextFormat format) {
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// Where a text would be read as markup, none of the collection's markup may stand in it unescaped.
void check_text(const QString& where, const QString& text, Qt::TextFormat format) {
    // TITLE in a plain text label ends here and is fine; in an AutoText label it goes on to the
    // loop and fails at "<img".
    if (!read_as_markup(text, format)) {
        return;
    }
    for (const QString& fragment : FRAGMENTS) {
        // A failing QVERIFY2 returns from this helper only. The test is marked as failed, but
        // check_window goes on to the next widget. The text is cut to 120 characters to keep the
        // message readable.
        QVERIFY2(!text.contains(fragment),
                 qPrintable(u"%1 reads „%2“ as markup"_s.arg(where, text.left(120))));
    }
}

// Every label, tooltip and item tooltip of `window` and its children; the window is also drawn.
void check_window(QWidget* window) {
    // findChildren goes down through all levels but leaves out the window itself, whose own
    // tooltip counts too; hence the prepend. Hidden widgets are included.
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        const QString name = QString::fromUtf8(widget->metaObject()->className());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            check_text(name, label->text(), label->textFormat());
        }
        // Tooltips have no format property on the widget; QToolTip guesses as AutoText does.
        check_text(name + u" tooltip"_s, widget->toolTip(), Qt::AutoText);
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    // An item without a tooltip gives an empty string, which passes.
                    check_text(name + u" item tooltip"_s,
                               model->index(row, column).data(Qt::ToolTipRole).toString(),
                               Qt::AutoText);
                }
            }
        }
    }
    QElapsedTimer timer;
    timer.start();
    // grab() lays out and paints the window even if it was never shown, as with the dialogs below.
    // Costly markup that slipped through would take its time here, inside the measured span.
    QVERIFY(!window->grab().isNull());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(u"drawing took %1 ms"_s.arg(timer.elapsed())));
}

} // namespace

class TestHostileTexts : public QObject {
    Q_OBJECT

    testing::StoreFixture m_fixture;
    // Set once in initTestCase and used by the tests after it, so no test may delete these songs.
    qint64 m_piece = 0;
    qint64 m_part = 0;

private Q_SLOTS:
    void initTestCase() {
        testing::use_private_settings();
        m_fixture.open();
        m_piece = m_fixture.store().add_song({.title = TITLE,
                                              .status = PICTURE,
                                              .current_bpm = 90,
                                              .target_bpm = 120,
                                              .notes = NOTES,
                                              .category = u"Landler"_s});
        // Being a part of the piece, this song can bring both titles, with both kinds of markup,
        // into one text.
        m_part = m_fixture.store().add_song({.title = PART_TITLE,
                                             .current_bpm = 90,
                                             .target_bpm = 120,
                                             .notes = NOTES,
                                             .parent_id = m_piece});
        for (const qint64 song : {m_piece, m_part}) {
            m_fixture.store().add_practice_session(
                {.song_id = song,
                 .practiced_at = LocalDateTime{QDate::currentDate().addDays(-20), QTime(18, 0)},
                 .duration_minutes = 20,
                 .practiced_bpm = 90,
                 .notes = NOTES});
            m_fixture.store().add_attachment({.song_id = song,
                                              .filename = PICTURE + u"Griff.png"_s,
                                              .content = QByteArray("keine Grafik"),
                                              .caption = CAPTION});
            m_fixture.store().add_attachment({.song_id = song,
                                              .filename = TABLES + u"Aufnahme.mp3"_s,
                                              .content = QByteArray("kein Ton")});
        }
        // A file name cannot contain a slash, which rules out PICTURE here; "<b>" is markup
        // without one.
        const QString linked = m_fixture.folder().file(u"<b>verknüpft.pdf"_s);
        QFile file(linked);
        // The file is written and closed before it is linked, so the link points to something
        // complete. A failure in initTestCase makes QTest skip the test functions.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        file.close();
        m_fixture.store().link_attachment({.song_id = m_piece, .source_path = linked});
    }

    void main_window_pages() {
        MainWindow window(m_fixture.store());
        window.resize(1200, 650);
        window.show();
        for (int page = 0; page < window.page_tabs()->count(); ++page) {
            window.page_tabs()->setCurrentIndex(page);
            // Lets a page that has just come to the front finish its pending layout before it is
            // inspected.
            QCoreApplication::processEvents();
            check_window(&window);
        }
        // Narrow enough that the practice page's long titles end in "…" with their tooltip.
        window.page_tabs()->setCurrentIndex(2);
        window.resize(700, 650);
        QCoreApplication::processEvents();
        check_window(&window);
    }

    void dialogs_and_players() {
        MainWindow window(m_fixture.store());
        // Once with the piece and once with its part, since only the part has a parent title that
        // a dialog could show.
        for (const qint64 id : {m_piece, m_part}) {
            const Song song = *m_fixture.store().song(id);
            NewSongDialog song_dialog(m_fixture.store(), &window, {.song = song});
            check_window(&song_dialog);
            PracticeDialog practice_dialog(m_fixture.store(), &window, {.song_id = id});
            check_window(&practice_dialog);
            AttachmentDialog attachments(m_fixture.store(), song, &window);
            check_window(&attachments);
        }
        MediaPlayerDialog player(QByteArray("kein Ton"), TABLES + u"Aufnahme.mp3"_s,
                                 CAPTION + PICTURE);
        check_window(&player);
        const sheets::SheetFile picture{
            .attachment_id = 1, .name = CAPTION + PICTURE, .content = QByteArray("kein Bild")};
        // The same undecodable picture twice, so the window has more than one file to deal with.
        SheetMusicWindow sheets(CAPTION + PICTURE, {picture, picture}, false);
        check_window(&sheets);
    }

    void message_boxes_show_plain_text() {
        MainWindow window(m_fixture.store());
        prompts::Script script;
        // Named so that it lives until the end of the test; an unnamed object would be gone before
        // delete_song asks its question.
        const prompts::ScriptedPrompts answering(script);
        window.delete_song(m_piece, TITLE);
        QCOMPARE(script.shown.size(), 1);
        QCOMPARE(script.shown.first().format, Qt::PlainText);
        // The title has to appear unescaped: in a plain text box "&lt;img" would be shown letter
        // for letter.
        QVERIFY(script.shown.first().text.contains(TITLE));
        // The script was given no answer, and the piece must still be in the store afterwards.
        QVERIFY(m_fixture.store().song(m_piece));
    }
};

QTEST_MAIN(TestHostileTexts)
#include "test_hostile_texts.moc"
