/*
 * Holds the fixed texts of three page templates as arrays of pieces and hands out the array for a
 * kind as a span over static storage. A kind outside the enum gets an empty span.
 */
#include "core/page/templates.h"

namespace templates {
namespace {
constexpr const char *Html[] = {
    "<html>\r\n",
    "<head>\r\n",
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n",
    "<meta name=\"GENERATOR\" content=\"Tavrik\">\r\n",
    "<meta http-equiv=\"ProgId\" content=\"Tavrik.Editor.Document\">\r\n",
    "<title>New Page 1</title>\r\n",
    "</head>\r\n",
    "\r\n",
    "<body>\r\n",
    "\r\n",
    "</body>\r\n",
    "</html>\r\n",
};
constexpr const char *Asp[] = {"<%\r\n", "\r\n", "%>"};
constexpr const char *Css[] = {"<Style Type=text/css>\r\n", "\r\n", "</Style>"};
}

std::span<const char *const> pieces(Kind kind)
{
    switch (kind) {
    case Kind::Html: return Html;
    case Kind::Asp: return Asp;
    case Kind::Css: return Css;
    }
    return {};
}
}
