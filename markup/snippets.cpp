#include "markup/snippets.h"

namespace markup {
QStringList snippetPieces(SnippetId)
{
    return {};
}
}
