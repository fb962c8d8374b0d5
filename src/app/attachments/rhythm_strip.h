// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/recording_file.h"
#include "audio/rhythm_analysis.h"

#include <QGroupBox>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;

namespace taktstube::media_player {

class RhythmGraph;

// "Rhythmus" under the player of a recording made against the metronome: its waveform, the
// beats it was played to (bar lines stronger), and a mark at each note coloured by how close it
// came to its grid point, with the figures in one line beneath. The notes are found on a thread
// of their own, so a long recording never holds up the window.
class RhythmStrip : public QGroupBox {
    Q_OBJECT

public:
    // `info` is the grid read from the file at `path`.
    RhythmStrip(const QString& path, const recording::RecordingInfo& info,
                QWidget* parent = nullptr);
    ~RhythmStrip() override;

    // Whether the notes have been looked for (found or not).
    bool is_analysed() const { return m_analysed; }
    // False when the recording's audio could not be read.
    bool is_readable() const { return m_readable; }
    qint64 frames() const { return m_frames; }
    const recording::RecordingInfo& info() const { return m_info; }

    rhythm::Resolution resolution() const { return m_resolution; }
    void set_resolution(rhythm::Resolution resolution);
    // The notes on the chosen grid, in time order.
    const std::vector<rhythm::PlacedOnset>& marks() const { return m_marks; }
    std::optional<int> selected_mark() const { return m_selected; }
    void select_mark(int index);
    // Asks to play from one beat before the mark (play_from).
    void play_mark(int index);
    // Where playing from the mark starts, in milliseconds: one beat before it, the beat being
    // the interval of the recording's beats around the note.
    qint64 start_of_mark(int index) const;
    // What a screen reader says of the mark: "Ton 3 von 12: 12 ms zu spät".
    QString mark_description(int index) const;
    // The playing position, drawn as a line.
    void set_position(qint64 milliseconds);
    std::optional<qint64> position() const { return m_position; }

    RhythmGraph* graph() const { return m_graph; }
    QComboBox* grid_box() const { return m_grid_box; }
    QLabel* summary_label() const { return m_summary_label; }

Q_SIGNALS:
    void play_from(qint64 milliseconds);
    // The notes have been looked for.
    void analysed();

private:
    friend class RhythmGraph;
    struct Analysis;

    void take(const Analysis& analysis);
    void place();
    void describe();

    recording::RecordingInfo m_info;
    rhythm::Resolution m_resolution = rhythm::Resolution::Beats;
    bool m_analysed = false;
    bool m_readable = true;
    qint64 m_frames = 0;
    // The waveform in fine columns, squeezed further to the graph's width when drawn.
    std::vector<rhythm::EnvelopeColumn> m_envelope;
    float m_peak = 0;
    std::vector<qint64> m_onsets;
    std::vector<rhythm::PlacedOnset> m_marks;
    std::optional<int> m_selected;
    std::optional<qint64> m_position;
    RhythmGraph* m_graph = nullptr;
    QComboBox* m_grid_box = nullptr;
    QLabel* m_summary_label = nullptr;
};

// The painted part of the strip. It takes the focus by Tab: ← and → choose a note, Home and End
// the first and last, Enter or the space bar play from one beat before it; a click on a mark
// plays from there as well.
class RhythmGraph : public QWidget {
    Q_OBJECT

public:
    explicit RhythmGraph(RhythmStrip* strip);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the mark's symbol is drawn at the current size.
    QPoint mark_point(int index) const;
    // The mark within reach of a click at x, if any.
    std::optional<int> mark_at(int x) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF plot_area() const;
    double x_of(qint64 frame) const;

    RhythmStrip* m_strip;
};

} // namespace taktstube::media_player
