// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;

namespace taktstube {

class MediaPlayerDialog;

namespace media {
class TemporaryMedia;
}

// What the attachments hand on beyond their own windows, kept program-wide so that the main
// window can release it all when it closes: the player windows open now, and the copies given
// to the desktop's programs.
namespace attachments {

// The player windows open now, in the order they were opened.
QList<MediaPlayerDialog*> open_players();
void _register_player(MediaPlayerDialog* player);
void _unregister_player(MediaPlayerDialog* player);

// Copies of embedded attachments handed to an outside viewer; they stay until
// cleanup_handed_over.
QList<media::TemporaryMedia> _handed_over();
void _keep_handed_over(const media::TemporaryMedia& copy);
void cleanup_handed_over();

// Keys of the main window that also work in the windows beside it: the metronome's and the
// practice clock's.
void share_window_keys(const QList<QAction*>& actions);
QList<QAction*> shared_window_keys();

// Asks the desktop to open the local file with its registered program.
bool hand_over(const QString& path);

// While alive, hand_over calls `replacement` instead of the desktop.
class ReplacedHandOver {
public:
    explicit ReplacedHandOver(std::function<bool(const QString&)> replacement);
    ~ReplacedHandOver();
    ReplacedHandOver(const ReplacedHandOver&) = delete;
    ReplacedHandOver& operator=(const ReplacedHandOver&) = delete;

private:
    std::function<bool(const QString&)> m_previous;
};

} // namespace attachments

} // namespace taktstube
