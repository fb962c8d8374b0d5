// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_button.h"

#include "app/common/table_pages.h"
#include "core/export.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QIcon>
#include <QPushButton>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace taktstube::attachments {

namespace {

// attachment_button() gives a button one of these two object names depending on whether the piece
// has attachments, so a style sheet can tell the two states apart.
const QString ATTACHMENT_ROW_BUTTON = u"attachmentRowButton"_s;
const QString EMPTY_ATTACHMENT_ROW_BUTTON = u"emptyAttachmentRowButton"_s;
const QString CLIP_ICON = u"clip"_s;

const QString BUTTON_TOOLTIP = u"%1 zu „%2“"_s;
const QString EMPTY_BUTTON_TOOLTIP = u"„%1“ hat noch keine Anhänge"_s;
const QString ATTACHMENTS_NAME = u"Anhänge von %1: %2"_s;

} // namespace

QString counted_attachments(qint64 count) {
    return csv::_counted(count, u"Anhang"_s, u"Anhänge"_s);
}

QString attachments_name(const QString& title, qint64 count) {
    // Both values go in through one arg() call, which fills the markers in a single pass: a title
    // that itself contains "%2" stays as typed. Two chained calls would put the number into the
    // title.
    return ATTACHMENTS_NAME.arg(title, QString::number(count));
}

QPushButton* attachment_button(const Song& song, std::function<void()> action) {
    const int count = song.attachment_count;
    const bool any = count > 0;
    auto* button = new QPushButton(any ? QString::number(count) : QString());
    button->setObjectName(any ? ATTACHMENT_ROW_BUTTON : EMPTY_ATTACHMENT_ROW_BUTTON);
    // A drawn icon in the palette's colour stays sharp at row height, unlike an emoji.
    const QColor colour = any ? theme::current().BRASS_LIGHT : theme::current().TEXT_DISABLED;
    button->setIcon(theme::icon(CLIP_ICON, colour));
    button->setIconSize(QSize(ATTACHMENT_ICON_SIZE, ATTACHMENT_ICON_SIZE));
    button->setToolTip(plain_tooltip(any ? BUTTON_TOOLTIP.arg(counted_attachments(count), song.title)
                                         : EMPTY_BUTTON_TOOLTIP.arg(song.title)));
    // Shown, the button is a clip and a number.
    button->setAccessibleName(attachments_name(song.title, count));
    // The button is sender and context at once, so the connection and the moved-in `action` live
    // as long as it does. `action` must hold a callable: calling an empty std::function throws.
    QObject::connect(button, &QPushButton::clicked, button,
                     [action = std::move(action)] { action(); });
    // It has no parent yet; whoever places it in a layout or under a widget takes it over.
    return button;
}

QWidget* attachment_cell(const Song& song, const std::function<void(qint64)>& action) {
    // The id is copied out because `song` is only a reference and may be gone by the time of the
    // click; the lambda holds its own copy of `action` for the same reason.
    const qint64 id = song.id;
    QPushButton* button = attachment_button(song, [action, id] { action(id); });
    button->setFocusPolicy(Qt::NoFocus);
    return table_pages::_centred_cell(button);
}

} // namespace taktstube::attachments
