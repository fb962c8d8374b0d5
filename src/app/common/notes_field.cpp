// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/notes_field.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace taktstube::notes_field {

namespace {

// Makes Tab leave a text field while Ctrl+Tab still writes a tab, through an event filter that
// sees each key press before the field does. The filter is a child of the field and is deleted
// with it.
class TabWriter : public QObject {
public:
    explicit TabWriter(QPlainTextEdit* field)
        : QObject(field)
        , m_field(field) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The text control takes no key with Ctrl as text.
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier &&
                !m_field->isReadOnly()) {
                m_field->insertPlainText(QStringLiteral("\t"));
                // Ends the event here, so the field does not handle the key as well.
                return true;
            }
        }
        // Other events, and Ctrl+Tab in a read-only field, go on to the field.
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* m_field;
};

} // namespace

void leave_on_tab(QPlainTextEdit* field) {
    field->setTabChangesFocus(true);
    field->installEventFilter(new TabWriter(field));
}

} // namespace taktstube::notes_field
