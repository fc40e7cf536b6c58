/*
 * Carries a search range and a found match across one edit of a page: offsets at or after the
 * removed text shift by the size change, and offsets inside the removed text collapse to its
 * start.
 */
#include "core/search/followchange.h"
#include <algorithm>

namespace pagesearch {

std::pair<qint64, qint64> followRange(qint64 from, qint64 to, const PageChange &change)
{
    const qint64 removedEnd = change.position + change.removed.size();
    const qint64 shift = change.inserted.size() - change.removed.size();
    const auto moved = [&](qint64 at) {
        if (at >= removedEnd)
            return at + shift;
        return at > change.position ? change.position : at;
    };
    // An end inside or at the edge of the removed text lands after the inserted text, so a range
    // of [10,20) with 3 bytes typed at 20 becomes [10,23).
    const qint64 newTo = to >= change.position && to <= removedEnd ? change.position + change.inserted.size() : moved(to);
    const qint64 newFrom = moved(from);
    return {newFrom, std::max(newFrom, newTo)};
}

Match followMatch(const Match &match, const PageChange &change)
{
    const qint64 removedEnd = change.position + change.removed.size();
    const qint64 shift = change.inserted.size() - change.removed.size();
    Match followed = match;
    // Text wholly before the match moves it, and so does an insertion exactly at its start.
    if (match.from >= removedEnd && (change.position < match.from || change.removed.isEmpty())) {
        followed.from += shift;
        followed.to += shift;
    } else if (match.to > change.position || (match.to == change.position && match.from == match.to)) {
        followed = {};
    }
    return followed;
}

} // namespace pagesearch
