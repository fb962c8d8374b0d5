// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace taktstube {

class AttachmentSection;
class SongRepository;
struct Song;

// The attachments window of one piece.
class AttachmentDialog : public QDialog {
    Q_OBJECT

public:
    AttachmentDialog(SongRepository& repository, const Song& song, QWidget* parent = nullptr);

    AttachmentSection* section() const { return m_section; }

private:
    AttachmentSection* m_section = nullptr;
};

} // namespace taktstube
