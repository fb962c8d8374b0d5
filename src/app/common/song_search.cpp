// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/song_search.h"

#include "core/repository.h"
#include "core/search.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::song_search {

namespace {

// Return in a chooser's search field chooses instead of reaching the dialog's default button,
// which would save with whatever the chooser showed before.
class ChooseOnEnter : public QObject {
public:
    ChooseOnEnter(QLineEdit* field, QComboBox* chooser)
        : QObject(field)
        , m_field(field)
        , m_chooser(chooser) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                choose_first_hit();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Entries without data (headings, "no piece") are never a hit.
    void choose_first_hit() {
        const QString query = m_field->text();
        if (query.trimmed().isEmpty())
            return;
        for (int index = 0; index < m_chooser->count(); ++index) {
            if (m_chooser->itemData(index).isValid() &&
                matches_search(m_chooser->itemText(index), query)) {
                m_chooser->setCurrentIndex(index);
                return;
            }
        }
    }

    QLineEdit* m_field;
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

QLineEdit* make_search_field(std::function<void()> refill, const QString& name) {
    auto* field = new QLineEdit;
    field->setObjectName(SEARCH_FIELD_NAME);
    field->setAccessibleName(name);
    field->setPlaceholderText(SEARCH_HINT);
    field->setClearButtonEnabled(true);
    // The ✕ is drawn from its action, whose words its button takes as its name.
    if (auto* clear = field->findChild<QAction*>()) {
        clear->setText(CLEAR_SEARCH_NAME);
        clear->setToolTip(CLEAR_SEARCH_NAME);
    }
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

void choose_on_enter(QLineEdit* field, QComboBox* chooser) {
    field->installEventFilter(new ChooseOnEnter(field, chooser));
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
