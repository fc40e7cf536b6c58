#pragma once
#include "core/page/pagechange.h"
#include "core/search/pagesearch.h"
#include <utility>

// What a search keeps on a page that is being edited: the range it is kept to and the match
// last found, carried over each change.
namespace pagesearch {

// The range [from, to) after `change`: it moves with the text, and an edit at its end grows it,
// so that text typed there stays inside.
std::pair<qint64, qint64> followRange(qint64 from, qint64 to, const PageChange &change);
// `match` after `change`: moved with the text, or none once the change touched it.
Match followMatch(const Match &match, const PageChange &change);

} // namespace pagesearch
