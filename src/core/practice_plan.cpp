// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/practice_plan.h"

#include "core/text.h"

#include <QSet>
#include <algorithm>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

QString PracticeSuggestion::waited_phrase() const {
    if (!days_since_practice)
        return u"noch nie geübt"_s;
    const qint64 days = *days_since_practice;
    if (days == 0)
        return u"heute schon geübt"_s;
    if (days == 1)
        return u"seit gestern nicht geübt"_s;
    // The diary accepts future dates; say so instead of counting negative days.
    if (days == -1)
        return u"für morgen eingetragen"_s;
    // The case of -1 has been answered above, so -3 arrives here and reads as 3 days ahead.
    if (days < 0)
        return u"für in %1 Tagen eingetragen"_s.arg(-days);
    return u"seit %1 Tagen nicht geübt"_s.arg(days);
}

namespace practice_plan {

namespace {

// How long a song has waited, most urgent first: stale songs (longest first), never practised
// ones, then the rest (longest first); equal waits go by case-folded title.
struct Waiting {
    // 0 is stale, 1 never practised, 2 the rest; lower groups come first.
    int group = 0;
    // The negated number of days, so that ascending order puts the longest wait first: -20 sorts
    // before -15. A diary date three days ahead gives 3 and sorts behind today's 0.
    qint64 days = 0;
    // Not owned: it points into the candidate list of suggest_practice, which must outlive the
    // ranking and must not change meanwhile.
    const Song* song = nullptr;
    // Code points, not UTF-16 units, so that titles beyond the BMP sort by code point too. Only
    // worked out for songs that could still make the list.
    QList<uint> title{};

    bool waits_as_long_as(const Waiting& other) const {
        return group == other.group && days == other.days;
    }
    static bool by_wait(const Waiting& a, const Waiting& b) {
        return std::tie(a.group, a.days) < std::tie(b.group, b.days);
    }
    static bool by_wait_and_title(const Waiting& a, const Waiting& b) {
        return std::tie(a.group, a.days, a.title) < std::tie(b.group, b.days, b.title);
    }
};

Waiting waiting(const Song& song, int stale_after_days, const QDate& today) {
    const std::optional<qint64> days = song.days_since_practice(today);
    // is_stale holds only when there is a day count, so `days` has a value in this branch. The
    // missing count is caught next, before the last line reads it.
    if (is_stale(song, stale_after_days, today))
        return {0, -*days, &song};
    if (!days)
        return {1, 0, &song};
    return {2, -*days, &song};
}

} // namespace

TempoSuggestion suggest_tempo(const Song& song, const Sessions& recent_sessions,
                              const TempoOptions& options) {
    const int current = song.current_bpm;
    const int target = song.target_bpm;
    // Checked before the diary, so a song at its target gets this answer even without any
    // sessions. A current tempo above the target is brought down to it: 130 with a target of 120
    // suggests 120.
    if (current >= target)
        return {.bpm = target, .reason = TARGET_REACHED_REASON, .target_reached = true};
    if (recent_sessions.isEmpty())
        return {.bpm = current, .reason = FIRST_PRACTICE_REASON};

    int streak = 0;
    // This relies on the sessions being newest first: the streak ends at the latest session with
    // errors, and older clean runs behind it do not count.
    for (const PracticeSession& session : recent_sessions) {
        if (!session.error_free)
            break;
        ++streak;
    }
    if (streak >= options.runs_before_raise) {
        // In 64 bits: the stored step has no upper bound, and current + step must not wrap.
        const qint64 raised = std::min(qint64{current} + options.step, qint64{target});
        // Near the target the step is cut short: from 118 with a step of 5 and a target of 120 the
        // result is 120, and the reason names 2 beats, not 5. A step of zero or less raises
        // nothing and falls through to the current tempo without a reason.
        if (raised > current) {
            return {.bpm = static_cast<int>(raised),
                    .reason =
                        u"%1 fehlerfreie Durchläufe – %2 Schläge schneller."_s.arg(streak).arg(
                            raised - current),
                    .raised = true};
        }
    }
    return {.bpm = current, .reason = {}};
}

bool is_stale(const Song& song, int stale_after_days, std::optional<QDate> today) {
    // Negative thresholds switch the check off as well.
    if (stale_after_days <= STALE_HIGHLIGHT_OFF)
        return false;
    const std::optional<qint64> days = song.days_since_practice(today);
    // Strictly more: with a threshold of 14, a song is stale from day 15 on.
    return days && *days > stale_after_days;
}

QList<Song> practice_candidates(const QList<Song>& songs) {
    // Collected in a pass of its own, since a part may stand before or after its piece in the
    // list. A piece whose parts are not in `songs` remains a candidate.
    QSet<qint64> split_pieces;
    for (const Song& song : songs) {
        if (song.parent_id)
            split_pieces.insert(*song.parent_id);
    }
    QList<Song> candidates;
    for (const Song& song : songs) {
        if (!split_pieces.contains(song.id))
            candidates.append(song);
    }
    return candidates;
}

PracticeSuggestion describe_practice(const Song& song, const Sessions& recent_sessions,
                                     const DescribeOptions& options) {
    // Resolved once, so that the day count and the stale flag refer to the same day.
    const QDate today = day_or_today(options.today);
    return {
        .song = song,
        .tempo = suggest_tempo(song, recent_sessions, {.step = options.step}),
        .days_since_practice = song.days_since_practice(today),
        .stale = is_stale(song, options.stale_after_days, today),
    };
}

QList<PracticeSuggestion> suggest_practice(const QList<Song>& songs,
                                           const SessionsBySong& sessions_by_song,
                                           const SuggestOptions& options) {
    if (options.limit <= 0)
        return {};
    const QDate today = day_or_today(options.today);

    // Kept in a local list that stays unchanged to the end, because the ranking holds pointers to
    // its songs.
    const QList<Song> candidates = practice_candidates(songs);
    std::vector<Waiting> ranked;
    ranked.reserve(size_t(candidates.size()));
    for (const Song& song : candidates)
        ranked.push_back(waiting(song, options.stale_after_days, today));
    // The first sort uses the wait alone, which spares folding the titles of songs that cannot
    // make the list.
    std::stable_sort(ranked.begin(), ranked.end(), Waiting::by_wait);
    // Beyond the last song whose wait equals that of the last place, none can make the list.
    if (ranked.size() > size_t(options.limit)) {
        const Waiting last_place = ranked[size_t(options.limit) - 1];
        auto beyond = ranked.begin() + options.limit;
        // Songs tied with the last place must stay, as their titles decide between them. With a
        // limit of 3 and waits of 20, 15, 10, 10, 10 and 5 days in one group, the first five
        // remain.
        while (beyond != ranked.end() && beyond->waits_as_long_as(last_place))
            ++beyond;
        ranked.erase(beyond, ranked.end());
    }
    for (Waiting& entry : ranked)
        entry.title = text::fold_case(entry.song->title).toUcs4();
    // A stable sort again, so songs equal in wait and title keep their library order.
    std::stable_sort(ranked.begin(), ranked.end(), Waiting::by_wait_and_title);

    const auto count = std::min<qsizetype>(options.limit, static_cast<qsizetype>(ranked.size()));
    QList<PracticeSuggestion> suggestions;
    suggestions.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Song& song = *ranked[static_cast<size_t>(i)].song;
        // A song without diary entries gets an empty list here, which suggest_tempo answers with
        // the current tempo unless the target is already reached.
        suggestions.append(describe_practice(
            song, sessions_by_song.value(song.id),
            {.step = options.step, .today = today, .stale_after_days = options.stale_after_days}));
    }
    return suggestions;
}

} // namespace practice_plan

} // namespace taktstube
