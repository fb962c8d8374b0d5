// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace taktstube::attachments {

// A one-line text input; absent when cancelled.
std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text);

// While alive, ask_text gives the answers of `replacement` instead of opening a dialog.
class ReplacedTextInput {
public:
    using Input = std::function<std::optional<QString>(const QString& title, const QString& label,
                                                       const QString& text)>;
    explicit ReplacedTextInput(Input replacement);
    ~ReplacedTextInput();
    ReplacedTextInput(const ReplacedTextInput&) = delete;
    ReplacedTextInput& operator=(const ReplacedTextInput&) = delete;

private:
    Input m_previous;
};

} // namespace taktstube::attachments
