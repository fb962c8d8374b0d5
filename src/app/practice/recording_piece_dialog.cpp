// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/practice/recording_piece_dialog.h"

#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"
#include "app/common/song_search.h"
#include "core/search.h"
#include "look/window_geometry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taktstube {

// Lets the user pick one piece from a searchable chooser and closes as accepted only when a real
// piece is selected. Typing in the search field calls fill(), which rebuilds the chooser from
// m_songs, while chosen_song_id() reads the selection back and decides whether saving is possible.
// The order in the constructor matters: fill() reads both m_piece and m_search, so both must exist
// before its first call.
RecordingPieceDialog::RecordingPieceDialog(const QList<Song>& songs, QWidget* parent)
    : QDialog(parent)
    , m_songs(songs) {
    setWindowTitle(TITLE);
    // Room for a piece's whole title in the chooser.
    setMinimumWidth(MINIMUM_WIDTH);
    auto* question = new QLabel(QUESTION);
    question->setWordWrap(true);

    m_piece = new QComboBox;
    m_piece->setAccessibleName(QString(PIECE_LABEL).remove(u':'));
    m_search = song_search::make_search_field([this] { fill(); });
    song_search::choose_on_enter(m_search, m_piece);
    fill();

    auto* form = new QFormLayout;
    QVBoxLayout* column = song_search::searchable_column(m_search, m_piece);
    form->addRow(PIECE_LABEL, column);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(column)))
        label->setBuddy(m_piece);

    const dialog_buttons::Row buttons =
        dialog_buttons::make_row(this, mnemonics::with_mnemonic(SAVE_LABEL, u's'), false);
    m_save = buttons.save;
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (chosen_song_id())
            accept();
    });
    connect(m_piece, &QComboBox::currentIndexChanged, this,
            [this] { m_save->setEnabled(chosen_song_id().has_value()); });
    // The first fill() ran before the connection above was made, so the button's initial state has
    // to be set by hand.
    m_save->setEnabled(chosen_song_id().has_value());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(14);
    layout->addWidget(question);
    layout->addLayout(form);
    layout->addLayout(buttons.layout);
    fit_on_screen(this, parent);
}

std::optional<qint64> RecordingPieceDialog::chosen_song_id() const {
    const QVariant data = m_piece->currentData();
    // A drawer's heading carries no item data, so it counts as no choice, just like an empty
    // chooser with index -1.
    if (m_piece->currentIndex() < 0 || !data.isValid())
        return std::nullopt;
    return data.toLongLong();
}

void RecordingPieceDialog::fill() {
    // Read before clear() drops the selection, so that a piece which still matches stays chosen
    // while the user types.
    const std::optional<qint64> before = chosen_song_id();
    const QString query = m_search->text();
    const QList<Song> shown =
        query.trimmed().isEmpty() ? m_songs : song_search::find_songs(m_songs, query).songs;
    m_piece->clear();
    song_search::add_songs_by_drawer(m_piece, shown);
    const int kept = before ? m_piece->findData(*before) : -1;
    // The first piece rather than a drawer's heading.
    int first = -1;
    for (int index = 0; index < m_piece->count() && first < 0; ++index) {
        if (m_piece->itemData(index).isValid())
            first = index;
    }
    // Without any hit both values are -1, which leaves nothing selected and the save button
    // disabled.
    m_piece->setCurrentIndex(kept >= 0 ? kept : first);
}

} // namespace taktstube
