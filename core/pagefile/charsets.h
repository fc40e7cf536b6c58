#pragma once
// Declared charsets as the page-file library groups them when it chooses how to read a file.
#include <QByteArray>

namespace pagefile::detail {

enum class CharsetFamily { None, Utf8, Gb, Other };

// The family of a lowercased charset label; None for an empty label.
CharsetFamily familyOf(const QByteArray &label);

}
