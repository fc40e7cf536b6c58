/*
 * Blocks every request from the previewed page whose scheme is not on a fixed list. Each blocked
 * address is reported through refused, so the window can name it.
 */
#include "preview/requestguard.h"
#include "preview/pagescheme.h"

namespace {

bool isAllowed(const QUrl &url)
{
    // Built once and matched by exact scheme, so file: and every scheme missing from the list are
    // blocked.
    static const QStringList allowed{QString::fromLatin1(PageScheme::Name),
                                     QStringLiteral("http"),
                                     QStringLiteral("https"),
                                     QStringLiteral("ws"),
                                     QStringLiteral("wss"),
                                     QStringLiteral("data"),
                                     QStringLiteral("blob"),
                                     QStringLiteral("about")};
    return allowed.contains(url.scheme());
}

} // namespace

// Runs on the window's thread (Qt 6).
void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (isAllowed(info.requestUrl()))
        return;
    info.block(true);
    emit refused(info.requestUrl().toDisplayString());
}
