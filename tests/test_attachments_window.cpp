// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_button.h"
#include "app/attachments/attachment_dialog.h"
#include "app/attachments/attachment_section.h"
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/text_prompt.h"
#include "app/common/prompts.h"
#include "app/window/main_window.h"
#include "core/media.h"
#include "core/repository.h"
#include "core/sqlite.h"
#include "look/theme.h"
#include "test_support.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;
using prompts::Kind;

namespace {

// A failed QVERIFY or QCOMPARE here records the failure and returns from this helper only, so the
// calling test still runs on to its own next check.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file of `size` bytes without writing them all (sparse where the file system allows).
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one both give an empty array, so compare the result with
    // known content instead of testing it for success.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One real byte comes first, then resize() stretches the file to `size`. The sized tests care
// about length and file name, not about content that can be decoded.
void write_sized_file(const QString& path, qint64 size) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("x", 1) == 1);
    QVERIFY(file.resize(size));
}

// Encodes a real picture in memory, for tests in which the image must actually decode; elsewhere
// "abc" is enough. The fill matters because a new QImage starts with uninitialised pixels.
QByteArray png_bytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// QIcon has no equality operator, so both sides of a comparison are rendered at the same fixed
// size and compared as pixels.
QImage icon_image(const QIcon& icon) {
    return icon.pixmap(18, 18).toImage();
}

// By the text shown, without the mnemonic's "&".
QPushButton* button_named(QWidget* parent, const QString& text) {
    // Searches all descendants, not just direct children, and returns the first match. With no
    // match the result is null, and the callers dereference it at once, so a renamed button shows
    // up as a crash, not as a failed check.
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (QString(button->text()).remove(u'&') == text) {
            return button;
        }
    }
    return nullptr;
}

// Replaces TMPDIR by a plain file, so that no temporary directory can be made.
class BrokenTemporaryFolder {
public:
    explicit BrokenTemporaryFolder(const QString& file)
        : m_previous(qgetenv("TMPDIR")) {
        // The member initialiser has already saved the old value. A directory cannot be created
        // below a plain file, so creating a temporary folder fails for as long as this object
        // lives.
        write_file(file, "kein Ordner");
        qputenv("TMPDIR", QFile::encodeName(file));
    }
    // An unset and an empty TMPDIR look the same in m_previous, and both end up unset. Restoring
    // in the destructor also covers a test that returns early from a failed check.
    ~BrokenTemporaryFolder() {
        if (m_previous.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_previous);
        }
    }

private:
    QByteArray m_previous;
};

} // namespace

// Tests the attachment list, its dialog and the windows it opens against a real store holding one
// song. A test usually fills the store first, then works the section through its list and actions
// while scripted prompts supply the answers, and finally checks the store, the row texts and the
// recorded prompts. Hand-over to the system and text input are replaced by lambdas, so neither an
// outside program nor an input window is needed.
class TestAttachmentsWindow : public QObject {
    Q_OBJECT

private:
    testing::StoreFixture m_fixture;
    // Created on first use by section() and dropped in cleanup(), so each test can fill the store
    // before the list is first read.
    std::unique_ptr<AttachmentSection> m_section;
    qint64 m_song = 0;

    // Reads the song afresh on each call, so it reflects attachments added just before. The
    // unchecked dereference relies on init() having stored the song.
    Song song() const { return *m_fixture.store().song(m_song); }

    // The first call fixes the moment at which the section reads the store. Rows written straight
    // to the store after that need a refresh() before the list shows them.
    AttachmentSection& section() {
        if (!m_section) {
            m_section = std::make_unique<AttachmentSection>(m_fixture.store(), m_song);
        }
        return *m_section;
    }

    // The row must exist: item() returns null outside the list and is dereferenced here without a
    // check.
    QString row_text(int row) { return section().list()->item(row)->text(); }

    // Makes the row current, which is what the actions on a selected attachment work on and what
    // the button states follow.
    void select(int row) { section().list()->setCurrentRow(row); }

    // Writes to the store directly, past the section's size check and prompts, so any name and
    // content can be set up.
    qint64 embed(const QString& filename, const QByteArray& content) {
        return m_fixture.store().add_attachment(
            {.song_id = m_song, .filename = filename, .content = content});
    }

    // Only creates the file; linking it is left to the caller. The default content of three bytes
    // appears as "1 KB" in the row texts.
    QString linked_file(const QString& name, const QByteArray& content = "abc") {
        const QString path = m_fixture.folder().file(name);
        write_file(path, content);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { testing::use_private_settings(); }

    // Runs before every test function and again for every data row, so row numbers and attachment
    // counts start from zero each time.
    void init() {
        m_fixture.open();
        m_song = m_fixture.store().add_song(
            {.title = u"Bergfex"_s, .current_bpm = 90, .target_bpm = 150});
    }

    // Also runs after a test that stopped at a failed check, so it has to clear whatever that test
    // left open.
    void cleanup() {
        for (MediaPlayerDialog* player : attachments::open_players()) {
            // Players have no parent widget that would delete them. Deleting them directly,
            // instead of closing them, leaves nothing waiting for the event loop of the next test.
            delete player;
        }
        attachments::cleanup_handed_over();
        // The section was built on the fixture's store, so it has to go before the fixture is
        // closed.
        m_section.reset();
        m_fixture.close();
    }

    // Zero, one and three cover the three wordings: "noch keine Anhänge", the singular "1 Anhang"
    // and the plural "3 Anhänge". With zero the button shows no number and has a different object
    // name, while the accessible name still says 0.
    void clip_button_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("object_name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("name");
        QTest::addRow("none") << 0 << QString() << u"emptyAttachmentRowButton"_s
                              << u"„Bergfex“ hat noch keine Anhänge"_s
                              << u"Anhänge von Bergfex: 0"_s;
        QTest::addRow("one") << 1 << u"1"_s << u"attachmentRowButton"_s
                             << u"1 Anhang zu „Bergfex“"_s << u"Anhänge von Bergfex: 1"_s;
        QTest::addRow("three") << 3 << u"3"_s << u"attachmentRowButton"_s
                               << u"3 Anhänge zu „Bergfex“"_s << u"Anhänge von Bergfex: 3"_s;
    }

    void clip_button() {
        QFETCH(int, count);
        // The attachments must be stored before song() is called below, because the button takes
        // its count from that Song.
        for (int i = 0; i < count; ++i) {
            embed(u"griff%1.png"_s.arg(i), "abc");
        }
        int clicks = 0;
        std::unique_ptr<QPushButton> button(
            attachments::attachment_button(song(), [&clicks] { ++clicks; }));
        QFETCH(QString, text);
        QFETCH(QString, object_name);
        QFETCH(QString, tooltip);
        QFETCH(QString, name);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->objectName(), object_name);
        QCOMPARE(button->toolTip(), tooltip);
        // The visible text is at most a bare number, so the accessible name has to carry both the
        // song title and the count.
        QCOMPARE(QAccessible::queryAccessibleInterface(button.get())->text(QAccessible::Name),
                 name);
        QCOMPARE(button->iconSize(), QSize(15, 15));
        // The expected colour depends on whether there is anything to open; the icon itself is the
        // same clip in both cases.
        const QColor colour =
            count > 0 ? theme::current().BRASS_LIGHT : theme::current().TEXT_DISABLED;
        QCOMPARE(icon_image(button->icon()),
                 icon_image(QIcon(theme::icon_path(u"clip"_s, colour))));
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void empty_window() {
        AttachmentDialog dialog(m_fixture.store(), song());
        QCOMPARE(dialog.windowTitle(), u"Bergfex"_s);
        QCOMPARE(dialog.minimumWidth(), 820);
        // The dialog has a section of its own. The fixture's section() is a separate object and is
        // not created in this test.
        AttachmentSection* list_section = dialog.section();
        QCOMPARE(list_section->list()->count(), 0);
        QCOMPARE(list_section->hint()->text(),
                 u"Noch nichts angehängt. Griffschrift und kurze Aufnahmen legst Du mit "
                 u"„Anhängen“ in die Datenbank; große Anleitungsvideos verknüpfst Du besser."_s);
        // These three act on a current row, and an empty list has none. The buttons in the next
        // loop need no row and must stay usable.
        for (const QString& text : {u"Öffnen"_s, u"Beschriften"_s, u"Entfernen"_s}) {
            QVERIFY2(!button_named(&dialog, text)->isEnabled(), qPrintable(text));
        }
        for (const QString& text : {u"Anhängen"_s, u"Verknüpfen"_s, u"Schließen"_s}) {
            QVERIFY2(button_named(&dialog, text)->isEnabled(), qPrintable(text));
        }
    }

    void list_texts_icons_and_hints() {
        embed(u"griff.png"_s, "abc");
        const QString video = linked_file(u"kurs.mp4"_s);
        // The caption takes the place of the file name in the row text, while the tooltip keeps
        // the full path.
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = video, .caption = u"Kurs"_s});
        // Must be taken while the file exists: canonicalFilePath() returns an empty string for a
        // missing file. It also resolves symbolic links in the temporary path, which a plain
        // comparison would trip over.
        const QString canonical = QFileInfo(video).canonicalFilePath();
        section().refresh();

        QCOMPARE(section().list()->count(), 2);
        QCOMPARE(row_text(0), u"griff.png   (1 KB)"_s);
        QCOMPARE(section().list()->item(0)->toolTip(), u"griff.png – Bild, in der Datenbank"_s);
        QCOMPARE(icon_image(section().list()->item(0)->icon()),
                 icon_image(QIcon(theme::icon_path(u"image"_s, theme::current().BRASS_TEXT))));
        QCOMPARE(row_text(1), u"Kurs   (1 KB, verknüpft)"_s);
        QCOMPARE(section().list()->item(1)->toolTip(), canonical + u" – Video, verknüpft"_s);
        QVERIFY(section().hint()->text().startsWith(u"Doppelklick öffnet den Anhang"_s));
        QVERIFY(button_named(&section(), u"Öffnen"_s)->isEnabled());

        // Removing the file does not touch the store. The refresh() that follows is what makes the
        // row show the loss.
        QVERIFY(QFile::remove(video));
        section().refresh();
        QListWidgetItem* missing = section().list()->item(1);
        // The size is still shown although the file is gone, so it cannot be read from the file at
        // this point.
        QCOMPARE(missing->text(), u"Kurs   (1 KB, verknüpft, Datei fehlt)"_s);
        QCOMPARE(missing->foreground().color(), theme::current().ERROR_TEXT);
        QCOMPARE(icon_image(missing->icon()),
                 icon_image(QIcon(theme::icon_path(u"video"_s, theme::current().ERROR_TEXT))));
        QCOMPARE(section().hint()->text(),
                 u"Eine verknüpfte Datei ist nicht mehr an ihrem Platz. Öffne sie, um ihr den "
                 u"neuen Ort zu zeigen, oder entferne den Eintrag."_s);
    }

    void embedding_above_the_limit_data() {
        QTest::addColumn<bool>("answer");
        QTest::addRow("no stores nothing") << false;
        QTest::addRow("yes links instead") << true;
    }

    void embedding_above_the_limit() {
        QFETCH(bool, answer);
        const QString path = m_fixture.folder().file(u"gross.png"_s);
        // 25 MB is above the 20 MB for pictures that the message quotes, so the question must come
        // up.
        write_sized_file(path, 25 * media::MEGABYTE);
        prompts::Script script;
        script.answers = {answer};
        // The object records into `script` and takes the answers from it, so `script` has to be
        // filled beforehand and declared first, to outlive it.
        const prompts::ScriptedPrompts scripted(script);

        // The result says whether an attachment was added in either form: false after "no", true
        // when the file was linked instead.
        QCOMPARE(section().attach_file(path, u"Noten"_s), answer);

        QCOMPARE(script.shown.size(), 1);
        QCOMPARE(script.shown[0].title, u"Große Datei"_s);
        QCOMPARE(script.shown[0].text,
                 u"„gross.png“ ist 25,0 MB groß.\n\nIn die Datenbank wandern Bilder bis 20,0 MB – "
                 u"alles darüber macht auch jede Sicherung entsprechend groß.\n\nSoll die Datei "
                 u"stattdessen verknüpft werden? Sie bleibt dann an ihrem Platz und wird von dort "
                 u"abgespielt."_s);
        const QList<Attachment> stored = m_fixture.store().list_attachments(m_song);
        // Declining must leave the store untouched. Accepting stores one linked entry that keeps
        // the caption meant for the embedded one.
        QCOMPARE(stored.size(), answer ? 1 : 0);
        if (answer) {
            QVERIFY(stored[0].is_linked());
            QCOMPARE(stored[0].caption, u"Noten"_s);
            QCOMPARE(section().list()->count(), 1);
        }
    }

    void embedding_up_to_the_limit() {
        const QString path = m_fixture.folder().file(u"kurs.mp4"_s);
        // A video of exactly 50 MB is embedded without a question, although a picture of 25 MB
        // raises one: the limit depends on the kind of file.
        write_sized_file(path, 50 * media::MEGABYTE);
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);

        QVERIFY(section().attach_file(path));

        // The script holds no answers, so this also shows that the file went in without anyone
        // being asked.
        QVERIFY(script.shown.isEmpty());
        const QList<Attachment> stored = m_fixture.store().list_attachments(m_song);
        QCOMPARE(stored.size(), 1);
        QVERIFY(!stored[0].is_linked());
        QCOMPARE(stored[0].byte_size, 50 * media::MEGABYTE);
        QCOMPARE(row_text(0), u"kurs.mp4   (50,0 MB)"_s);
    }

    void refused_files() {
        const QString empty = linked_file(u"leer.png"_s, {});
        const QString missing = m_fixture.folder().file(u"weg.mp3"_s);
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);

        // Each of the four refusals shows exactly one prompt, so the order of these calls fixes
        // the indices 0 to 3 used below.
        QVERIFY(!section().attach_file(empty));
        QVERIFY(!section().attach_file(missing));
        // A folder exists but cannot be read as a file, so it takes the same path as the missing
        // file.
        QVERIFY(!section().attach_file(m_fixture.folder().path()));
        QVERIFY(!section().link_file(missing));

        QCOMPARE(script.shown.size(), 4);
        QCOMPARE(script.shown[0].title, u"Anhang"_s);
        QCOMPARE(script.shown[0].text, u"Die Datei ist leer."_s);
        for (int i : {1, 2}) {
            QCOMPARE(script.shown[i].kind, Kind::Warning);
            QVERIFY2(script.shown[i].text.startsWith(u"Die Datei ließ sich nicht lesen:\n"_s),
                     qPrintable(script.shown[i].text));
            // The fixed opening "Die Datei ließ sich nicht lesen:" plus the line break is 33
            // characters long, so a longer text means that a reason follows it.
            QVERIFY(script.shown[i].text.size() > 33);
        }
        QCOMPARE(script.shown[3].title, u"Verknüpfen"_s);
        // Linking has its own message, which names the path as it was passed in.
        QCOMPARE(script.shown[3].text, u"Die Datei gibt es nicht:\n"_s + missing);
        QVERIFY(m_fixture.store().list_attachments(m_song).isEmpty());
    }

    void choosers_attach_link_and_cancel() {
        const QString image = linked_file(u"griff.png"_s);
        const QString video = linked_file(u"kurs.mp4"_s);
        prompts::Script script;
        // Each chooser takes the next path in turn. Two paths for three calls leave the last one
        // without a choice, which counts as cancelling.
        script.paths = {image, video};
        const prompts::ScriptedPrompts scripted(script);

        section().add_attachment();
        section().link_attachment();
        section().add_attachment(); // cancelled: no path left

        // The cancelled chooser is recorded as well, hence three, while only two attachments are
        // stored.
        QCOMPARE(script.texts_of(Kind::OpenFile).size(), 3);
        QCOMPARE(script.shown[0].title, u"Griffschrift, Bild, Musik oder Video wählen"_s);
        QCOMPARE(script.shown[1].title, u"Datei verknüpfen"_s);
        const QList<Attachment> stored = m_fixture.store().list_attachments(m_song);
        QCOMPARE(stored.size(), 2);
        QVERIFY(!stored[0].is_linked());
        QVERIFY(stored[1].is_linked());
    }

    // Only what lies in the database is saved out, never over the database itself; each save
    // window starts where the last one saved.
    void an_embedded_attachment_is_saved_out() {
        embed(u"griff.pdf"_s, "%PDF-1.4 Noten");
        QVERIFY(section().link_file(linked_file(u"kurs.mp4"_s)));
        // The test does not presume how the list sorts the two rows. It looks for the linked one,
        // and 1 - linked_row is then the embedded one.
        const int linked_row = row_text(0).contains(u"verknüpft"_s) ? 0 : 1;
        select(linked_row);
        QVERIFY(!section().save_button()->isEnabled());
        select(1 - linked_row);
        QVERIFY(section().save_button()->isEnabled());

        // The subfolder makes the target's folder differ from the one holding the database, so the
        // check of the next starting folder below proves something.
        const QString target = m_fixture.folder().file(u"kopien/griff.pdf"_s);
        // Taken before any saving, so that the refused second save can be shown to have left the
        // database byte for byte the same.
        const QByteArray database = read_bytes(m_fixture.folder().database_path());
        prompts::Script script;
        // The second path is the database itself, which save_selected() must refuse; the third
        // call finds no path and is cancelled.
        script.paths = {target, m_fixture.folder().database_path()};
        const prompts::ScriptedPrompts scripted(script);
        section().save_selected();
        QCOMPARE(read_bytes(target), QByteArray("%PDF-1.4 Noten"));
        section().save_selected();
        QCOMPARE(read_bytes(m_fixture.folder().database_path()), database);
        section().save_selected(); // cancelled

        const QStringList starts = script.texts_of(Kind::SaveFile);
        QCOMPARE(starts.size(), 3);
        // The second window already starts in the folder of the first save and proposes the
        // attachment's own name. The refused or cancelled saves add no Information message.
        QCOMPARE(QFileInfo(starts.at(1)).absolutePath(), QFileInfo(target).absolutePath());
        QCOMPARE(QFileInfo(starts.at(1)).fileName(), u"griff.pdf"_s);
        QCOMPARE(script.texts_of(Kind::Information),
                 QStringList{u"„griff.pdf“ liegt jetzt unter:\n"_s + target});
        QCOMPARE(script.texts_of(Kind::Warning),
                 QStringList{u"„%1“ ist die Datenbank der Taktstube – dorthin lässt sich kein "
                             u"Anhang speichern."_s.arg(
                                 QFileInfo(m_fixture.folder().database_path()).fileName())});
    }

    // Covers the three ways out: no to the question, yes but no file chosen, and yes with a new
    // file. Only the last may change the stored entry.
    void relinking_a_vanished_file_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("choose");
        QTest::addRow("declined") << false << false;
        QTest::addRow("chooser cancelled") << true << false;
        QTest::addRow("new place chosen") << true << true;
    }

    void relinking_a_vanished_file() {
        QFETCH(bool, answer);
        QFETCH(bool, choose);
        const QString old_path = linked_file(u"alt.mp3"_s);
        const QString new_path = linked_file(u"neu.mp3"_s);
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = old_path, .caption = u"Probe"_s});
        // Has to come before the removal, since a missing file has no canonical path and the
        // message below quotes it.
        const QString canonical = QFileInfo(old_path).canonicalFilePath();
        QVERIFY(QFile::remove(old_path));
        section().refresh();
        prompts::Script script;
        script.answers = {answer};
        // Without a path the chooser, if it opens at all, acts as cancelled.
        if (choose) {
            script.paths.push_back(new_path);
        }
        const prompts::ScriptedPrompts scripted(script);

        select(0);
        // Emitting the signal directly needs neither a visible window nor mouse positions. A real
        // double click is tested in enter_opens_the_selected_attachment().
        Q_EMIT section().list()->itemDoubleClicked(section().list()->item(0));

        QCOMPARE(script.shown[0].title, u"Datei nicht gefunden"_s);
        QCOMPARE(script.shown[0].text,
                 u"„Probe“ liegt nicht mehr unter:\n"_s + canonical +
                     u"\n\nMöchtest Du die Datei an ihrem neuen Ort auswählen?"_s);
        if (answer) {
            QCOMPARE(script.shown[1].title, u"„alt.mp3“ wiederfinden"_s);
        }
        // Finding the file again only repairs the entry; it does not go on to play it.
        QVERIFY(attachments::open_players().isEmpty());
        // value(0) gives a default Attachment for an empty list, so a lost entry fails in the
        // checks below instead of crashing here.
        const Attachment stored = m_fixture.store().list_attachments(m_song).value(0);
        QCOMPARE(stored.is_available(), choose);
        // The stored file name follows the newly chosen file, while the caption the user gave
        // stays.
        QCOMPARE(stored.filename, choose ? u"neu.mp3"_s : u"alt.mp3"_s);
        QCOMPARE(stored.caption, u"Probe"_s);
        QCOMPARE(row_text(0).endsWith(u"Datei fehlt)"_s), !choose);
    }

    void relink_refuses_what_is_no_file() {
        const QString path = linked_file(u"alt.mp3"_s);
        m_fixture.store().link_attachment({.song_id = m_song, .source_path = path});
        const AttachmentEntry entry = section().entries().value(0);
        // Calls relink() directly, without question or chooser, to check its own test of the path:
        // first a file that is missing, then a path that exists but is a folder.
        QVERIFY(!section().relink(entry, m_fixture.folder().file(u"fehlt.mp3"_s)));
        QVERIFY(!section().relink(entry, m_fixture.folder().path()));
        QCOMPARE(m_fixture.store().list_attachments(m_song).value(0).filename, u"alt.mp3"_s);
    }

    // An empty optional means cancelled and is not the same as blank text: cancelling keeps "Alt",
    // whereas "   " trims to nothing, clears the caption and brings the row back to "griff.png".
    void captions_data() {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("row");
        QTest::addRow("trimmed") << std::optional(u"  Erster Teil "_s) << u"Erster Teil"_s
                                 << u"Erster Teil   (1 KB)"_s;
        QTest::addRow("blanks remove it")
            << std::optional(u"   "_s) << QString() << u"griff.png   (1 KB)"_s;
        QTest::addRow("cancel keeps it")
            << std::optional<QString>() << u"Alt"_s << u"Alt   (1 KB)"_s;
    }

    void captions() {
        QFETCH(std::optional<QString>, answer);
        m_fixture.store().add_attachment(
            {.song_id = m_song, .filename = u"griff.png"_s, .content = "abc", .caption = u"Alt"_s});
        QStringList asked;
        // Replaces the input window while this object lives. The lambda records title, label and
        // preset text in that order and returns the answer of the data row.
        const attachments::ReplacedTextInput input(
            [&](const QString& title, const QString& label, const QString& text) {
                asked << title << label << text;
                return answer;
            });

        // This first call also creates the section, and nothing is current yet in the new list.
        section().edit_caption(); // no current row: nothing asked
        QVERIFY(asked.isEmpty());
        select(0);
        section().edit_caption();

        // Exactly three strings means one question. The label names the file, while the preset
        // text is the present caption, ready for editing.
        QCOMPARE(asked,
                 (QStringList{u"Beschriftung"_s, u"Beschriftung für „griff.png“:"_s, u"Alt"_s}));
        QFETCH(QString, caption);
        QFETCH(QString, row);
        QCOMPARE(m_fixture.store().list_attachments(m_song).value(0).caption, caption);
        QCOMPARE(row_text(0), row);
    }

    void removing_keeps_a_linked_file() {
        const QString path = linked_file(u"kurs.mp4"_s);
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = path, .caption = u"Kurs"_s});
        embed(u"griff.png"_s, "abc");
        prompts::Script script;
        // Traced through: false keeps both entries, the first true removes "Kurs", and the second
        // true removes "griff.png", which has moved up to row 0.
        script.answers = {false, true, true};
        const prompts::ScriptedPrompts scripted(script);

        select(0);
        section().remove_selected(); // No
        QCOMPARE(m_fixture.store().list_attachments(m_song).size(), 2);
        // Row 0 is not selected again here, so the selection must survive the "No" before it.
        section().remove_selected(); // Yes
        select(0);
        section().remove_selected(); // Yes, the embedded one

        QCOMPARE(script.shown[0].title, u"Anhang entfernen?"_s);
        QCOMPARE(script.shown[0].text,
                 u"Soll „Kurs“ entfernt werden?\n\nDie Datei selbst bleibt erhalten – entfernt "
                 u"wird nur der Verweis darauf."_s);
        // shown[1] repeats the question about "Kurs". The remark that the file itself is kept
        // belongs to linked entries only, so it is absent here.
        QCOMPARE(script.shown[2].text, u"Soll „griff.png“ entfernt werden?"_s);
        QVERIFY(m_fixture.store().list_attachments(m_song).isEmpty());
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(section().list()->count(), 0);
        QVERIFY(!button_named(&section(), u"Entfernen"_s)->isEnabled());
    }

    void opening_plays_recordings_and_videos() {
        // The bytes need not be playable: the checks concern the windows and their sources, not
        // the sound.
        embed(u"landler.mp3"_s, "not really sound");
        const QString video = linked_file(u"kurs.mp4"_s);
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = video, .caption = u"Kurs"_s});

        select(0);
        section().show_selected();
        select(1);
        section().show_selected();

        const QList<MediaPlayerDialog*> players = attachments::open_players();
        QCOMPARE(players.size(), 2);
        QCOMPARE(players[0]->windowTitle(), u"🎵 landler.mp3"_s);
        // Embedded content needs a temporary file to play from. The linked video is played from
        // its own canonical path and gets no copy.
        QVERIFY(players[0]->temporary().has_value());
        QVERIFY(players[0]->isVisible());
        // Without a parent the player is a window of its own that does not disappear along with
        // the section.
        QCOMPARE(players[0]->parentWidget(), nullptr);
        QCOMPARE(players[1]->windowTitle(), u"🎬 Kurs"_s);
        QCOMPARE(players[1]->media_path(), QFileInfo(video).canonicalFilePath());
        QVERIFY(!players[1]->temporary().has_value());
    }

    // Enter in the list opens the selected attachment as a double click does, and leaves the
    // window open.
    void enter_opens_the_selected_attachment_data() {
        QTest::addColumn<int>("key"); // 0: a double click
        QTest::addRow("Return") << int(Qt::Key_Return);
        QTest::addRow("Enter") << int(Qt::Key_Enter);
        QTest::addRow("double click") << 0;
    }

    void enter_opens_the_selected_attachment() {
        QFETCH(int, key);
        embed(u"polka.mp3"_s, "not really sound");
        // Row 1 is the one opened, so an action that always took the first row would show
        // "polka.mp3" and fail.
        embed(u"landler.mp3"_s, "not really sound");
        AttachmentDialog dialog(m_fixture.store(), song());
        dialog.show();
        // Keyboard focus takes effect only in an active window, so the key press must wait for
        // this.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QListWidget* list = dialog.section()->list();
        list->setFocus();
        list->setCurrentRow(1);
        if (key != 0) {
            QTest::keyClick(list, Qt::Key(key));
        } else {
            // A double click begins with a click; QTest's double click is its second half.
            const QPoint row = list->visualItemRect(list->item(1)).center();
            // Item views take mouse events on their viewport, and visualItemRect() gives its
            // coordinates there as well.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        }
        const QList<MediaPlayerDialog*> players = attachments::open_players();
        // One player, not two: the click that comes before the double click must not open anything
        // by itself.
        QCOMPARE(players.size(), 1);
        QCOMPARE(players.first()->windowTitle(), u"🎵 landler.mp3"_s);
        // In a QDialog, Enter can set off a default button. The dialog staying visible shows that
        // the list's key press did not close it.
        QVERIFY(dialog.isVisible());
    }

    // Pictures and PDFs open in the "Noten" window: all pictures of the piece as one row of
    // pages, beginning at the chosen one; a PDF on its own.
    void opening_shows_sheet_music() {
        embed(u"griff.png"_s, png_bytes(40, 30));
        const QString linked = m_fixture.folder().file(u"noten.jpg"_s);
        QVERIFY(QImage::fromData(png_bytes(50, 20)).save(linked, "JPG"));
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = linked, .caption = u"Noten"_s});
        embed(u"liesmich.txt"_s, "Text");
        embed(u"kaputt.pdf"_s, "%PDF-1.4 kaputt");
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);

        // Starts with the second picture so that the window has to open on a page other than the
        // first.
        select(1);
        section().show_selected();
        QCOMPARE(SheetMusicWindow::open_windows().size(), 1);
        SheetMusicWindow* pictures = SheetMusicWindow::open_windows().first();
        // Four attachments but two pages: the text file and the PDF are not part of the row of
        // pictures.
        QCOMPARE(pictures->page_count(), 2);
        // The caption settles only once the event loop has run, hence the retrying comparison.
        QTRY_COMPARE(pictures->caption(), u"Seite 2 von 2"_s);
        // The first picture comes into view in the window already open.
        select(0);
        section().show_selected();
        QCOMPARE(SheetMusicWindow::open_windows().size(), 1);
        QCOMPARE(pictures->caption(), u"Seite 1 von 2"_s);

        select(2);
        section().show_selected();
        QCOMPARE(script.texts_of(Kind::Information),
                 QStringList{u"„liesmich.txt“ lässt sich weder anzeigen noch abspielen."_s});

        select(3);
        QVERIFY(section().open_outside_button()->isEnabled());
        section().show_selected();
        QCOMPARE(SheetMusicWindow::open_windows().size(), 2);
        // A broken PDF still gets its own window and reports the problem there, not in a prompt.
        QCOMPARE(SheetMusicWindow::open_windows().last()->error_text(),
                 u"„kaputt.pdf“ ist beschädigt oder keine lesbare PDF-Datei."_s);
        select(0);
        QVERIFY(!section().open_outside_button()->isEnabled());
        // cleanup() deletes only the media players, so these windows are closed here. The retry
        // below gives them time to leave the list of open windows.
        for (SheetMusicWindow* window : SheetMusicWindow::open_windows()) {
            window->close();
        }
        QTRY_VERIFY(SheetMusicWindow::open_windows().isEmpty());
    }

    void pdf_goes_to_the_system_viewer_data() {
        QTest::addColumn<bool>("viewer_found");
        QTest::addRow("viewer registered") << true;
        QTest::addRow("no viewer") << false;
    }

    void pdf_goes_to_the_system_viewer() {
        QFETCH(bool, viewer_found);
        // Folder parts of a stored name must not lead the copy out of its own directory.
        embed(u"../../Noten.pdf"_s, "%PDF-1.4");
        const QString linked = linked_file(u"Griffe.PDF"_s, "%PDF-1.4");
        m_fixture.store().link_attachment({.song_id = m_song, .source_path = linked});
        QStringList handed;
        // Stands in for the system's viewer: it notes the path and returns whether a program was
        // found, so nothing is started.
        const attachments::ReplacedHandOver replaced([&](const QString& path) {
            handed << path;
            return viewer_found;
        });
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);

        select(0);
        section().open_selected_outside();
        select(1);
        section().open_selected_outside();

        QCOMPARE(handed.size(), 2);
        // This list is a copy of its own, so the directory is still known after the cleanup below
        // has emptied the original.
        const QList<media::TemporaryMedia> copies = attachments::_handed_over();
        // Two files were handed over but only one copy was made: the linked PDF goes out under its
        // own path.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(handed[0], copies[0].path());
        QCOMPARE(QFileInfo(handed[0]).fileName(), u"Noten.pdf"_s);
        QCOMPARE(QFileInfo(handed[0]).absolutePath(), copies[0].directory());
        QVERIFY(QFileInfo(copies[0].directory()).fileName().startsWith(u"taktstube-"_s));
        // The copy is kept even if no viewer was found; it goes only with cleanup_handed_over().
        QVERIFY(copies[0].exists());
        QCOMPARE(handed[1], QFileInfo(linked).canonicalFilePath());
        if (viewer_found) {
            QVERIFY(script.shown.isEmpty());
        } else {
            // Unlike the copy's file name, the message shows the stored name unshortened, folder
            // parts included.
            QCOMPARE(script.texts_of(Kind::Information).value(0),
                     u"„../../Noten.pdf“ ließ sich nicht öffnen. Für PDF-Dateien ist auf diesem "
                     u"Rechner offenbar kein Programm hinterlegt."_s);
        }

        attachments::cleanup_handed_over();
        QVERIFY(attachments::_handed_over().isEmpty());
        QVERIFY(!QFileInfo::exists(copies[0].directory()));
        // The cleanup removes the copies made here and must never touch the user's linked file.
        QVERIFY(QFileInfo(linked).isFile());
    }

    // A restored collection may name a row "Noten.pdf" and point it at anything: only a real PDF
    // goes to the system, and a linked file must be of the kind its row says.
    void only_real_pdfs_go_to_the_system_data() {
        QTest::addColumn<QString>("stored_name");
        QTest::addColumn<QString>("file"); // linked file's name; empty for an embedded row
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("refusal"); // start of the warning; empty when handed over

        // This refusal is for a linked file whose own name is of another kind than the row says.
        // The other one is for a name that fits but a file that does not, through its content or,
        // for a linked file, its executable bit.
        const QString wrong_kind = u"„Noten.pdf“ ist als Datei eingetragen, verweist aber auf"_s;
        const QString not_a_pdf = u"„Noten.pdf“ ist keine PDF-Datei"_s;
        QTest::addRow("linked desktop entry")
            << u"Noten.pdf"_s << u"evil.desktop"_s
            << QByteArray("[Desktop Entry]\nExec=sh\n") << false << wrong_kind;
        QTest::addRow("linked script") << u"Noten.pdf"_s << u"evil.sh"_s
                                       << QByteArray("#!/bin/sh\n") << true << wrong_kind;
        QTest::addRow("linked script named pdf")
            << u"Noten.pdf"_s << u"evil.pdf"_s << QByteArray("#!/bin/sh\n") << false << not_a_pdf;
        // The content begins like a real PDF here, so the executable bit alone leads to the
        // refusal.
        QTest::addRow("linked executable pdf")
            << u"Noten.pdf"_s << u"lauf.pdf"_s << QByteArray("%PDF-1.4\n") << true << not_a_pdf;
        QTest::addRow("linked real pdf")
            << u"Noten.pdf"_s << u"noten.PDF"_s << QByteArray("%PDF-1.4\n") << false << QString();
        QTest::addRow("embedded script")
            << u"Noten.pdf"_s << QString() << QByteArray("#!/bin/sh\n") << false << not_a_pdf;
        QTest::addRow("embedded real pdf")
            << u"Noten.pdf"_s << QString() << QByteArray("%PDF-1.4\n") << false << QString();
        // The literal keeps its full length past the NUL. Code that stops at a NUL would see
        // "evil.sh", so the check below that the path handed over ends in ".pdf" and exists is the
        // point of this row.
        QTest::addRow("NUL in the name") << u"evil.sh\0.pdf"_s << QString()
                                         << QByteArray("%PDF-1.4\n") << false << QString();
    }

    void only_real_pdfs_go_to_the_system() {
        QFETCH(QString, stored_name);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(QString, refusal);
        if (file.isEmpty()) {
            embed(stored_name, content);
        } else {
            const QString path = linked_file(file, content);
            if (executable) {
                // Adds the owner's execute bit to the permissions already there, so the file stays
                // readable.
                QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
            }
            const qint64 id =
                m_fixture.store().link_attachment({.song_id = m_song, .source_path = path});
            sqlite::Connection connection = sqlite::Connection::open(
                m_fixture.store().database_path(), sqlite::Connection::Mode::ReadWrite);
            // Linking takes the stored name from the path, so a name that differs from the file
            // can only be set up by changing the row directly. The section is not created until
            // later and so reads the changed name.
            connection.prepare("UPDATE attachments SET filename = ?1 WHERE id = ?2")
                .bind_all(stored_name, id)
                .run();
        }
        QStringList handed;
        const attachments::ReplacedHandOver replaced([&](const QString& path) {
            handed << path;
            return true;
        });
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);
        select(0);
        section().open_selected_outside();

        if (refusal.isEmpty()) {
            QCOMPARE(handed.size(), 1);
            // The case is ignored because the linked "noten.PDF" is handed over under its own
            // name.
            QVERIFY2(handed[0].endsWith(u".pdf"_s, Qt::CaseInsensitive), qPrintable(handed[0]));
            QVERIFY(QFileInfo(handed[0]).isFile());
            QVERIFY(script.shown.isEmpty());
        } else {
            QVERIFY(handed.isEmpty());
            const QStringList warnings = script.texts_of(Kind::Warning);
            QCOMPARE(warnings.size(), 1);
            // Only the beginning is compared, as the rest of the warning may vary with the file.
            QVERIFY2(warnings[0].startsWith(refusal), qPrintable(warnings[0]));
        }
        attachments::cleanup_handed_over();
    }

    void temporary_copy_that_cannot_be_written() {
        embed(u"landler.mp3"_s, "sound");
        embed(u"Noten.pdf"_s, "%PDF-1.4");
        bool handed = false;
        const attachments::ReplacedHandOver replaced([&](const QString&) {
            handed = true;
            return true;
        });
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);
        {
            // The inner block limits the broken TMPDIR to the two attempts to open something; it
            // is restored before the checks.
            const BrokenTemporaryFolder broken(m_fixture.folder().file(u"kein-ordner"_s));
            const AttachmentEntry recording = section().entries().value(0);
            // Calls open_player() directly to check its result: null when the copy cannot be
            // written, with no half-made player left behind.
            QCOMPARE(section().open_player(recording, section().content_at(0), std::nullopt),
                     nullptr);
            select(1);
            section().open_selected_outside();
        }

        QVERIFY(attachments::open_players().isEmpty());
        QVERIFY(attachments::_handed_over().isEmpty());
        QVERIFY(!handed);
        const QStringList warnings = script.texts_of(Kind::Warning);
        // One warning per attempt, in the order of the calls: first the recording, then the PDF,
        // which was not handed over either.
        QCOMPARE(warnings.size(), 2);
        QVERIFY2(warnings[0].startsWith(u"Die vorübergehende Kopie von „landler.mp3“"_s),
                 qPrintable(warnings[0]));
        QVERIFY2(warnings[1].startsWith(u"Die vorübergehende Kopie von „Noten.pdf“"_s),
                 qPrintable(warnings[1]));
    }

    void closing_the_main_window_releases_players_and_copies() {
        embed(u"Noten.pdf"_s, "%PDF-1.4");
        const attachments::ReplacedHandOver replaced([](const QString&) { return true; });
        select(0);
        section().open_selected_outside();
        QCOMPARE(attachments::_handed_over().size(), 1);
        // Remembered now, because closing the main window empties the list from which the path
        // could be read.
        const QString copy_directory = attachments::_handed_over().at(0).directory();
        // QPointer turns null when the dialog is deleted, so the last check can ask about both
        // players without touching freed memory.
        QPointer<MediaPlayerDialog> first =
            new MediaPlayerDialog(QByteArray("1"), u"eins.mp3"_s, u"Eins"_s);
        QPointer<MediaPlayerDialog> second =
            new MediaPlayerDialog(QByteArray("2"), u"zwei.mp4"_s, u"Zwei"_s);
        const QString player_directory = second->temporary()->directory();
        first->show();
        second->show();

        MainWindow window(m_fixture.store());
        window.show();
        QVERIFY(window.close());

        // The list of open players is empty at once, while the objects themselves may be deleted
        // later by the event loop, so only the last check retries.
        QVERIFY(attachments::open_players().isEmpty());
        QVERIFY(attachments::_handed_over().isEmpty());
        QVERIFY(!QFileInfo::exists(copy_directory));
        QVERIFY(!QFileInfo::exists(player_directory));
        QTRY_VERIFY(first.isNull() && second.isNull());
    }

    void content_at_positions() {
        embed(u"griff.png"_s, "abc");
        m_fixture.store().link_attachment(
            {.song_id = m_song, .source_path = linked_file(u"a.mp3"_s)});
        // With two rows the valid positions are 0 and 1. Only the embedded row has content; the
        // linked one and both positions outside the list, 2 and -1, give an empty optional.
        QCOMPARE(section().content_at(0), std::optional<QByteArray>("abc"));
        QCOMPARE(section().content_at(1), std::nullopt);
        QCOMPARE(section().content_at(2), std::nullopt);
        QCOMPARE(section().content_at(-1), std::nullopt);
    }
};

// Provides main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestAttachmentsWindow)
#include "test_attachments_window.moc"
