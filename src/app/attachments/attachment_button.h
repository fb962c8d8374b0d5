// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QPushButton;

namespace taktstube {

struct Song;

namespace attachments {

inline constexpr int ATTACHMENT_ICON_SIZE = 15;

// The clip button of a piece: its number of attachments, a click runs `action`.
QPushButton* attachment_button(const Song& song, std::function<void()> action);

} // namespace attachments

} // namespace taktstube
