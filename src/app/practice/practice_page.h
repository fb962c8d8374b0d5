// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/common/page.h"

#include <memory>

class QKeyEvent;
class QLabel;
class QPushButton;
class QSettings;

namespace taktstube {

class MetronomeWidget;
class PracticeTimerCard;
class SuggestionCard;

namespace recording {
class RecordingWriter;
}

// "Üben & Metronom": what to practise today, the practice clock and the metronome. The page
// places and connects its cards; what leaves the page goes out through its signals.
class PracticePage : public Page {
    Q_OBJECT

public:
    static constexpr int METRONOME_CARD_WIDTH = 880;

    PracticePage(SongRepository& repository, QSettings& settings, QWidget* parent = nullptr);

    SuggestionCard* suggestion_card();
    PracticeTimerCard* timer_card();
    MetronomeWidget* metronome_card();
    QPushButton* save_button();

    void theme_changed() override;
    QWidget* search_field() override;

Q_SIGNALS:
    void practice_requested(qint64 song_id, int bpm);
    void attachments_requested(qint64 song_id);
    void sheet_music_requested(qint64 song_id);
    void song_requested(qint64 song_id);
    void practice_finished(int minutes);
    void new_entry_requested();
    // A recording against the metronome was kept as this attachment.
    void recording_kept(qint64 attachment_id);

protected:
    // Space (start or stop), + and − (Shift: 5 BPM) and T (tap) play the metronome wherever on
    // the page the focus lies on something that does not take the key itself.
    void keyPressEvent(QKeyEvent* event) override;
    void build() override;
    void fill() override;

private:
    void keep_recording(const std::shared_ptr<recording::RecordingWriter>& writer);

    SongRepository& m_repository;
    QSettings& m_settings;
    SuggestionCard* m_suggestions = nullptr;
    PracticeTimerCard* m_clock = nullptr;
    MetronomeWidget* m_metronome = nullptr;
    QPushButton* m_save_button = nullptr;
    QLabel* m_empty_hint = nullptr;
};

} // namespace taktstube
