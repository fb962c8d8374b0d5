// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/suggestion_card.h"

#include "app/attachments/attachment_button.h"
#include "app/common/song_search.h"
#include "core/metronome.h"
#include "core/search.h"
#include "look/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

// Shows practice suggestions, or the pieces matching the search field, as rows with a tempo and
// action buttons. refresh() stores the data it is given and _show_rows() rebuilds the rows from
// it; typing in the search field runs the same rebuild without new data. make_row() builds one
// row, whose buttons only emit signals carrying the song's values. m_shown lists the ids of the
// rows on display and, together with the last tempo taken over, lets piece_in_view() name the
// current piece.
const QString PAGE_HINT = u"pageHint"_s;
const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString TEMPO_TEXT = u"%1 BPM"_s;
const QString SHEET_MUSIC_TOOLTIP = u"Die Griffschrift im Fenster „Noten“ zeigen"_s;
const QString NO_SHEET_MUSIC_TOOLTIP =
    u"Diesem Stück ist noch keine Griffschrift angehängt (PDF oder Bild)"_s;
const QString TEMPO_TOOLTIP_RHYTHM = u"%1 im %2"_s;
const QString DETAIL_SEPARATOR = u" · "_s;

// Takes every item out at once, so a rebuild never shows old rows beside new ones while their
// deletion waits for the event loop.
void _clear_layout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden and detached at once, but destroyed later: a rebuild may be set off by a
            // click on one of the row's own buttons, which must outlive its signal.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            _clear_layout(nested);
        }
        // For a nested layout the item is the layout itself, so this frees it. A widget's item
        // does not own the widget, which is why that needs its own deletion above.
        delete item;
    }
}

QString detail_text(const PracticeSuggestion& suggestion) {
    // The label shows rich text, so both this phrase and the reason below are escaped; otherwise a
    // "<" in them would be read as markup.
    QString text = suggestion.waited_phrase().toHtmlEscaped();
    if (suggestion.stale) {
        // The colour of the appearance in use now; the next rebuild takes a new one.
        text =
            u"<span style=\"color:%1\">%2</span>"_s.arg(theme::current().ERROR_TEXT.name(), text);
    }
    if (!suggestion.tempo.reason.isEmpty())
        text += DETAIL_SEPARATOR + suggestion.tempo.reason.toHtmlEscaped();
    return text;
}

QString tempo_tooltip(int bpm, const QString& category) {
    const QString tempo = TEMPO_TEXT.arg(bpm);
    const std::optional<QString> rhythm = metronome::rhythm_for_category(category);
    // A category without a known rhythm leaves just the tempo, such as "90 BPM".
    return rhythm ? TEMPO_TOOLTIP_RHYTHM.arg(tempo, *rhythm) : tempo;
}

} // namespace

SuggestionCard::SuggestionCard(QWidget* parent)
    : Card(parent) {
    m_title = new QLabel(SUGGESTION_TITLE);
    m_title->setObjectName(u"cardTitle"_s);
    m_explanation = new QLabel(SUGGESTION_EXPLANATION);
    m_explanation->setObjectName(PAGE_HINT);
    m_explanation->setWordWrap(true);

    // The callback uses m_rows, m_title and m_explanation, so all of them must be set up before
    // the user can type.
    m_search = song_search::make_search_field([this] { _show_rows(); }, u"Stück zum Üben suchen"_s);
    m_search->setFixedWidth(song_search::SONG_SEARCH_WIDTH);
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(m_search);
    search_row->addStretch();

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 22);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_explanation);
    layout->addLayout(search_row);
    layout->addLayout(m_rows);
    layout->addStretch();
}

// Keeps copies of everything, because a later search rebuilds the rows without the owner handing
// the data over again. The text in the search field stays in force, so a refresh during a search
// shows updated hits and not the suggestions.
void SuggestionCard::refresh(const QList<Song>& songs,
                             const practice_plan::SessionsBySong& sessions_by_song,
                             const RefreshOptions& options) {
    m_songs = songs;
    m_titles = titles_with_pieces(songs);
    m_sessions_by_song = sessions_by_song;
    m_options = options;
    _show_rows();
}

std::optional<qint64> SuggestionCard::piece_in_view() const {
    // The remembered piece is not forgotten when its row disappears. If a search hides it and a
    // later rebuild shows it again, it counts as the current piece once more.
    if (m_tempo_taken_from && m_shown.contains(*m_tempo_taken_from))
        return m_tempo_taken_from;
    if (m_shown.size() == 1)
        return m_shown.first();
    return std::nullopt;
}

void SuggestionCard::_show_rows() {
    // Rows and ids are cleared together, so m_shown never names a piece from an earlier rebuild,
    // even when the function returns early with no rows.
    _clear_rows();
    m_shown.clear();
    const QString query = m_search->text();
    // Blanks alone do not count as a search and leave the suggestions in place.
    const bool searching = !query.trimmed().isEmpty();
    QList<PracticeSuggestion> suggestions;
    if (searching) {
        const song_search::Found found = song_search::find_songs(m_songs, query);
        suggestions = _described(found.songs);
        m_title->setText(SEARCH_TITLE);
        m_explanation->setText(song_search::search_summary(query, found.hits));
    } else {
        suggestions =
            practice_plan::suggest_practice(m_songs, m_sessions_by_song,
                                            {.today = m_options.today,
                                             .step = m_options.step,
                                             .stale_after_days = m_options.stale_after_days});
        m_title->setText(SUGGESTION_TITLE);
        m_explanation->setText(SUGGESTION_EXPLANATION);
    }
    if (suggestions.isEmpty()) {
        // A search without hits says so in its summary already.
        if (!searching) {
            auto* empty = new QLabel(EMPTY_TEXT);
            empty->setObjectName(PAGE_HINT);
            empty->setTextFormat(Qt::PlainText);
            empty->setWordWrap(true);
            m_rows->addWidget(empty);
        }
        return;
    }
    // Rows come after the search field, not at the end of the window where new widgets go.
    QWidget* previous = m_search;
    // Each control that takes the Tab key is chained behind the one before it, starting from the
    // search field, so the focus walks through the rows from top to bottom.
    for (const PracticeSuggestion& suggestion : suggestions) {
        m_shown.append(suggestion.song.id);
        QWidget* row = make_row(suggestion);
        // Must come before the tab order is set, since setTabOrder() needs both widgets in the
        // same window.
        m_rows->addWidget(row);
        for (QWidget* control : row->findChildren<QWidget*>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                setTabOrder(previous, control);
                previous = control;
            }
        }
    }
}

QList<PracticeSuggestion> SuggestionCard::_described(const QList<Song>& songs) const {
    QList<PracticeSuggestion> result;
    for (const Song& song : songs) {
        // A piece without diary entries gets an empty list from value(), so it is still described
        // and shown among the hits.
        result.append(
            practice_plan::describe_practice(song, m_sessions_by_song.value(song.id),
                                             {.step = m_options.step,
                                              .today = m_options.today,
                                              .stale_after_days = m_options.stale_after_days}));
    }
    return result;
}

void SuggestionCard::_clear_rows() {
    _clear_layout(m_rows);
}

// Reads the layout instead of keeping a list of its own, so the result matches what the last
// rebuild put there.
QList<QWidget*> SuggestionCard::row_widgets() const {
    QList<QWidget*> result;
    for (int index = 0; index < m_rows->count(); ++index) {
        if (QWidget* widget = m_rows->itemAt(index)->widget())
            result.append(widget);
    }
    return result;
}

// Builds the row without a parent; adding it to m_rows makes it a child of the card. The lambdas
// capture plain values and not the suggestion, which is gone once the rebuild ends, while the
// buttons live on.
QWidget* SuggestionCard::make_row(const PracticeSuggestion& suggestion) {
    // Each button keeps the values of its own row, taken now.
    const qint64 song_id = suggestion.song.id;
    const int bpm = suggestion.tempo.bpm;
    const QString category = suggestion.song.category;

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    // A long title gives way to the buttons: it ends in "…" and shows whole as tooltip.
    // A part stands here without its piece above it, so it is named with it.
    Song named = suggestion.song;
    // Changes only this copy. It falls back to the song's own title if the id has no entry, and
    // the same name then serves the elided title, the screen reader text and the attachment
    // button.
    named.title = m_titles.value(song_id, named.title);
    auto* title = new ElidedLabel(named.title);
    title->setObjectName(u"suggestionTitle"_s);
    auto* tempo = new QLabel(TEMPO_TEXT.arg(bpm));
    tempo->setObjectName(u"suggestionTempo"_s);
    auto* title_line = new QHBoxLayout;
    title_line->setSpacing(12);
    title_line->addWidget(title);
    title_line->addWidget(tempo);
    title_line->addStretch();

    auto* detail = new QLabel(detail_text(suggestion));
    detail->setObjectName(PAGE_HINT);
    detail->setTextFormat(Qt::RichText);
    detail->setWordWrap(true);

    auto* text_column = new QVBoxLayout;
    text_column->setSpacing(1);
    text_column->addLayout(title_line);
    text_column->addWidget(detail);
    // The stretch of 1 gives the text column all spare width, while the buttons keep their own
    // size.
    layout->addLayout(text_column, 1);

    auto* tempo_button = new QPushButton(TEMPO_BUTTON_TEXT);
    tempo_button->setObjectName(SECONDARY_BUTTON);
    tempo_button->setToolTip(tempo_tooltip(bpm, category));
    connect(tempo_button, &QPushButton::clicked, this,
            [this, song_id, bpm, category, target = suggestion.song.target_bpm] {
                // Noted before the signal goes out, so a receiver that asks piece_in_view()
                // already gets this song.
                m_tempo_taken_from = song_id;
                Q_EMIT tempo_requested(bpm, category, target);
            });
    layout->addWidget(tempo_button);

    auto* practice_button = new QPushButton(PRACTICE_BUTTON_TEXT);
    connect(practice_button, &QPushButton::clicked, this,
            [this, song_id, bpm] { Q_EMIT practice_requested(song_id, bpm); });
    layout->addWidget(practice_button);

    auto* edit_button = new QPushButton(EDIT_BUTTON_TEXT);
    edit_button->setObjectName(SECONDARY_BUTTON);
    connect(edit_button, &QPushButton::clicked, this,
            [this, song_id] { Q_EMIT edit_requested(song_id); });
    layout->addWidget(edit_button);

    auto* sheets_button = new QPushButton(SHEET_MUSIC_BUTTON_TEXT);
    sheets_button->setObjectName(SECONDARY_BUTTON);
    const bool has_sheets = m_options.with_sheet_music.contains(song_id);
    // A disabled button still shows its tooltip, which then tells why there is nothing to open.
    sheets_button->setEnabled(has_sheets);
    sheets_button->setToolTip(has_sheets ? SHEET_MUSIC_TOOLTIP : NO_SHEET_MUSIC_TOOLTIP);
    connect(sheets_button, &QPushButton::clicked, this,
            [this, song_id] { Q_EMIT sheet_music_requested(song_id); });
    layout->addWidget(sheets_button);
    // Every row has the same buttons; a screen reader tells them apart by the piece.
    for (QPushButton* button : {tempo_button, practice_button, edit_button, sheets_button})
        button->setAccessibleDescription(named.title);

    layout->addWidget(attachments::attachment_button(
        named, [this, song_id] { Q_EMIT attachments_requested(song_id); }));
    return row;
}

} // namespace taktstube
