// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/attachments/open_players.h"

#include "core/media.h"

#include <QAction>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <utility>
#include <vector>

namespace taktstube::attachments {

namespace {

// Keeps program-wide state in plain globals without a lock, so calls must not overlap between
// threads. The list getters return lists of their own, which a caller can walk while windows
// unregister themselves.
QList<MediaPlayerDialog*> g_open_players;
std::vector<media::TemporaryMedia> g_handed_over;
std::function<bool(const QString&)> g_hand_over_replacement;
QList<QPointer<QAction>> g_shared_keys;

} // namespace

QList<MediaPlayerDialog*> open_players() {
    return g_open_players;
}

void _register_player(MediaPlayerDialog* player) {
    // A second registration leaves the player at its first place.
    if (!g_open_players.contains(player)) {
        g_open_players.append(player);
    }
}

void _unregister_player(MediaPlayerDialog* player) {
    // Compares addresses only and does nothing for an unknown player, so it can be repeated.
    g_open_players.removeAll(player);
}

void share_window_keys(const QList<QAction*>& actions) {
    g_shared_keys.clear();
    for (QAction* action : actions) {
        g_shared_keys.append(action);
    }
}

QList<QAction*> shared_window_keys() {
    QList<QAction*> actions;
    for (const QPointer<QAction>& action : g_shared_keys) {
        // The QPointer of a destroyed action reads as null.
        if (action) {
            actions.append(action);
        }
    }
    return actions;
}

QList<media::TemporaryMedia> _handed_over() {
    return QList<media::TemporaryMedia>(g_handed_over.begin(), g_handed_over.end());
}

void _keep_handed_over(const media::TemporaryMedia& copy) {
    g_handed_over.push_back(copy);
}

void cleanup_handed_over() {
    while (!g_handed_over.empty()) {
        const media::TemporaryMedia copy = g_handed_over.back();
        // Taken off before its cleanup, so no removed copy stays listed; the newest goes first.
        g_handed_over.pop_back();
        copy.cleanup();
    }
}

bool hand_over(const QString& path) {
    if (g_hand_over_replacement) {
        return g_hand_over_replacement(path);
    }
    // A refused path returns false without reaching the desktop. fromLocalFile keeps "#" or "%"
    // part of the file name.
    return media::can_hand_over(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Nested replacements must end in reverse order, as each restores the one it found.
ReplacedHandOver::ReplacedHandOver(std::function<bool(const QString&)> replacement)
    : m_previous(std::exchange(g_hand_over_replacement, std::move(replacement))) {}

ReplacedHandOver::~ReplacedHandOver() {
    g_hand_over_replacement = std::move(m_previous);
}

} // namespace taktstube::attachments
