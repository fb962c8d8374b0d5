// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/song_search.h"

#include "core/repository.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::song_search {

namespace {

// Settles typed text before the combo box's own handling of Return and focus loss runs: Qt
// would make the first equal entry current by itself, a category heading included.
class SettleTypedText : public QObject {
public:
    explicit SettleTypedText(QComboBox* chooser)
        : QObject(chooser)
        , m_chooser(chooser) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            // The completer's popup takes the focus only for a moment while the user types.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                keep_chosen_entry(m_chooser);
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                keep_chosen_entry(m_chooser);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* m_chooser;
};

} // namespace

QLabel* page_hint(const QString& text) {
    auto* label = new QLabel(text);
    // Hints repeat what the player typed into a search.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(PAGE_HINT_NAME);
    label->setWordWrap(true);
    return label;
}

QLineEdit* make_search_field(std::function<void()> refill) {
    auto* field = new QLineEdit;
    field->setObjectName(SEARCH_FIELD_NAME);
    field->setPlaceholderText(SEARCH_HINT);
    field->setClearButtonEnabled(true);
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [refill = std::move(refill)](const QString&) { refill(); });
    return field;
}

QVBoxLayout* searchable_column(QLineEdit* field, QComboBox* chooser) {
    // The piece chooser takes the width its dialog gives it: sized by its longest title, it
    // would widen the whole form, and with it every field and drop-down list in it.
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooser->setMinimumContentsLength(PIECE_CHOOSER_MINIMUM_LETTERS);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(field);
    column->addWidget(chooser);
    return column;
}

QComboBox* make_searchable(QComboBox* chooser) {
    chooser->setEditable(true);
    chooser->setInsertPolicy(QComboBox::NoInsert);
    // Otherwise Return makes the first equal entry current by itself, a heading included.
    chooser->setDuplicatesEnabled(true);
    QLineEdit* line = chooser->lineEdit();
    line->setPlaceholderText(SEARCH_HINT);
    QCompleter* completer = chooser->completer();
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    line->installEventFilter(new SettleTypedText(chooser));
    QObject::connect(line, &QLineEdit::editingFinished, chooser,
                     [chooser] { keep_chosen_entry(chooser); });
    return chooser;
}

void keep_chosen_entry(QComboBox* chooser) {
    const QString typed = chooser->currentText();
    const int index = chooser->findText(typed, Qt::MatchFixedString);
    bool enabled = index >= 0;
    if (enabled) {
        if (auto* model = qobject_cast<QStandardItemModel*>(chooser->model())) {
            const QStandardItem* item = model->item(index);
            enabled = item != nullptr && item->isEnabled();
        } else {
            enabled = chooser->model()
                          ->flags(chooser->model()->index(index, 0))
                          .testFlag(Qt::ItemIsEnabled);
        }
    }
    if (enabled) {
        chooser->setCurrentIndex(index);
        // The typing line may still hold the typed letter case.
        chooser->setEditText(chooser->itemText(index));
        return;
    }
    chooser->setEditText(chooser->itemText(chooser->currentIndex()));
}

void add_songs_by_drawer(QComboBox* chooser, const QList<Song>& songs) {
    auto* model = qobject_cast<QStandardItemModel*>(chooser->model());
    QStringList drawers = SONG_CATEGORIES;
    drawers.append(NO_CATEGORY);
    for (const QString& drawer : drawers) {
        bool heading_added = false;
        for (const Song& song : songs) {
            if (song.category != drawer) {
                continue;
            }
            if (!heading_added) {
                chooser->addItem(drawer.isEmpty() ? NO_CATEGORY_HEADING : drawer);
                if (model != nullptr) {
                    model->item(chooser->count() - 1)->setEnabled(false);
                }
                heading_added = true;
            }
            const QString text = song.is_part() ? PART_TITLE_PREFIX + song.title : song.title;
            chooser->addItem(text, song.id);
        }
    }
}

} // namespace taktstube::song_search
