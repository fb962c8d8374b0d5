// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace taktstube {

class MediaPlayerDialog;
class SongRepository;
struct Attachment;

// One row of the attachments list, as it was when the list was read.
struct AttachmentEntry {
    QString label{};
    QString filename{};
    qint64 attachment_id = 0;
    qint64 byte_size = 0;
    QString source_path{};
    bool available = false;

    bool is_linked() const { return !source_path.isEmpty(); }

    static AttachmentEntry from_attachment(const Attachment& attachment);
};

// The list of one piece's attachments with its buttons: the whole content of the attachments
// window. Every action reads the attachments anew from the store.
class AttachmentSection : public QWidget {
    Q_OBJECT

public:
    AttachmentSection(SongRepository& repository, qint64 song_id, QWidget* parent = nullptr);

    // Reads the store; throws what it throws.
    QList<AttachmentEntry> entries() const;
    // Shows the attachments anew; after a failed read the list stays as it was, a warning says
    // why, and the result is false.
    bool refresh();
    std::optional<int> _selected_index() const;
    bool _selected_is_embedded() const;

    // The file choosers behind "Anhängen" and "Verknüpfen".
    void add_attachment();
    void link_attachment();
    bool attach_file(const QString& path, const QString& caption = {});
    bool link_file(const QString& path, const QString& caption = {});

    std::optional<QByteArray> content_at(int index) const;
    // Sheet music and pictures go to the "Noten" window, recordings and videos to a player.
    void show_selected();
    // A PDF handed to the desktop's own PDF program.
    void open_selected_outside();
    void open_externally(const AttachmentEntry& entry, const std::optional<QByteArray>& content,
                         const std::optional<QString>& path);
    // The player that was opened, or nullptr when it could not be set up.
    MediaPlayerDialog* open_player(const AttachmentEntry& entry,
                                   const std::optional<QByteArray>& content,
                                   const std::optional<QString>& path);
    void _offer_relink(const AttachmentEntry& entry);
    bool relink(const AttachmentEntry& entry, const QString& path);
    void edit_caption();
    void remove_selected();
    // An embedded attachment written out to a file of the player's choice.
    void save_selected();

    QListWidget* list() const { return m_list; }
    QPushButton* save_button() const { return m_save_button; }
    QPushButton* open_outside_button() const { return m_open_outside_button; }
    QLabel* hint() const { return m_hint; }

private:
    // Runs a store action; on failure tells the user and gives false.
    bool store(const std::function<void()>& action);
    // The entries, or nothing after a warning.
    std::optional<QList<AttachmentEntry>> _read_entries();
    // The selected row as the store holds it now; absent when none is selected or reading fails.
    std::optional<AttachmentEntry> _selected_entry();
    void _show_rows(const QList<AttachmentEntry>& rows);
    // Whether a linked file is of the kind its stored name says; a warning when it is not.
    bool _is_of_its_kind(const AttachmentEntry& entry);
    bool _selected_is_pdf() const;

    SongRepository& m_repository;
    qint64 m_song_id;
    QListWidget* m_list = nullptr;
    QPushButton* m_open_button = nullptr;
    QPushButton* m_open_outside_button = nullptr;
    QPushButton* m_caption_button = nullptr;
    QPushButton* m_remove_button = nullptr;
    QPushButton* m_save_button = nullptr;
    QLabel* m_hint = nullptr;
};

} // namespace taktstube
