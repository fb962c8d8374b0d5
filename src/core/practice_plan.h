// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/repository.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace taktstube {

namespace practice_plan {

inline constexpr int DEFAULT_BPM_STEP = 2;
inline constexpr int ERROR_FREE_RUNS_BEFORE_RAISE = 2;
inline constexpr int DEFAULT_SUGGESTION_COUNT = 3;
inline constexpr int DEFAULT_STALE_AFTER_DAYS = 14;
inline constexpr int STALE_HIGHLIGHT_OFF = 0;

inline const QString TARGET_REACHED_REASON =
    QStringLiteral("Zieltempo erreicht – halte es und spiele es auswendig.");
inline const QString FIRST_PRACTICE_REASON =
    QStringLiteral("Beginne ruhig beim eingetragenen Tempo.");

} // namespace practice_plan

// The tempo to practise a song at, with one sentence of reason (possibly empty).
struct TempoSuggestion {
    int bpm = 0;
    QString reason;
    bool raised = false;
    bool target_reached = false;
};

struct PracticeSuggestion {
    Song song;
    TempoSuggestion tempo;
    std::optional<qint64> days_since_practice;
    bool stale = false;

    // "noch nie geübt", "heute schon geübt", "seit 3 Tagen nicht geübt" …
    QString waited_phrase() const;
};

namespace practice_plan {

// A song's diary entries, newest first.
using Sessions = QList<PracticeSession>;
using SessionsBySong = QHash<qint64, Sessions>;

struct TempoOptions {
    int step = DEFAULT_BPM_STEP;
    int runs_before_raise = ERROR_FREE_RUNS_BEFORE_RAISE;
};

struct DescribeOptions {
    int step = DEFAULT_BPM_STEP;
    std::optional<QDate> today;
    int stale_after_days = STALE_HIGHLIGHT_OFF;
};

struct SuggestOptions {
    std::optional<QDate> today;
    int limit = DEFAULT_SUGGESTION_COUNT;
    int step = DEFAULT_BPM_STEP;
    int stale_after_days = STALE_HIGHLIGHT_OFF;
};

TempoSuggestion suggest_tempo(const Song& song, const Sessions& recent_sessions,
                              const TempoOptions& options = {});

// More whole days since the last practice than the threshold; never for a song never
// practised, and never when the threshold is off.
bool is_stale(const Song& song, int stale_after_days = DEFAULT_STALE_AFTER_DAYS,
              std::optional<QDate> today = std::nullopt);

// Parts and pieces without parts, in input order: a piece split into parts is practised
// through its parts.
QList<Song> practice_candidates(const QList<Song>& songs);

PracticeSuggestion describe_practice(const Song& song, const Sessions& recent_sessions,
                                     const DescribeOptions& options = {});

// The candidates that waited longest: stale ones first, then those never practised, then the
// rest; longest waiting first, then by case-folded title, otherwise in library order.
QList<PracticeSuggestion> suggest_practice(const QList<Song>& songs,
                                           const SessionsBySong& sessions_by_song,
                                           const SuggestOptions& options = {});

} // namespace practice_plan

} // namespace taktstube
