// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds: every control that takes the focus by Tab has a German name,
// without decorative symbols, in every page and window of the program.
#include "app/attachments/attachment_dialog.h"
#include "app/attachments/media_player_dialog.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/sheet_pages.h"
#include "app/diary/practice_dialog.h"
#include "app/library/song_dialog.h"
#include "app/window/auto_backups_dialog.h"
#include "app/window/help.h"
#include "app/window/main_window.h"
#include "app/window/stale_after_dialog.h"
#include "audio/recording_file.h"
#include "core/repository.h"
#include "demo_collection.h"
#include "test_support.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

// Symbols that decorate a visible text but make a screen reader say "black square".
const QRegularExpression DECORATION(u"[＋▶■✕❚⏱📖📈🎵↳]"_s);

// The whole chain of parents is searched, since such a part may sit several levels deep. It starts
// above the widget, so a spin box or list itself is still checked.
bool is_inner_part(const QWidget* widget) {
    // The field inside a spin box or a drop-down list is read as part of it.
    for (const QObject* above = widget->parent(); above != nullptr; above = above->parent()) {
        if (qobject_cast<const QAbstractSpinBox*>(above) || qobject_cast<const QComboBox*>(above))
            return true;
    }
    return false;
}

// Class, object name and the name found go into the failure message, so that the control can be
// identified even when its name is empty.
QString described(const QWidget* widget, const QString& name) {
    return u"%1 %2 „%3“"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName(), name);
}

// The controls in `window` that a Tab reaches and a screen reader cannot name properly.
QStringList silent_controls(const QWidget* window) {
    QStringList silent;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Visibility is judged relative to the window, which leaves out controls on tab pages not
        // in front. The focus test looks at the Tab bit alone, which strong and wheel focus
        // contain as well.
        if (!widget->isVisibleTo(window) || !(widget->focusPolicy() & Qt::TabFocus) ||
            is_inner_part(widget))
            continue;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        // A widget without an accessible interface gets an empty name and is therefore reported.
        QString name = control != nullptr ? control->text(QAccessible::Name) : QString();
        // Linux readers name a drop-down list by its label and read its value; the name is
        // the value there.
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            const auto labels = control->relations(QAccessible::Label);
            // A list without a label falls back on the accessible name set on the widget itself.
            name = labels.isEmpty() ? list->accessibleName()
                                    : labels.first().first->text(QAccessible::Name);
        }
        // A name of nothing but spaces counts as missing.
        if (name.trimmed().isEmpty() || name.contains(DECORATION))
            silent.append(described(widget, name));
    }
    return silent;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private:
    // Declared before m_main, so that the main window is destroyed before the store it uses.
    testing::StoreFixture m_fixture;
    // Holds the ids of the records filled in for the current store; init() renews it together with
    // the store.
    testing::DemoCollection m_demo;
    // Holds the automatic backups and the file commands their dialog works with.
    std::unique_ptr<MainWindow> m_main;
    // Lasts as long as the test object, so the recording stays in place while a player has it
    // open.
    QTemporaryDir m_recordings;

    // The id must exist in the store, because the result is used unchecked.
    Song song(qint64 id) const { return *m_fixture.store().song(id); }

    // There is no lookup by id here, so the list is searched; an id not found gives an empty
    // session.
    PracticeSession session() const {
        for (const PracticeSession& entry : m_fixture.store().list_practice_sessions()) {
            if (entry.id == m_demo.session)
                return entry;
        }
        return {};
    }

    // Builds the window for one data row. The names must match those in
    // every_window_names_its_controls_data(); an unknown one returns null, which the test reports
    // as a failure.
    std::unique_ptr<QWidget> window(const QString& name) {
        SongRepository& store = m_fixture.store();
        if (name == u"song dialog, new")
            return std::make_unique<NewSongDialog>(store, nullptr);
        if (name == u"song dialog, part")
            return std::make_unique<NewSongDialog>(store, nullptr,
                                                   SongDialogOptions{.song = song(m_demo.part)});
        if (name == u"entry dialog, new")
            return std::make_unique<PracticeDialog>(store, nullptr);
        if (name == u"entry dialog, existing")
            return std::make_unique<PracticeDialog>(
                store, nullptr, PracticeDialogOptions{.session = session()});
        if (name == u"attachments")
            return std::make_unique<AttachmentDialog>(store, song(m_demo.piece));
        if (name == u"player") {
            // Kept in a local list because `recording` refers into it. The demo piece must have at
            // least one attachment, and the last is taken as the one to play.
            const QList<Attachment> files = store.list_attachments(m_demo.piece);
            const Attachment& recording = files.last();
            return std::make_unique<MediaPlayerDialog>(store.attachment_content(recording.id),
                                                       recording.filename, u"Bauernpolka"_s);
        }
        if (name == u"player with rhythm strip") {
            // A second of silence against two beats: the strip and its grid chooser.
            recording::RecordingInfo info;
            // At 120 beats a minute a beat lasts half a second, so the second starts at sample
            // 22050 of 44100.
            info.bpm = 120;
            info.rhythm = u"Zweivierteltakt"_s;
            info.beats = {{0, true}, {22050, false}};
            const QString path = m_recordings.filePath(u"Aufnahme.flac"_s);
            recording::write_flac(path, std::vector<qint16>(44100, 0), info);
            // This player gets no content but the path of the file just written, unlike the one
            // above, which plays an attachment from the store.
            return std::make_unique<MediaPlayerDialog>(std::nullopt, u"Aufnahme.flac"_s,
                                                       u"Bauernpolka"_s, nullptr, path);
        }
        if (name == u"sheet music") {
            // A small white picture is enough, as only the controls around it matter.
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return std::make_unique<SheetMusicWindow>(
                u"Griffschrift"_s,
                QList<sheets::SheetFile>{{.attachment_id = 1, .name = u"Griffschrift"_s, .content = png}},
                false);
        }
        if (name == u"help")
            return std::make_unique<HelpDialog>();
        if (name == u"stale highlight")
            return std::make_unique<StaleAfterDialog>(14);
        if (name == u"automatic backups") {
            // Kept in a member because the dialog takes objects belonging to this window, which
            // must outlive it. The test's own pointer to the dialog goes first, and cleanup() then
            // removes the main window.
            m_main = std::make_unique<MainWindow>(store);
            return std::make_unique<AutoBackupsDialog>(*m_main->auto_backups(),
                                                       *m_main->file_commands());
        }
        return {};
    }

private Q_SLOTS:
    // Has to come before the first use of settings, or init() would empty the user's own.
    void initTestCase() { testing::use_private_settings(); }

    // Runs before every data row, so each window starts from default settings and a newly filled
    // store.
    void init() {
        QSettings().clear();
        m_fixture.open();
        m_demo = testing::fill_demo_collection(m_fixture.store());
    }

    void cleanup() {
        // The main window works on the store and must go before the store closes.
        m_main.reset();
        m_fixture.close();
    }

    // The numbers are tab positions and have to follow the order of the pages in the main window.
    void every_page_names_its_controls_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("Meine Stücke") << 0;
        QTest::newRow("Üben & Metronom") << 1;
        QTest::newRow("Übetagebuch") << 2;
        QTest::newRow("Fortschritt") << 3;
    }

    void every_page_names_its_controls() {
        QFETCH(int, page);
        // A local window, gone before cleanup() closes the store.
        MainWindow main(m_fixture.store());
        main.show();
        // Only the page in front counts as visible to silent_controls(), which is why each page
        // has a row of its own.
        main.page_tabs()->setCurrentIndex(page);
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QStringList silent = silent_controls(&main);
        // The failure message lists all offending controls at once, one to a line.
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u"\n"_s)));
    }

    void every_window_names_its_controls_data() {
        QTest::addColumn<QString>("name");
        // Each text serves both as the row's label and as the key that window() looks for.
        for (const char* name :
             {"song dialog, new", "song dialog, part", "entry dialog, new",
              "entry dialog, existing", "attachments", "player", "player with rhythm strip",
              "sheet music", "help", "stale highlight", "automatic backups"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void every_window_names_its_controls() {
        QFETCH(QString, name);
        const std::unique_ptr<QWidget> shown = window(name);
        QVERIFY(shown);
        // Without this check a missing strip would go unnoticed, as the row would then merely
        // repeat the plain player. The cast holds because window() makes a MediaPlayerDialog for
        // this name.
        if (name == u"player with rhythm strip")
            QVERIFY(static_cast<MediaPlayerDialog*>(shown.get())->rhythm_strip());
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QStringList silent = silent_controls(shown.get());
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(u"\n"_s)));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
