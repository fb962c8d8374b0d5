// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/library/song_dialog.h"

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
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace song_dialog {

namespace {

const QString TITLE_LABEL = u"Stück / Teil"_s;
const QString PARENT_LABEL = u"Gehört zu"_s;
const QString PARENT_LABEL_HINT = u"(nur bei Teil)"_s;
const QString CATEGORY_LABEL = u"Kategorie"_s;
const QString STATUS_LABEL = u"Stand"_s;
const QString CURRENT_BPM_LABEL = u"Derzeitiges Tempo"_s;
const QString TARGET_BPM_LABEL = u"Zieltempo"_s;
const QString NOTES_LABEL = u"Notizen"_s;
const QString NOTES_PLACEHOLDER = u"Schwierige Stellen, Fingersatz, Merkhilfen …"_s;
const QString PLAN_GROUP = u"Erfolgsplan"_s;
const QString SAVE_LABEL = u"Speichern"_s;
const QString PARENT_SEARCH_NAME = u"Stück suchen, zu dem der Teil gehört"_s;

constexpr int DIALOG_WIDTH = 760;
constexpr int FORM_SIDE_MARGIN = 10;
constexpr int MIN_BPM = 30;
constexpr int MAX_BPM = 240;

} // namespace

QString delete_song_question(const QString& title, qsizetype part_count) {
    QString text =
        u"Möchtest Du „%1“ wirklich löschen?\n\n"
        u"Auch alle zugehörigen Tagebucheinträge und Anhänge werden gelöscht."_s.arg(title);
    if (part_count > 0) {
        text += u"\n\nDazu gehören %1 Teile, die mitgelöscht werden."_s.arg(part_count);
    }
    return text;
}

} // namespace song_dialog

using namespace song_dialog;

NewSongDialog::NewSongDialog(SongRepository& repository, QWidget* parent,
                             const SongDialogOptions& options)
    : QDialog(parent)
    , m_repository(repository)
    , m_song(options.song) {
    setWindowTitle(m_song ? EDIT_SONG_TITLE : NEW_SONG_TITLE);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(700);

    // First, so that every handler below can show a failure in it.
    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(u"errorLabel"_s);
    m_error->setWordWrap(true);

    m_title = new QLineEdit;
    m_parent_search =
        song_search::make_search_field([this] { _fill_parent_choices(); }, PARENT_SEARCH_NAME);
    m_parent = new QComboBox;
    // Drop-down lists are named by their labels; a screen reader would read the choice alone.
    m_parent->setAccessibleName(PARENT_LABEL);
    song_search::choose_on_enter(m_parent_search, m_parent);
    // A part must show its piece; without the list the dialog would save it as a piece, so a
    // failing read leaves the constructor and the dialog is not opened.
    _show_parent_choices(m_repository.list_songs());
    connect(m_parent, &QComboBox::currentIndexChanged, this,
            &NewSongDialog::_update_category_state);

    m_category = new QComboBox;
    m_category->setAccessibleName(CATEGORY_LABEL);
    for (const QString& category : SONG_CATEGORIES) {
        m_category->addItem(category, category);
    }
    const int default_index = m_category->findData(options.default_category);
    if (default_index >= 0) {
        m_category->setCurrentIndex(default_index);
    }
    m_category_hint = song_search::page_hint(QString());

    m_status = new QComboBox;
    m_status->setAccessibleName(STATUS_LABEL);
    m_status->addItems(STATUS_CHOICES);
    m_current_bpm = new QSpinBox;
    m_current_bpm->setRange(MIN_BPM, MAX_BPM);
    m_current_bpm->setValue(DEFAULT_CURRENT_BPM);
    m_target_bpm = new QSpinBox;
    m_target_bpm->setRange(MIN_BPM, MAX_BPM);
    m_target_bpm->setValue(DEFAULT_TARGET_BPM);
    m_notes = new QPlainTextEdit;
    m_notes->setMaximumHeight(96);
    m_notes->setPlaceholderText(NOTES_PLACEHOLDER);
    notes_field::leave_on_tab(m_notes);
    for (const QString& label : PROGRESS_LABELS) {
        m_stages.append(new QCheckBox(label));
    }
    if (m_song) {
        m_title->setText(m_song->title);
        // A status from elsewhere (an older or shared collection) stays as it is, as a choice
        // of its own.
        if (m_status->findText(m_song->status) < 0) {
            m_status->addItem(m_song->status);
        }
        m_status->setCurrentIndex(m_status->findText(m_song->status));
        m_current_bpm->setValue(m_song->current_bpm);
        m_target_bpm->setValue(m_song->target_bpm);
        m_notes->setPlainText(m_song->notes);
        const std::array<bool, 5> progress = m_song->progress();
        for (int i = 0; i < 5; ++i) {
            m_stages[i]->setChecked(progress[i]);
        }
        if (m_song->parent_id) {
            const int parent_index = m_parent->findData(*m_song->parent_id);
            if (parent_index >= 0) {
                m_parent->setCurrentIndex(parent_index);
            }
        }
        const int category_index = m_category->findData(m_song->category);
        if (!m_song->category.isEmpty() && category_index >= 0) {
            m_category->setCurrentIndex(category_index);
        }
    }
    _update_category_state();
    for (QSpinBox* tempo : {m_current_bpm, m_target_bpm}) {
        connect(tempo, &QSpinBox::valueChanged, this, [this] { m_tempo_set_by_hand = true; });
    }

    // The form.
    auto* form_widget = new QWidget;
    auto* form = new QFormLayout(form_widget);
    form->setContentsMargins(FORM_SIDE_MARGIN, 2, FORM_SIDE_MARGIN, 2);
    form->addRow(TITLE_LABEL, m_title);

    auto* parent_label = new QWidget;
    auto* parent_label_layout = new QVBoxLayout(parent_label);
    parent_label_layout->setContentsMargins(0, 0, 0, 0);
    parent_label_layout->setSpacing(0);
    auto* parent_name = new QLabel(PARENT_LABEL);
    parent_name->setBuddy(m_parent);
    parent_label_layout->addWidget(parent_name);
    parent_label_layout->addWidget(song_search::page_hint(PARENT_LABEL_HINT));
    parent_label_layout->addStretch();
    form->addRow(parent_label, song_search::searchable_column(m_parent_search, m_parent));

    auto* category_column = new QVBoxLayout;
    category_column->setSpacing(4);
    category_column->addWidget(m_category);
    category_column->addWidget(m_category_hint);
    form->addRow(CATEGORY_LABEL, category_column);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(category_column))) {
        label->setBuddy(m_category);
    }
    form->addRow(STATUS_LABEL, m_status);
    form->addRow(CURRENT_BPM_LABEL, m_current_bpm);
    form->addRow(TARGET_BPM_LABEL, m_target_bpm);
    form->addRow(NOTES_LABEL, m_notes);

    auto* plan = new QGroupBox(PLAN_GROUP);
    auto* plan_grid = new QGridLayout(plan);
    for (int i = 0; i < m_stages.size(); ++i) {
        plan_grid->addWidget(m_stages[i], i / 3, i % 3);
    }
    form->addRow(plan);
    form->addRow(m_error);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Tab goes from field to field, and the area follows the focus; a stop of its own would
    // be one more, and nameless.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(form_widget);

    // The buttons.
    const dialog_buttons::Row button_row = dialog_buttons::make_row(
        this, mnemonics::with_mnemonic(SAVE_LABEL, u'S'), m_song.has_value());
    // The buttons line up with the form's edges inside the scroll area.
    button_row.layout->setContentsMargins(FORM_SIDE_MARGIN, 0, FORM_SIDE_MARGIN, 0);
    m_save_button = button_row.save;
    m_delete_button = button_row.remove;
    connect(m_save_button, &QPushButton::clicked, this, &NewSongDialog::save);
    if (m_delete_button != nullptr) {
        connect(m_delete_button, &QPushButton::clicked, this, &NewSongDialog::delete_song);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(scroll);
    layout->addLayout(button_row.layout);

    // The form's height at the width it will have. Laid out once first, in the style it will be
    // shown in; its nested columns report too little before, and wrapped hints take fewer lines
    // at that width than Qt would guess.
    form_widget->adjustSize();
    const int form_width =
        DIALOG_WIDTH - layout->contentsMargins().left() - layout->contentsMargins().right();
    const int form_height = form_widget->hasHeightForWidth()
                                ? form_widget->heightForWidth(form_width)
                                : form_widget->sizeHint().height();
    const int height = form_height + button_row.layout->sizeHint().height() + layout->spacing() +
                       layout->contentsMargins().top() + layout->contentsMargins().bottom();
    resize(DIALOG_WIDTH, height);
    fit_on_screen(this, parent);
}

std::optional<qint64> NewSongDialog::chosen_parent() const {
    const QVariant data = m_parent->currentData();
    if (!data.isValid()) {
        return std::nullopt;
    }
    return data.toLongLong();
}

void NewSongDialog::_fill_parent_choices() {
    QList<Song> songs;
    // After a failed read the choices stay as they were.
    if (store_errors::show_on_failure(m_error, [&] { songs = m_repository.list_songs(); })) {
        _show_parent_choices(songs);
    }
}

void NewSongDialog::_show_parent_choices(const QList<Song>& songs) {
    const std::optional<qint64> remembered = chosen_parent();
    QList<Song> candidates;
    {
        const QSignalBlocker blocker(m_parent);
        m_parent->clear();
        m_parent->addItem(NO_PARENT_LABEL);
        for (const Song& song : songs) {
            if ((m_song && song.id == m_song->id) || song.is_part()) {
                continue;
            }
            candidates.append(song);
        }
        song_search::add_songs_by_drawer(
            m_parent,
            song_search::filter_by_title(candidates, m_parent_search->text(), remembered));
        const int index = remembered ? m_parent->findData(*remembered) : 0;
        m_parent->setCurrentIndex(index >= 0 ? index : 0);
    }
    // A search that leaves one piece chooses it, and tells the form as a choice by hand would.
    if (!m_parent_search->text().trimmed().isEmpty()) {
        const QList<Song> hits = song_search::filter_by_title(candidates, m_parent_search->text());
        if (hits.size() == 1) {
            m_parent->setCurrentIndex(m_parent->findData(hits.first().id));
        }
    }
}

void NewSongDialog::_update_category_state() {
    const std::optional<qint64> parent_id = chosen_parent();
    if (!parent_id) {
        m_category->setEnabled(true);
        m_category_hint->setText(PIECE_CATEGORY_HINT);
        return;
    }
    std::optional<Song> parent;
    // Unread, the category stays as it is; the store gives a part its piece's category anyway.
    if (!store_errors::show_on_failure(m_error, [&] { parent = m_repository.song(*parent_id); })) {
        return;
    }
    m_category->setEnabled(false);
    // A new part starts where its piece stands, unless the player set its tempos already.
    if (parent && !m_song && !m_tempo_set_by_hand) {
        const QSignalBlocker current_blocker(m_current_bpm);
        const QSignalBlocker target_blocker(m_target_bpm);
        m_current_bpm->setValue(parent->current_bpm);
        m_target_bpm->setValue(parent->target_bpm);
    }
    const QString category = parent ? parent->category : NO_CATEGORY;
    const int index = m_category->findData(category);
    if (!category.isEmpty() && index >= 0) {
        m_category->setCurrentIndex(index);
    }
    m_category_hint->setText(PART_CATEGORY_HINT);
}

void NewSongDialog::save() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        m_error->setText(MISSING_TITLE_ERROR);
        return;
    }
    const QVariant category = m_category->currentData();
    const SongFields fields{
        .title = title,
        .status = m_status->currentText(),
        .current_bpm = m_current_bpm->value(),
        .target_bpm = m_target_bpm->value(),
        .notes = m_notes->toPlainText().trimmed(),
        .melody = m_stages[0]->isChecked(),
        .bass = m_stages[1]->isChecked(),
        .melody_and_bass = m_stages[2]->isChecked(),
        .memorized = m_stages[3]->isChecked(),
        .error_free = m_stages[4]->isChecked(),
        .parent_id = chosen_parent(),
        .category = category.isValid() ? category.toString() : NO_CATEGORY,
    };
    // For instance a parent deleted meanwhile, or a store locked by another program; nothing
    // was written then, and the form keeps its contents for another try.
    if (!store_errors::show_on_failure(m_error, [&] {
            if (m_song) {
                m_repository.update_song(m_song->id, fields);
            } else {
                m_repository.add_song(fields);
            }
        })) {
        return;
    }
    accept();
}

void NewSongDialog::delete_song() {
    if (!m_song) {
        return;
    }
    qsizetype part_count = 0;
    if (!store_errors::show_on_failure(
            m_error, [&] { part_count = m_repository.list_parts(m_song->id).size(); })) {
        return;
    }
    if (!prompts::ask(this, DELETE_SONG_TITLE, delete_song_question(m_song->title, part_count))) {
        return;
    }
    if (store_errors::show_on_failure(m_error, [&] { m_repository.delete_song(m_song->id); })) {
        accept();
    }
}

} // namespace taktstube
