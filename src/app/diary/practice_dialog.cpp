// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/diary/practice_dialog.h"

#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"
#include "app/common/notes_field.h"
#include "app/common/prompts.h"
#include "app/common/song_search.h"
#include "app/common/store_errors.h"
#include "core/search.h"
#include "look/window_geometry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace practice_dialog {

// Runs the window in which a practice session is entered or edited. m_session decides which: with
// one, its stored values are shown and save() updates it; without one, the fields start from the
// chosen piece and save() adds an entry. The piece list depends on category and search text, and
// _fill_song_choices() rebuilds it when either changes. In a new entry, a change of piece also
// sets the stage boxes to that piece's progress. Saving and deleting close the window only after
// the repository call has succeeded.
QString delete_entry_question(const QString& song_title) {
    return u"Möchtest Du den Tagebucheintrag zu „%1“ wirklich löschen?"_s.arg(song_title);
}

} // namespace practice_dialog

namespace {

const QString CATEGORY_LABEL = u"Kategorie"_s;
const QString SONG_LABEL = u"Stück"_s;
const QString PRACTICED_AT_LABEL = u"Datum und Uhrzeit"_s;
const QString DURATION_LABEL = u"Übezeit"_s;
const QString BPM_LABEL = u"Tempo"_s;
const QString NOTES_LABEL = u"Tagebuchnotiz"_s;
const QString STAGES_TITLE = u"Heute erreicht / geübt"_s;
const QString NOTES_PLACEHOLDER = u"Was lief gut? Was übst du beim nächsten Mal?"_s;
const QString DURATION_SUFFIX = u" Minuten"_s;
const QString DURATION_SUFFIX_ONE = u" Minute"_s;
const QString DATE_TIME_FORMAT = u"dd.MM.yyyy HH:mm"_s;
const QString SAVE_LABEL = u"Eintrag speichern"_s;
const QString SONG_SEARCH_NAME = u"Stück suchen"_s;
constexpr int NOTES_MAX_HEIGHT = 120;
constexpr int MINIMUM_WIDTH = 480;

// The edit shows wall-clock values; UTC as its zone keeps every value (also one inside a
// daylight-saving gap) exactly as typed.
QDateTime as_edit_value(const LocalDateTime& moment) {
    return QDateTime(moment.date, moment.time, Qt::UTC);
}

} // namespace

// The order of steps counts: first the lists and fields with their defaults, then the stored
// session or the newest entry, then the explicit options, which win over both.
PracticeDialog::PracticeDialog(SongRepository& repository, QWidget* parent,
                               const PracticeDialogOptions& options)
    : QDialog(parent)
    , m_repository(repository)
    , m_session(options.session) {
    setWindowTitle(m_session ? practice_dialog::EDIT_ENTRY_TITLE
                             : practice_dialog::NEW_ENTRY_TITLE);
    setMinimumWidth(MINIMUM_WIDTH);

    m_songs = m_repository.list_songs();
    // The chooser shows and searches a part with its piece's name: a chosen part stands alone
    // in the closed list.
    const QHash<qint64, QString> titles = titles_with_pieces(m_songs);
    // m_songs keeps the pieces as listed and serves song_by_id(); m_choices holds copies with the
    // combined titles for the list and the search.
    for (Song song : m_songs) {
        song.title = titles.value(song.id, song.title);
        m_choices.append(song);
    }

    m_category = new QComboBox;
    // Drop-down lists are named by their labels; a screen reader would read the choice alone.
    m_category->setAccessibleName(CATEGORY_LABEL);
    // Added without data, unlike the categories: an invalid currentData() means no restriction in
    // _fill_song_choices().
    m_category->addItem(practice_dialog::ALL_CATEGORIES_LABEL);
    for (const QString& category : SONG_CATEGORIES) {
        m_category->addItem(category, category);
    }
    m_song = new QComboBox;
    m_song->setAccessibleName(SONG_LABEL);
    m_song_search =
        song_search::make_search_field([this] { _fill_song_choices(); }, SONG_SEARCH_NAME);
    song_search::choose_on_enter(m_song_search, m_song);
    // Needs the search field, which is therefore made first. The signals of m_category and m_song
    // are connected later, so this fill sets off nothing else.
    _fill_song_choices();
    connect(m_category, &QComboBox::currentIndexChanged, this, [this] { _fill_song_choices(); });

    m_practiced_at = new QDateTimeEdit;
    m_practiced_at->setTimeSpec(Qt::UTC);
    m_practiced_at->setCalendarPopup(true);
    m_practiced_at->setDisplayFormat(DATE_TIME_FORMAT);
    m_practiced_at->setDateTime(as_edit_value(LocalDateTime::now().to_minute()));

    m_duration = new QSpinBox;
    m_duration->setRange(practice_dialog::MIN_DURATION, practice_dialog::MAX_DURATION);
    // "1 Minute", "30 Minuten": the unit follows the number.
    connect(m_duration, &QSpinBox::valueChanged, m_duration, [box = m_duration](int minutes) {
        box->setSuffix(minutes == 1 ? DURATION_SUFFIX_ONE : DURATION_SUFFIX);
    });
    // valueChanged comes only when the number changes, so the suffix is set by hand in case the
    // default equals the value the box already has.
    m_duration->setSuffix(DURATION_SUFFIX);
    m_duration->setValue(practice_dialog::DEFAULT_DURATION);

    m_bpm = new QSpinBox;
    m_bpm->setRange(practice_dialog::MIN_BPM, practice_dialog::MAX_BPM);
    // first() needs a list that is not empty, hence the fallback. A stored session, the newest
    // entry or an option may still replace this value.
    m_bpm->setValue(m_songs.isEmpty() ? practice_dialog::FALLBACK_BPM
                                      : m_songs.first().current_bpm);

    m_notes = new QPlainTextEdit;
    m_notes->setMaximumHeight(NOTES_MAX_HEIGHT);
    m_notes->setPlaceholderText(NOTES_PLACEHOLDER);
    notes_field::leave_on_tab(m_notes);

    auto* stages = new QGroupBox(STAGES_TITLE);
    auto* stage_grid = new QGridLayout(stages);
    for (int stage = 0; stage < PROGRESS_LABELS.size(); ++stage) {
        auto* box = new QCheckBox(PROGRESS_LABELS.at(stage));
        m_stages.append(box);
        // With three boxes to a row, stage 4 goes to row 1, column 1.
        stage_grid->addWidget(box, stage / 3, stage % 3);
    }

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(u"errorLabel"_s);
    m_error->setWordWrap(true);

    connect(m_song, &QComboBox::currentIndexChanged, this, &PracticeDialog::_show_song_progress);

    if (m_session) {
        // Choosing the piece leaves the ticks alone, as _show_song_progress() returns early for a
        // stored session. The boxes then get what that session recorded, which may differ from the
        // piece's present state.
        _select_song(m_session->song_id);
        m_practiced_at->setDateTime(as_edit_value(m_session->practiced_at.to_minute()));
        m_duration->setValue(m_session->duration_minutes);
        m_bpm->setValue(m_session->practiced_bpm);
        m_notes->setPlainText(m_session->notes);
        const std::array<bool, 5> progress = m_session->progress();
        for (int stage = 0; stage < 5; ++stage) {
            m_stages.at(stage)->setChecked(progress[stage]);
        }
    } else if (!options.song_id) {
        _start_at_the_last_entry();
    }
    if (options.song_id) {
        _select_song(*options.song_id);
    }
    if (options.duration_minutes) {
        m_duration->setValue(std::clamp(*options.duration_minutes, practice_dialog::MIN_DURATION,
                                        practice_dialog::MAX_DURATION));
    }
    if (options.practiced_bpm) {
        m_bpm->setValue(*options.practiced_bpm);
    }
    // The piece may have been chosen without a signal, for instance when it was already first in
    // the list. This call makes the ticks fit it in that case; for a stored session it does
    // nothing.
    _show_song_progress();

    auto* form = new QFormLayout;
    form->addRow(CATEGORY_LABEL, m_category);
    QVBoxLayout* song_column = song_search::searchable_column(m_song_search, m_song);
    form->addRow(SONG_LABEL, song_column);
    // The field of this row is a layout, and QFormLayout makes only widgets the buddy of a label,
    // so the list is set by hand.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(song_column))) {
        label->setBuddy(m_song);
    }
    form->addRow(PRACTICED_AT_LABEL, m_practiced_at);
    form->addRow(DURATION_LABEL, m_duration);
    form->addRow(BPM_LABEL, m_bpm);
    form->addRow(NOTES_LABEL, m_notes);
    form->addRow(stages);
    form->addRow(m_error);

    const dialog_buttons::Row button_row = dialog_buttons::make_row(
        this, mnemonics::with_mnemonic(SAVE_LABEL, u's'), m_session.has_value());
    m_save_button = button_row.save;
    m_delete_button = button_row.remove;
    connect(m_save_button, &QPushButton::clicked, this, &PracticeDialog::save);
    if (m_delete_button != nullptr) {
        connect(m_delete_button, &QPushButton::clicked, this, &PracticeDialog::delete_entry);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addLayout(button_row.layout);

    fit_on_screen(this, parent);
}

// Null means the id is not among the listed pieces. The pointer leads into m_songs and stays valid
// because that list is filled once, in the constructor.
const Song* PracticeDialog::song_by_id(qint64 id) const {
    for (const Song& song : m_songs) {
        if (song.id == id) {
            return &song;
        }
    }
    return nullptr;
}

std::optional<qint64> PracticeDialog::chosen_song_id() const {
    const QVariant data = m_song->currentData();
    if (m_song->currentIndex() < 0 || !data.isValid()) {
        return std::nullopt;
    }
    return data.toLongLong();
}

// Keeps the earlier piece if it is still in the rebuilt list; otherwise the first piece is chosen,
// or none in an empty list.
void PracticeDialog::_fill_song_choices() {
    const std::optional<qint64> before = chosen_song_id();
    const QVariant category = m_category->currentData();
    const auto in_category = [&category](const Song& song) {
        return !category.isValid() || song.category == category.toString();
    };
    const QString query = m_song_search->text();
    {
        // Clearing and adding move the index through pieces nobody chose. Blocked, those steps do
        // not reach the stage boxes; the comparison after this block handles the real change.
        const QSignalBlocker blocker(m_song);
        m_song->clear();
        for (const Song& song : song_search::filter_by_title(m_choices, query, before)) {
            if (in_category(song)) {
                m_song->addItem(song.title, song.id);
            }
        }
        int index = before ? m_song->findData(*before) : -1;
        // A search that leaves one piece chooses it.
        if (!query.trimmed().isEmpty()) {
            // The hits are counted in a second search without the earlier piece, and only within
            // the category. If piece 7 was chosen and the text fits piece 9 alone, 9 is chosen.
            QList<Song> hits = song_search::filter_by_title(m_choices, query);
            hits.removeIf([&](const Song& song) { return !in_category(song); });
            if (hits.size() == 1) {
                index = m_song->findData(hits.first().id);
            }
        }
        m_song->setCurrentIndex(index >= 0 ? index : (m_song->count() > 0 ? 0 : -1));
    }
    const std::optional<qint64> after = chosen_song_id();
    // Ticks are renewed only if another piece ended up chosen. With 7 before and after, those set
    // by hand stay while the search text changes; with 9 after 7, they become those of piece 9.
    if (!m_session && after && after != before) {
        if (const Song* song = song_by_id(*after)) {
            preset_stages(*song);
        }
    }
}

void PracticeDialog::preset_stages(const Song& song) {
    // Before the boxes exist (the first fill) there is nothing to preset yet.
    if (m_stages.size() != 5) {
        return;
    }
    const std::array<bool, 5> progress = song.progress();
    for (int stage = 0; stage < 5; ++stage) {
        m_stages.at(stage)->setChecked(progress[stage]);
    }
}

void PracticeDialog::_show_song_progress() {
    if (m_session) {
        return;
    }
    const std::optional<qint64> id = chosen_song_id();
    if (!id) {
        return;
    }
    if (const Song* song = song_by_id(*id)) {
        preset_stages(*song);
    }
}

void PracticeDialog::_start_at_the_last_entry() {
    // Only the newest entry counts; the rest of the diary is not read.
    const std::optional<PracticeSession> newest = m_repository.newest_practice_session();
    if (!newest) {
        return;
    }
    const qint64 id = newest->song_id;
    // If the piece is not among the songs, this changes nothing, and the tempo below keeps its
    // default too.
    _select_song(id);
    // The piece's own tempo, so the window never shows one piece with another's tempo.
    if (const Song* song = song_by_id(id)) {
        m_bpm->setValue(song->current_bpm);
    }
}

void PracticeDialog::_select_song(qint64 song_id) {
    const Song* song = song_by_id(song_id);
    if (song == nullptr) {
        return;
    }
    // The category goes first, since the list holds only pieces of the chosen category. A piece
    // with an empty or unlisted category leaves the field as it is.
    const int category_index = m_category->findData(song->category);
    if (!song->category.isEmpty() && category_index >= 0) {
        m_category->setCurrentIndex(category_index);
    }
    // Needed even though a new category already refills the list: setting the same category again
    // sends no signal.
    _fill_song_choices();
    const int index = m_song->findData(song_id);
    if (index >= 0) {
        m_song->setCurrentIndex(index);
    }
}

void PracticeDialog::save() {
    const std::optional<qint64> song_id = chosen_song_id();
    if (!song_id) {
        // Nothing is chosen when the list is empty. The message tells a diary without any songs
        // from a category or search that leaves none.
        m_error->setText(m_songs.isEmpty() ? practice_dialog::NO_SONGS_ERROR
                                           : practice_dialog::EMPTY_CATEGORY_ERROR);
        return;
    }
    // The edit runs in UTC, so date and time come back as typed and go on without a zone.
    const QDateTime when = m_practiced_at->dateTime();
    // The ticks are read by position, from 0 for melody to 4 for error-free. This must match
    // PROGRESS_LABELS, from which the boxes are made; another order there would store ticks under
    // the wrong stage.
    const SessionFields fields{.song_id = *song_id,
                               .practiced_at = LocalDateTime{when.date(), when.time()}.to_minute(),
                               .duration_minutes = m_duration->value(),
                               .practiced_bpm = m_bpm->value(),
                               .notes = m_notes->toPlainText().trimmed(),
                               .melody = m_stages.at(0)->isChecked(),
                               .bass = m_stages.at(1)->isChecked(),
                               .melody_and_bass = m_stages.at(2)->isChecked(),
                               .memorized = m_stages.at(3)->isChecked(),
                               .error_free = m_stages.at(4)->isChecked()};
    // After a failure nothing was stored; the form keeps its contents for another try.
    if (!store_errors::show_on_failure(m_error, [&] {
            if (m_session) {
                m_repository.update_practice_session(m_session->id, fields);
            } else {
                m_repository.add_practice_session(fields);
            }
        })) {
        return;
    }
    accept();
}

// After a failed deletion the message stands in m_error and the form stays open. A new entry has
// nothing stored yet, so there the call does nothing.
void PracticeDialog::delete_entry() {
    if (!m_session) {
        return;
    }
    if (!prompts::ask(this, practice_dialog::DELETE_ENTRY_TITLE,
                      practice_dialog::delete_entry_question(m_session->full_title()))) {
        return;
    }
    if (store_errors::show_on_failure(
            m_error, [&] { m_repository.delete_practice_session(m_session->id); })) {
        accept();
    }
}

} // namespace taktstube
