// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the main window on a database and photographs the whole screen in every appearance: the
// library, the practice page with the clock stopped, running and paused, the metronome card
// stopped and running, and the windows it opens (song dialog from a suggestion with its choosers
// open, attachments window, stale-highlight dialog, new piece dialog, help), the diary, the
// progress page, the player of a recording with its rhythm strip and the four kinds of message
// box, so that the layout can be checked by eye.
// Meant for a virtual X screen, where windows stand exactly where the program puts them:
//     xvfb-run -s '-screen 0 1920x1080x24' render_windows <database> <folder> [width height]
// writes <palette>_<width>x<height>_<scene>.png into the folder. The settings go to a
// temporary folder, so the user's own settings stay untouched.

#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "app/attachments/rhythm_strip.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/sheet_pages.h"
#include "app/common/prompts.h"
#include "app/practice/metronome_widget.h"
#include "app/practice/practice_page.h"
#include "app/practice/practice_timer_card.h"
#include "app/practice/recordings.h"
#include "app/practice/suggestion_card.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/window/auto_backups.h"
#include "app/window/main_window.h"
#include "audio/recording_file.h"
#include "core/auto_backup.h"
#include "core/repository.h"
#include "look/theme.h"
#include "played_notes.h"
#include "sheet_files.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace taktstube;

namespace {

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class Camera {
public:
    Camera(QDir folder, QString prefix, QSize area)
        : m_folder(std::move(folder))
        , m_prefix(std::move(prefix))
        , m_area(area) {}

    void shoot(const QString& scene) {
        wait(400);
        const QString path = m_folder.filePath(u"%1_%2.png"_s.arg(m_prefix, scene));
        const bool saved = QGuiApplication::primaryScreen()
                               ->grabWindow(0, 0, 0, m_area.width(), m_area.height())
                               .save(path);
        m_all_saved &= saved;
        QTextStream(stderr) << (saved ? u"geschrieben: "_s : u"FEHLER: "_s) << path << '\n';
    }

    bool all_saved() const { return m_all_saved; }

private:
    QDir m_folder;
    QString m_prefix;
    QSize m_area;
    bool m_all_saved = true;
};

// Runs `open`, which shows a modal window, and `inside` while that window is open; then closes
// the window again.
void while_modal(const std::function<void()>& open, const std::function<void(QDialog&)>& inside) {
    QTimer::singleShot(0, [inside] {
        wait(300);
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            QTextStream(stderr) << "Fenster: " << dialog->windowTitle() << " bei "
                                << dialog->geometry().x() << ',' << dialog->geometry().y() << ' '
                                << dialog->width() << 'x' << dialog->height() << '\n';
            inside(*dialog);
            dialog->reject();
        }
    });
    open();
}

QPushButton* button_with_text(QWidget& parent, const QString& text) {
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

void open_chooser(Camera& camera, QComboBox* chooser, const QString& scene) {
    if (chooser == nullptr) {
        return;
    }
    chooser->showPopup();
    camera.shoot(scene);
    chooser->hidePopup();
}

// Types `text` into a searchable chooser, so that its completer offers what matches.
void type_into(Camera& camera, QComboBox* chooser, const QString& text, const QString& scene) {
    if (chooser == nullptr || chooser->lineEdit() == nullptr) {
        return;
    }
    QLineEdit* line = chooser->lineEdit();
    line->setFocus();
    line->selectAll();
    for (const QChar letter : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(letter));
        QCoreApplication::sendEvent(line, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(letter));
        QCoreApplication::sendEvent(line, &release);
    }
    camera.shoot(scene);
    if (QAbstractItemView* popup = chooser->completer()->popup()) {
        popup->hide();
    }
}

// The sheet-music window: a PDF page, half pages, two pages side by side, pictures, and the
// night view where the appearance offers it.
void photograph_sheets(Camera& camera) {
    const QList<sheets::SheetFile> pdf{{.attachment_id = -1,
                                        .name = u"Landler.pdf"_s,
                                        .content = testing::sheet_pdf(3, QSizeF(210, 297), true)}};
    auto* window = new SheetMusicWindow(u"Landler.pdf"_s, pdf, true);
    window->resize(760, 760);
    window->move(0, 0);
    window->show();
    wait(300);
    camera.shoot(u"sheets_pdf"_s);
    window->set_turn(sheets::Turn::Half);
    window->turn_forward();
    wait(100);
    camera.shoot(u"sheets_half"_s);
    window->set_turn(sheets::Turn::Whole);
    window->resize(1300, 760);
    wait(200);
    camera.shoot(u"sheets_two"_s);
    if (window->night_view_button()->isVisible()) {
        window->set_night_view(true);
        wait(100);
        camera.shoot(u"sheets_night"_s);
        window->set_night_view(false);
    }
    delete window;

    const QList<sheets::SheetFile> pictures{
        {.attachment_id = -2, .name = u"Foto 1"_s, .content = testing::sheet_picture(1)},
        {.attachment_id = -3, .name = u"kaputt.jpg"_s, .content = QByteArray("kein Bild")},
    };
    window = new SheetMusicWindow(u"Landler"_s, pictures, false);
    window->resize(760, 760);
    window->move(0, 0);
    window->show();
    wait(300);
    camera.shoot(u"sheets_picture"_s);
    window->turn_forward();
    wait(100);
    camera.shoot(u"sheets_picture_broken"_s);
    delete window;
}

// A Ländler played against the metronome, a little loose: each beat's note off by up to 45 ms,
// with a pick-up eighth now and then; embedded, as a recording kept with its piece is.
void photograph_rhythm(Camera& camera) {
    constexpr int RATE = 44100;
    constexpr int BPM = 100;
    constexpr qint64 BEAT = qint64(RATE) * 60 / BPM;
    constexpr int BEATS = 30;
    recording::RecordingInfo info;
    info.bpm = BPM;
    info.rhythm = u"Dreivierteltakt"_s;
    for (int i = 0; i < BEATS; ++i) {
        info.beats.push_back({RATE / 2 + i * BEAT, i % 3 == 0});
    }
    const QList<double> tune = {392.0, 493.9, 587.3, 523.3, 440.0, 370.0, 440.0, 587.3, 493.9};
    const QList<int> offsets = {4, 12, -8, 27, -33, 6, 49, -14, 2, -58, 18, -3, 35, 9, -21};
    std::vector<testing::PlayedNote> notes;
    for (int i = 0; i + 1 < BEATS; ++i) {
        testing::PlayedNote note;
        note.frame = info.beats[size_t(i)].frame + offsets[i % offsets.size()] * RATE / 1000;
        note.pitches = {tune[i % tune.size()]};
        note.attack_ms = 8;
        note.length_ms = 380;
        notes.push_back(note);
        if (i % 6 == 4) {
            note.frame += BEAT / 2 + 15 * RATE / 1000;
            note.pitches = {tune[(i + 4) % tune.size()]};
            note.length_ms = 200;
            notes.push_back(note);
        }
    }
    std::vector<float> sound = testing::play_notes(notes, info.beats.back().frame + RATE, RATE);
    testing::add_noise(sound, -50);
    std::vector<qint16> samples;
    for (const float sample : sound) {
        samples.push_back(qint16(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767)));
    }
    QTemporaryDir folder;
    const QString name = u"Aufnahme 17.12.2026 10:15 – 100 BPM.flac"_s;
    recording::write_flac(folder.filePath(name), samples, info);
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    auto* player = new MediaPlayerDialog(file.readAll(), name, u"Landler in G"_s);
    player->move(0, 0);
    player->show();
    media_player::RhythmStrip* strip = player->rhythm_strip();
    for (int waited = 0; strip != nullptr && !strip->is_analysed() && waited < 100; ++waited) {
        wait(50);
    }
    if (strip != nullptr) {
        // The grid is remembered; each appearance begins on beats all the same.
        strip->set_resolution(rhythm::Resolution::Beats);
    }
    camera.shoot(u"player_rhythm"_s);
    if (strip != nullptr) {
        strip->graph()->setFocus();
        strip->select_mark(9);
        strip->set_position(strip->start_of_mark(9) + 300);
        strip->set_resolution(rhythm::Resolution::HalfBeats);
        camera.shoot(u"player_rhythm_half_beats"_s);
    }
    delete player;
}

void photograph(MainWindow& window, SongRepository& store, Camera& camera) {
    QTabWidget* tabs = window.page_tabs();
    tabs->setCurrentIndex(0);
    camera.shoot(u"library"_s);
    tabs->setCurrentIndex(1);
    camera.shoot(u"practice"_s);

    auto* clock = window.practice_page()->timer_card();
    auto* metronome = window.practice_page()->metronome_card();
    clock->toggle();
    metronome->toggle();
    wait(1200);
    camera.shoot(u"running"_s);
    metronome->toggle();
    clock->toggle();
    camera.shoot(u"paused"_s);
    clock->reset();

    // In a small window the suggestions lie below the fold: the end of the page shows them
    // beside the running metronome.
    QScrollBar* page_scroll_bar =
        tabs->currentWidget()->findChild<QScrollArea*>()->verticalScrollBar();
    page_scroll_bar->setValue(page_scroll_bar->maximum());
    camera.shoot(u"metronome"_s);
    metronome->toggle();
    wait(1200);
    camera.shoot(u"metronome_running"_s);
    metronome->toggle();
    page_scroll_bar->setValue(0);

    // Only with a sound server to record from (PULSE_SERVER): the card while it records, and
    // the question where a recording goes when no piece is in view. The recording is not kept.
    if (metronome->record_button()->isEnabled()) {
        metronome->record_button()->click();
        // A bar counted in, then more than a bar recorded.
        wait(6000);
        camera.shoot(u"metronome_recording"_s);
        prompts::Script script;
        const prompts::ScriptedPrompts scripted(script);
        while_modal([metronome] { metronome->record_button()->click(); },
                    [&camera](QDialog&) { camera.shoot(u"recording_piece"_s); });
        for (const recording::UnfinishedRecording& left :
             recording::list_unfinished(recordings::folder_of(store)))
            recording::discard(left);
        // With a piece in view the recording goes to it and opens in the player, where the
        // clicks it took in sit on their beats. The attachment is removed again.
        auto* suggestions = window.practice_page()->suggestion_card();
        if (QPushButton* take = button_with_text(*suggestions, SuggestionCard::TEMPO_BUTTON_TEXT)) {
            take->click();
            const std::optional<qint64> piece = suggestions->piece_in_view();
            metronome->record_button()->click();
            wait(6000);
            metronome->record_button()->click();
            wait(1500);
            camera.shoot(u"recording_player"_s);
            for (MediaPlayerDialog* player : attachments::open_players())
                player->close();
            for (const Attachment& attachment : store.list_attachments(piece.value_or(0))) {
                if (attachment.filename.startsWith(u"Aufnahme "_s))
                    store.delete_attachment(attachment.id);
            }
        }
    }

    auto* suggestions = window.practice_page()->suggestion_card();
    if (QPushButton* edit = button_with_text(*suggestions, SuggestionCard::EDIT_BUTTON_TEXT)) {
        while_modal([edit] { edit->click(); },
                    [&camera](QDialog& dialog) {
                        camera.shoot(u"song_dialog"_s);
                        const QList<QComboBox*> choosers = dialog.findChildren<QComboBox*>();
                        // Built in the order of the form: parent, category, status.
                        open_chooser(camera, choosers.value(0), u"grouped_chooser"_s);
                        open_chooser(camera, choosers.value(2), u"status_chooser"_s);
                        type_into(camera, choosers.value(2), u"a"_s, u"status_typed"_s);
                    });
    }

    const QList<Song> songs = store.list_songs();
    qint64 bare = 0;
    for (const Song& song : songs) {
        if (song.attachment_count == 0) {
            bare = song.id;
            break;
        }
    }
    while_modal([&] { window.open_attachments(bare); },
                [&camera](QDialog&) { camera.shoot(u"attachments"_s); });
    while_modal([&] { window.ask_for_stale_after(); },
                [&camera](QDialog&) { camera.shoot(u"stale_dialog"_s); });
    while_modal([&] { window.open_new_song_dialog(); },
                [&camera](QDialog&) { camera.shoot(u"new_song"_s); });
    while_modal([&] { window.open_help(); }, [&camera](QDialog&) { camera.shoot(u"help"_s); });

    tabs->setCurrentIndex(2);
    camera.shoot(u"diary"_s);
    tabs->setCurrentIndex(3);
    camera.shoot(u"progress"_s);

    // The status line under the practice page, as an automatic backup leaves it.
    tabs->setCurrentIndex(1);
    window.show_status(true,
                       u"Automatisch gesichert: Taktstube-automatisch-2026-12-17_0830.db"_s);
    camera.shoot(u"status_line"_s);
    window.show_status(
        false, u"Automatische Sicherung fehlgeschlagen: Auf dem Datenträger ist kein Platz mehr."_s);
    camera.shoot(u"status_failure"_s);
    window.statusBar()->clearMessage();

    // Two automatic backups in a folder of their own, so nothing lands beside the database.
    QTemporaryDir backups;
    window.auto_backups()->set_folder(backups.path());
    auto_backup::make_backup(store, backups.path(), {QDate(2026, 12, 16), QTime(19, 45)});
    auto_backup::make_backup(store, backups.path(), {QDate(2026, 12, 17), QTime(8, 30)});
    while_modal([&] { window.open_auto_backups(); },
                [&camera](QDialog&) { camera.shoot(u"auto_backups"_s); });
    window.auto_backups()->set_folder(QString());

    photograph_sheets(camera);
    photograph_rhythm(camera);

    const QString text = u"Soll „Kufsteinlied“ mit seinen 2 Teilen wirklich gelöscht werden?"_s;
    const QList<std::pair<QString, std::function<void()>>> boxes = {
        {u"box_question"_s, [&] { prompts::ask(&window, u"Stück löschen?"_s, text); }},
        {u"box_information"_s, [&] { prompts::inform(&window, u"Sicherung"_s, text); }},
        {u"box_warning"_s, [&] { prompts::warn(&window, u"Sicherung"_s, text); }},
        {u"box_critical"_s, [&] { prompts::critical(&window, u"Sicherung"_s, text); }},
    };
    for (const auto& [scene, open] : boxes) {
        while_modal(open, [&camera, scene](QDialog&) { camera.shoot(scene); });
    }

    tabs->setCurrentIndex(0);
    window.library_search_field()->setText(u"walzer"_s);
    window.category_tab_bar()->setCurrentIndex(2);
    camera.shoot(u"library_after_tab"_s);
    window.category_tab_bar()->setCurrentIndex(0);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir settings_home;
    qputenv("XDG_CONFIG_HOME", settings_home.path().toLocal8Bit());
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 5) {
        QTextStream(stderr) << "Aufruf: render_windows <Datenbank> <Ordner> [Breite Höhe]\n";
        return 2;
    }
    const QSize size = arguments.size() == 5
                           ? QSize(arguments.at(3).toInt(), arguments.at(4).toInt())
                           : QSize(1400, 820);
    QDir folder(arguments.at(2));
    if (!folder.mkpath(u"."_s)) {
        QTextStream(stderr) << "Ordner kann nicht angelegt werden: " << arguments.at(2) << '\n';
        return 1;
    }
    app::configure_application(application);
    SongRepository store(arguments.at(1));

    bool all_saved = true;
    for (const QString& name : theme::palette_names()) {
        QSettings().setValue(app::APPEARANCE_SETTING, name);
        theme::use_palette(name);
        app::apply_theme_to_application();
        MainWindow window(store);
        window.resize(size);
        window.move(0, 0);
        window.show();
        // The window and the dialogs that may reach beyond its lower edge.
        Camera camera(folder, u"%1_%2x%3"_s.arg(name).arg(size.width()).arg(size.height()),
                      QSize(size.width() + 20, std::max(size.height(), 780) + 20));
        photograph(window, store, camera);
        all_saved &= camera.all_saved();
        window.close();
    }
    return all_saved ? 0 : 1;
}
