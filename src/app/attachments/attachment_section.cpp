// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/attachment_section.h"

#include "app/attachments/media_player_dialog.h"
#include "app/attachments/open_players.h"
#include "app/attachments/sheet_music_window.h"
#include "app/attachments/text_prompt.h"
#include "app/common/dialog_buttons.h"
#include "app/common/mnemonics.h"
#include "app/common/prompts.h"
#include "app/common/store_errors.h"
#include "core/error_reasons.h"
#include "core/export.h"
#include "core/file_error.h"
#include "core/media.h"
#include "core/repository.h"
#include "look/theme.h"
#include "look/widgets.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

const QString SECONDARY_BUTTON = u"secondaryButton"_s;
const QString DANGER_BUTTON = u"dangerButton"_s;
const QString PAGE_HINT = u"pageHint"_s;

const QString LIST_NAME = u"Anhänge"_s;
const QString ATTACH_TEXT = u"Anhängen"_s;
const QString ATTACH_TOOLTIP =
    u"Datei in die Datenbank legen – sie ist dann in jeder Sicherung dabei"_s;
const QString LINK_TEXT = u"Verknüpfen"_s;
const QString LINK_TOOLTIP = u"Große Datei am Platz lassen und nur darauf verweisen"_s;
const QString OPEN_TEXT = u"Öffnen"_s;
const QString OPEN_OUTSIDE_TEXT = u"Mit Standardprogramm öffnen"_s;
const QString OPEN_OUTSIDE_TOOLTIP =
    u"Die PDF-Datei im Programm öffnen, das auf diesem Rechner für PDF-Dateien eingestellt ist"_s;
const QString CAPTION_TEXT = u"Beschriften"_s;
const QString REMOVE_TEXT = u"Entfernen"_s;
const QString SAVE_AS_TEXT = u"Speichern unter …"_s;
const QString SAVE_AS_TOOLTIP = u"Eine Kopie des Anhangs aus der Datenbank als Datei ablegen"_s;
const QString SAVE_AS_TITLE = u"„%1“ speichern unter"_s;
const QString SAVE_AS_FILTER = u"Alle Dateien (*)"_s;
const QString SAVED_AS = u"„%1“ liegt jetzt unter:\n%2"_s;
const QString SAVE_INTO_DATABASE =
    u"„%1“ ist die Datenbank der Taktstube – dorthin lässt sich kein Anhang speichern."_s;

// The label comes first, the joined details in brackets: a linked file that is gone reads "label
// (size, verknüpft, Datei fehlt)".
const QString ROW_TEXT = u"%1   (%2)"_s;
const QString LINKED_DETAIL = u"verknüpft"_s;
const QString MISSING_DETAIL = u"Datei fehlt"_s;
const QString LINKED_TOOLTIP = u"%1 – %2, verknüpft"_s;
const QString EMBEDDED_TOOLTIP = u"%1 – %2, in der Datenbank"_s;

const QString MISSING_HINT =
    u"Eine verknüpfte Datei ist nicht mehr an ihrem Platz. Öffne sie, um ihr den neuen Ort zu "
    u"zeigen, oder entferne den Eintrag."_s;
const QString LIST_HINT =
    u"Doppelklick öffnet den Anhang: Griffschrift und Bilder im Fenster „Noten“, Musik und Videos "
    u"im Abspieler. Verknüpfte Dateien bleiben, wo sie sind – sie gehören nicht zur Sicherung."_s;
const QString EMPTY_HINT =
    u"Noch nichts angehängt. Griffschrift und kurze Aufnahmen legst Du mit „Anhängen“ in die "
    u"Datenbank; große Anleitungsvideos verknüpfst Du besser."_s;

const QString ATTACH_CHOOSER_TITLE = u"Griffschrift, Bild, Musik oder Video wählen"_s;
const QString LINK_CHOOSER_TITLE = u"Datei verknüpfen"_s;
const QString ATTACHMENT_TITLE = u"Anhang"_s;
const QString UNREADABLE = u"Die Datei ließ sich nicht lesen:\n%1"_s;
const QString WRONG_KIND =
    u"„%1“ ist als %2 eingetragen, verweist aber auf „%3“. Die Datei wird nicht geöffnet."_s;
const QString NOT_A_PDF =
    u"„%1“ ist keine PDF-Datei, auch wenn ihr Name so endet. Sie wird nicht geöffnet."_s;
const QString EMPTY_FILE = u"Die Datei ist leer."_s;
const QString LARGE_FILE_TITLE = u"Große Datei"_s;
// The markers are, in order, the file name, its size, the plural of its kind and the size limit of
// that kind; attach_file() fills them in one call.
const QString LARGE_FILE_TEXT =
    u"„%1“ ist %2 groß.\n\nIn die Datenbank wandern %3 bis %4 – alles darüber macht auch jede "
    u"Sicherung entsprechend groß.\n\nSoll die Datei stattdessen verknüpft werden? Sie bleibt "
    u"dann an ihrem Platz und wird von dort abgespielt."_s;
// Indexed by media::MediaKind, so the order of the words must follow the order of that enum.
const media::PerKind<QString> KIND_PLURALS{{
    u"Bilder"_s,
    u"Tonaufnahmen"_s,
    u"Videos"_s,
    u"Dateien"_s,
}};
const QString LINK_TITLE = u"Verknüpfen"_s;
const QString FILE_MISSING = u"Die Datei gibt es nicht:\n%1"_s;
const QString CANNOT_SHOW = u"„%1“ lässt sich weder anzeigen noch abspielen."_s;
const QString NO_PDF_VIEWER =
    u"„%1“ ließ sich nicht öffnen. Für PDF-Dateien ist auf diesem Rechner offenbar kein "
    u"Programm hinterlegt."_s;
const QString RELINK_TITLE = u"Datei nicht gefunden"_s;
const QString RELINK_TEXT =
    u"„%1“ liegt nicht mehr unter:\n%2\n\nMöchtest Du die Datei an ihrem neuen Ort auswählen?"_s;
const QString RELINK_CHOOSER_TITLE = u"„%1“ wiederfinden"_s;
const QString CAPTION_TITLE = u"Beschriftung"_s;
const QString CAPTION_LABEL = u"Beschriftung für „%1“:"_s;
const QString REMOVE_TITLE = u"Anhang entfernen?"_s;
const QString REMOVE_QUESTION = u"Soll „%1“ entfernt werden?"_s;
const QString REMOVE_LINKED_NOTE =
    u"\n\nDie Datei selbst bleibt erhalten – entfernt wird nur der Verweis darauf."_s;

constexpr int LIST_ICON_SIZE = 18;
// Qt::UserRole itself holds the row's position in the entries; these two hold yes/no flags. With
// them the buttons can follow the selection without reading the store.
constexpr int EMBEDDED_ROLE = Qt::UserRole + 1;
constexpr int PDF_ROLE = Qt::UserRole + 2;
constexpr int LIST_MINIMUM_HEIGHT = 120;
constexpr int LIST_MAXIMUM_HEIGHT = 170;

QPushButton* secondary_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(SECONDARY_BUTTON);
    // Inside a QDialog push buttons are auto-default, and Enter could then press one of them.
    // Switching this off keeps Enter for the list.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The label falls back to the file name when there is no caption, so rows and questions can use it
// without checking. `available` is a snapshot of the moment of reading; a linked file can vanish
// afterwards.
AttachmentEntry AttachmentEntry::from_attachment(const Attachment& attachment) {
    return AttachmentEntry{
        .label = attachment.caption.isEmpty() ? attachment.filename : attachment.caption,
        .filename = attachment.filename,
        .attachment_id = attachment.id,
        .byte_size = attachment.byte_size,
        .source_path = attachment.source_path,
        .available = attachment.is_available(),
    };
}

// Builds the list, the buttons and the hint, then fills them from the store. The handlers
// connected here share one pattern: look up the chosen entry anew, go to the store through
// store(), and call refresh() after a change.
AttachmentSection::AttachmentSection(SongRepository& repository, qint64 song_id, QWidget* parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_song_id(song_id) {
    m_list = new QListWidget(this);
    m_list->setIconSize(QSize(LIST_ICON_SIZE, LIST_ICON_SIZE));
    m_list->setMinimumHeight(LIST_MINIMUM_HEIGHT);
    m_list->setMaximumHeight(LIST_MAXIMUM_HEIGHT);
    m_list->setAccessibleName(LIST_NAME);
    // The clicked item is not passed on: show_selected() works on the current row, which the
    // double click has just set.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { show_selected(); });
    // Enter opens as a double click does; the window's buttons never see it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt::WidgetShortcut limits the keys to the time when the list itself has the focus.
        // Return and the keypad's Enter are different keys in Qt, hence the loop.
        auto* open = new QShortcut(key, m_list, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, &AttachmentSection::show_selected);
    }

    // With "Schl&ießen" below them, no two buttons of the window share a letter.
    using mnemonics::with_mnemonic;
    auto* attach_button = secondary_button(with_mnemonic(ATTACH_TEXT, u'A'), this);
    attach_button->setToolTip(ATTACH_TOOLTIP);
    auto* link_button = secondary_button(with_mnemonic(LINK_TEXT, u'V'), this);
    link_button->setToolTip(LINK_TOOLTIP);
    m_open_button = secondary_button(with_mnemonic(OPEN_TEXT, u'f'), this);
    m_open_outside_button = secondary_button(with_mnemonic(OPEN_OUTSIDE_TEXT, u'M'), this);
    m_open_outside_button->setToolTip(OPEN_OUTSIDE_TOOLTIP);
    m_caption_button = secondary_button(with_mnemonic(CAPTION_TEXT, u'B'), this);
    m_save_button = secondary_button(with_mnemonic(SAVE_AS_TEXT, u'S'), this);
    m_save_button->setToolTip(SAVE_AS_TOOLTIP);
    m_remove_button = new QPushButton(with_mnemonic(REMOVE_TEXT, u'E'), this);
    m_remove_button->setObjectName(DANGER_BUTTON);
    m_remove_button->setAutoDefault(false);
    connect(attach_button, &QPushButton::clicked, this, &AttachmentSection::add_attachment);
    connect(link_button, &QPushButton::clicked, this, &AttachmentSection::link_attachment);
    connect(m_open_button, &QPushButton::clicked, this, &AttachmentSection::show_selected);
    connect(m_open_outside_button, &QPushButton::clicked, this,
            &AttachmentSection::open_selected_outside);
    connect(m_caption_button, &QPushButton::clicked, this, &AttachmentSection::edit_caption);
    connect(m_remove_button, &QPushButton::clicked, this, &AttachmentSection::remove_selected);
    connect(m_save_button, &QPushButton::clicked, this, &AttachmentSection::save_selected);
    // Only what lies in the database is saved out; a linked file is a file already.
    connect(m_list, &QListWidget::currentItemChanged, this, [this] {
        // These two depend on the kind of row chosen, so they follow each change of the current
        // item. The other buttons depend only on whether there are rows at all, which _show_rows()
        // settles.
        m_save_button->setEnabled(_selected_is_embedded());
        m_open_outside_button->setEnabled(_selected_is_pdf());
    });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* button :
         {attach_button, link_button, m_open_button, m_open_outside_button, m_caption_button,
          m_save_button, m_remove_button}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    m_hint = new QLabel(this);
    m_hint->setObjectName(PAGE_HINT);
    m_hint->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    layout->addWidget(m_hint);

    // A failing first read leaves the constructor: the window is not shown then.
    _show_rows(entries());
}

// Lets errors of the store pass through. _read_entries() wraps it to turn them into a warning; the
// constructor and content_at() leave them to their callers. The order of the result matters, since
// rows remember their entry by position.
QList<AttachmentEntry> AttachmentSection::entries() const {
    QList<AttachmentEntry> result;
    for (const Attachment& attachment : m_repository.list_attachments(m_song_id)) {
        result.append(AttachmentEntry::from_attachment(attachment));
    }
    return result;
}

// When reading fails, the old rows stay in the list and the user has already been warned; false
// tells the caller that the view may be out of date.
bool AttachmentSection::refresh() {
    const std::optional<QList<AttachmentEntry>> rows = _read_entries();
    if (rows) {
        _show_rows(*rows);
    }
    return rows.has_value();
}

// Keeps two cases apart: an empty list means the piece has no attachments, nullopt means the read
// failed and was reported.
std::optional<QList<AttachmentEntry>> AttachmentSection::_read_entries() {
    QList<AttachmentEntry> rows;
    if (!store([&] { rows = entries(); })) {
        return std::nullopt;
    }
    return rows;
}

void AttachmentSection::_show_rows(const QList<AttachmentEntry>& rows) {
    // Must be taken before clear(), which drops the current row.
    const int current_row = m_list->currentRow();
    m_list->clear();
    const theme::Palette& palette = theme::current();
    bool any_missing = false;
    for (int position = 0; position < rows.size(); ++position) {
        const AttachmentEntry& entry = rows[position];
        // The kind follows from the file name alone and picks both the icon and the word in the
        // tooltip.
        const media::MediaKind kind = media::kind_for(entry.filename);
        QStringList details{media::format_size(entry.byte_size)};
        if (entry.is_linked()) {
            details.append(LINKED_DETAIL);
        }
        if (!entry.available) {
            details.append(MISSING_DETAIL);
            any_missing = true;
        }
        auto* item = new QListWidgetItem(ROW_TEXT.arg(entry.label, details.join(u", "_s)));
        const QColor icon_colour = entry.available ? palette.BRASS_TEXT : palette.ERROR_TEXT;
        QIcon icon(theme::icon_path(media::KIND_ICONS[kind], icon_colour));
        // Brass on the brass selection bar would vanish.
        icon.addFile(theme::icon_path(media::KIND_ICONS[kind], palette.SELECTION_TEXT), QSize(),
                     QIcon::Selected);
        item->setIcon(icon);
        item->setToolTip(plain_tooltip(
            entry.is_linked() ? LINKED_TOOLTIP.arg(entry.source_path, media::KIND_WORDS[kind])
                              : EMBEDDED_TOOLTIP.arg(entry.filename, media::KIND_WORDS[kind])));
        // A missing file is marked three ways: the words in the brackets, the icon colour and this
        // text colour.
        if (!entry.available) {
            item->setForeground(palette.ERROR_TEXT);
        }
        // The position is the link back from the row to its entry: _selected_index() reads it and
        // _selected_entry() uses it on a freshly read list.
        item->setData(Qt::UserRole, position);
        item->setData(EMBEDDED_ROLE, !entry.is_linked());
        item->setData(PDF_ROLE, media::is_pdf(entry.filename));
        m_list->addItem(item);
    }
    // Keep the user's place after captioning or relinking.
    if (current_row >= 0 && current_row < m_list->count()) {
        m_list->setCurrentRow(current_row);
    }

    const bool any = !rows.isEmpty();
    // Having rows is enough here, even when none is chosen; the handlers then get nothing from
    // _selected_entry() and return quietly.
    m_open_button->setEnabled(any);
    m_caption_button->setEnabled(any);
    m_remove_button->setEnabled(any);
    // Set directly as well, so that the state is right after a refill that leaves no current row:
    // both helpers answer false then.
    m_save_button->setEnabled(_selected_is_embedded());
    m_open_outside_button->setEnabled(_selected_is_pdf());
    // A missing file takes precedence over the general hint, because it asks the user to act; the
    // hint for an empty list comes last.
    m_hint->setText(any_missing ? MISSING_HINT : any ? LIST_HINT : EMPTY_HINT);
}

// Gives nullopt in three cases: no row is chosen, the read failed (already reported), or the list
// in the store has become too short for the position. Callers treat all three alike and simply
// stop.
std::optional<AttachmentEntry> AttachmentSection::_selected_entry() {
    const std::optional<int> index = _selected_index();
    if (!index) {
        return std::nullopt;
    }
    // Read anew: the list may show an older state of the store than the row chosen.
    const std::optional<QList<AttachmentEntry>> rows = _read_entries();
    if (!rows || *index < 0 || *index >= rows->size()) {
        return std::nullopt;
    }
    return rows->at(*index);
}

// Answers from the flag stored in the row and not from the store, as it runs on every change of
// selection. Without a current item the answer is false.
bool AttachmentSection::_selected_is_embedded() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item != nullptr && item->data(EMBEDDED_ROLE).toBool();
}

bool AttachmentSection::_selected_is_pdf() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item != nullptr && item->data(PDF_ROLE).toBool();
}

void AttachmentSection::save_selected() {
    const std::optional<AttachmentEntry> entry = _selected_entry();
    // The button is off for linked rows, but the entry was just read anew and may differ from what
    // the row showed.
    if (!entry || entry->is_linked()) {
        return;
    }
    const QString path = prompts::save_file_name(this, SAVE_AS_TITLE.arg(entry->label),
                                                 prompts::Files::SavedAttachments,
                                                 entry->filename, SAVE_AS_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // Has to come before the write: saving over the open database file would destroy the
    // collection.
    if (m_repository.is_working_file(path)) {
        prompts::warn(this, ATTACHMENT_TITLE, SAVE_INTO_DATABASE.arg(QFileInfo(path).fileName()));
        return;
    }
    std::optional<QByteArray> content;
    // Reading and writing share one store() call, so a failure of either prevents the success
    // message. If the attachment has gone meanwhile, `content` stays empty, no file is written and
    // the method ends without a message.
    if (!store([&] {
            content = m_repository.attachment_content(entry->attachment_id);
            if (content) {
                csv::save_file(path, *content);
            }
        }) ||
        !content) {
        return;
    }
    prompts::inform(this, ATTACHMENT_TITLE, SAVED_AS.arg(entry->label, path));
}

std::optional<int> AttachmentSection::_selected_index() const {
    const QListWidgetItem* item = m_list->currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    return item->data(Qt::UserRole).toInt();
}

void AttachmentSection::add_attachment() {
    const QString path = prompts::open_file_name(
        this, ATTACH_CHOOSER_TITLE, prompts::Files::Attachments, media::file_dialog_filter());
    if (!path.isEmpty()) {
        attach_file(path);
    }
}

void AttachmentSection::link_attachment() {
    const QString path = prompts::open_file_name(
        this, LINK_CHOOSER_TITLE, prompts::Files::Attachments, media::file_dialog_filter());
    if (!path.isEmpty()) {
        link_file(path);
    }
}

// Runs `action` and says whether it went through; a failure is shown to the user here, so callers
// only need to stop. Despite the name it also wraps pure reads. Results come out through variables
// the lambda captures by reference.
bool AttachmentSection::store(const std::function<void()>& action) {
    return store_errors::warn_on_failure(this, ATTACHMENT_TITLE, action);
}

// Checks in order: can the file be opened, is it empty, is it small enough for the database, did
// it read to the end. Only then is it stored. False means that nothing was added; if the user
// chooses linking instead, the result is that of link_file().
bool AttachmentSection::attach_file(const QString& path, const QString& caption) {
    QFile file(path);
    // Opening first tells a missing or unreadable file apart from an empty one.
    if (!file.open(QIODevice::ReadOnly)) {
        prompts::warn(this, ATTACHMENT_TITLE, UNREADABLE.arg(reasons::of_file(file, errno)));
        return false;
    }
    const qint64 size = file.size();
    if (size == 0) {
        prompts::warn(this, ATTACHMENT_TITLE, EMPTY_FILE);
        return false;
    }
    const QString filename = QFileInfo(path).fileName();
    // The limit depends on the kind of file, and the size is checked before readAll(), so an
    // oversized video is not loaded into memory first.
    if (!media::fits_into_database(filename, size)) {
        const media::MediaKind kind = media::kind_for(filename);
        const QString question =
            LARGE_FILE_TEXT.arg(filename, media::format_size(size), KIND_PLURALS[kind],
                                media::format_size(media::size_limit(kind)));
        if (prompts::ask(this, LARGE_FILE_TITLE, question, prompts::Default::Yes)) {
            // Linking needs only the path, so the open handle is given up first.
            file.close();
            return link_file(path, caption);
        }
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll() has no way to report an error and returns what it got so far. Without this check a
    // file that breaks off halfway would be stored as a truncated attachment.
    if (file.error() != QFileDevice::NoError) {
        prompts::warn(this, ATTACHMENT_TITLE, UNREADABLE.arg(reasons::of_file(file, errno)));
        return false;
    }
    if (!store([&] {
            m_repository.add_attachment({.song_id = m_song_id,
                                         .filename = filename,
                                         .content = content,
                                         .caption = caption});
        })) {
        return false;
    }
    // The result is not used: the attachment is stored by now, even if the list cannot be read
    // again, so the method still reports success.
    refresh();
    return true;
}

bool AttachmentSection::link_file(const QString& path, const QString& caption) {
    // isFile() is false for a folder as well as for a missing path. There is no size limit here,
    // because only the path goes to the store.
    if (!QFileInfo(path).isFile()) {
        prompts::warn(this, LINK_TITLE, FILE_MISSING.arg(path));
        return false;
    }
    if (!store([&] {
            m_repository.link_attachment(
                {.song_id = m_song_id, .source_path = path, .caption = caption});
        })) {
        return false;
    }
    refresh();
    return true;
}

// Gives nullopt for a position outside the list and for a linked entry, whose content is not in
// the database. It is not wrapped in store(), so errors of the store reach the caller without a
// warning.
std::optional<QByteArray> AttachmentSection::content_at(int index) const {
    const QList<AttachmentEntry> rows = entries();
    if (index < 0 || index >= rows.size() || rows[index].is_linked()) {
        return std::nullopt;
    }
    return m_repository.attachment_content(rows[index].attachment_id);
}

// Decides by case, and the order matters: a missing linked file is offered for relinking, a linked
// file of the wrong kind is refused, sheet music gets its own window, and only what is playable
// reaches the player. The rest gets a message.
void AttachmentSection::show_selected() {
    const std::optional<AttachmentEntry> selected = _selected_entry();
    if (!selected) {
        return;
    }
    const AttachmentEntry& entry = *selected;
    // Comes before the check of the kind, since a file that is gone should lead to the question
    // about its new place and not to a warning.
    if (entry.is_linked() && !entry.available) {
        _offer_relink(entry);
        return;
    }
    if (entry.is_linked() && !_is_of_its_kind(entry)) {
        return;
    }
    if (media::is_sheet_music(entry.filename)) {
        // The window gets only ids and fetches the content itself. store() is around it so that a
        // failing read while opening is reported like any other.
        store([&] { SheetMusicWindow::open(m_repository, m_song_id, entry.attachment_id); });
        return;
    }
    if (!media::is_playable(entry.filename)) {
        prompts::inform(this, ATTACHMENT_TITLE, CANNOT_SHOW.arg(entry.filename));
        return;
    }
    // Exactly one of the two is set when the player opens: `path` for a linked file, `content` for
    // one in the database.
    std::optional<QByteArray> content;
    std::optional<QString> path;
    if (entry.is_linked()) {
        path = entry.source_path;
    } else if (!store([&] { content = m_repository.attachment_content(entry.attachment_id); }) ||
               !content) {
        return;
    }
    open_player(entry, content, path);
}

void AttachmentSection::open_selected_outside() {
    const std::optional<AttachmentEntry> selected = _selected_entry();
    // Checked again although the button is off for other rows, because the entry was read anew
    // after the click.
    if (!selected || !media::is_pdf(selected->filename)) {
        return;
    }
    const AttachmentEntry& entry = *selected;
    if (entry.is_linked() && !entry.available) {
        _offer_relink(entry);
        return;
    }
    std::optional<QByteArray> content;
    std::optional<QString> path;
    if (entry.is_linked()) {
        // The check is needed only for links: embedded content has no separate source file whose
        // name could differ.
        if (!_is_of_its_kind(entry)) {
            return;
        }
        path = entry.source_path;
    } else if (!store([&] { content = m_repository.attachment_content(entry.attachment_id); }) ||
               !content) {
        return;
    }
    open_externally(entry, content, path);
}

bool AttachmentSection::_is_of_its_kind(const AttachmentEntry& entry) {
    // The stored name decides how the file is opened, so the file must be of that kind.
    if (media::kind_for(entry.source_path) == media::kind_for(entry.filename) &&
        media::is_pdf(entry.source_path) == media::is_pdf(entry.filename)) {
        return true;
    }
    prompts::warn(this, ATTACHMENT_TITLE,
                  WRONG_KIND.arg(entry.label, media::KIND_WORDS[media::kind_for(entry.filename)],
                                 entry.source_path));
    return false;
}

// Expects either `path` or `content`. A linked file is handed over where it lies; embedded content
// must begin with the PDF marker and is first written to a temporary file, as an outside program
// needs a path.
void AttachmentSection::open_externally(const AttachmentEntry& entry,
                                        const std::optional<QByteArray>& content,
                                        const std::optional<QString>& path) {
    QString target;
    if (path) {
        target = *path;
    } else if (!content || !content->startsWith(media::PDF_MAGIC)) {
        prompts::warn(this, ATTACHMENT_TITLE, NOT_A_PDF.arg(entry.filename));
        return;
    } else {
        try {
            const media::TemporaryMedia copy(content.value_or(QByteArray()), entry.filename);
            // Kept until the main window closes: nobody can tell when the outside viewer is done.
            attachments::_keep_handed_over(copy);
            // Only the path leaves this block while the local `copy` ends with it, so the copy
            // must have been passed on for keeping before.
            target = copy.path();
        } catch (const FileError& error) {
            // Writing the copy can fail, and this code does not run inside store(), so the error
            // is caught and shown here.
            prompts::warn(this, ATTACHMENT_TITLE, error.message());
            return;
        }
    }
    // Both ways meet here: linked file and temporary copy pass the same check on the actual file
    // before another program gets it.
    if (!media::can_hand_over(target)) {
        prompts::warn(this, ATTACHMENT_TITLE, NOT_A_PDF.arg(entry.filename));
        return;
    }
    if (!attachments::hand_over(target)) {
        prompts::inform(this, ATTACHMENT_TITLE, NO_PDF_VIEWER.arg(entry.filename));
    }
}

// The player is a child of the surrounding window, not of this section. The pointer returned is
// for callers that want to go on using it; nullptr means that the failure was already shown.
MediaPlayerDialog* AttachmentSection::open_player(const AttachmentEntry& entry,
                                                  const std::optional<QByteArray>& content,
                                                  const std::optional<QString>& path) {
    auto* player = new MediaPlayerDialog(content, entry.filename, entry.label, window(), path);
    if (!player->copy_error().isEmpty()) {
        // Without its copy the window would only show the failure; say it here instead.
        prompts::warn(this, ATTACHMENT_TITLE, player->copy_error());
        // It was never shown and can go at once; left alone it would remain as a hidden child of
        // the window.
        delete player;
        return nullptr;
    }
    // The order counts: a window has to be visible before it can be brought to the front and
    // activated.
    player->show();
    player->raise();
    player->activateWindow();
    return player;
}

// Cancelling either the question or the chooser leaves the entry as it is. After relinking the
// attachment is not opened by itself; the user opens it from the refreshed list.
void AttachmentSection::_offer_relink(const AttachmentEntry& entry) {
    if (!prompts::ask(this, RELINK_TITLE, RELINK_TEXT.arg(entry.label, entry.source_path),
                      prompts::Default::Yes)) {
        return;
    }
    const QString path =
        prompts::open_file_name(this, RELINK_CHOOSER_TITLE.arg(entry.filename),
                                prompts::Files::Attachments, media::file_dialog_filter());
    if (!path.isEmpty()) {
        relink(entry, path);
    }
}

// Changes only where the entry points, so its id stays the same. The kind of the new file is
// compared when the entry is next opened, not here. A path that is no file gives false without a
// message.
bool AttachmentSection::relink(const AttachmentEntry& entry, const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    if (!store([&] { m_repository.relink_attachment(entry.attachment_id, path); })) {
        return false;
    }
    refresh();
    return true;
}

void AttachmentSection::edit_caption() {
    const std::optional<AttachmentEntry> selected = _selected_entry();
    if (!selected) {
        return;
    }
    const AttachmentEntry& entry = *selected;
    const std::optional<QString> answer =
        attachments::ask_text(this, CAPTION_TITLE, CAPTION_LABEL.arg(entry.filename), entry.label);
    // No answer means cancelled and changes nothing. An empty answer is different: it goes to the
    // store as a caption.
    if (!answer) {
        return;
    }
    // An answer of blanks only becomes empty, and for an empty caption from_attachment() shows the
    // file name again.
    const QString caption = answer->trimmed();
    if (store([&] { m_repository.update_attachment_caption(entry.attachment_id, caption); })) {
        refresh();
    }
}

void AttachmentSection::remove_selected() {
    const std::optional<AttachmentEntry> selected = _selected_entry();
    if (!selected) {
        return;
    }
    // The row is settled before the question appears, and the deletion goes by id. A change to the
    // list while the box is open therefore cannot direct it at another attachment.
    const AttachmentEntry& entry = *selected;
    QString question = REMOVE_QUESTION.arg(entry.label);
    if (entry.is_linked()) {
        // Added for links only: an embedded attachment has its content in the database, so the
        // promise that the file remains would not fit there.
        question += REMOVE_LINKED_NOTE;
    }
    if (!prompts::ask(this, REMOVE_TITLE, question)) {
        return;
    }
    if (store([&] { m_repository.delete_attachment(entry.attachment_id); })) {
        refresh();
    }
}

} // namespace taktstube
