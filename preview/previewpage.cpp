#include "preview/previewpage.h"
#include "markup/servedpage.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// Runs in a world of its own: the page's scripts share the document but not these names, so
// they can neither fake a user's click nor call the follow function.
constexpr char HelperScript[] = R"JS(
(function () {
    const token = '%1';
    const mark = '%2';
    const elementOf = (t) => (t instanceof Element ? t : t && t.parentElement);
    window.addEventListener('click', function (e) {
        if (!e.isTrusted || !e.ctrlKey)
            return;
        const el = elementOf(e.target);
        const marked = el && el.closest('[' + mark + ']');
        if (!marked)
            return;
        e.preventDefault();
        e.stopImmediatePropagation();
        console.log(token + 'jump:' + marked.getAttribute(mark));
    }, true);
    window.addEventListener('click', function (e) {
        if (!e.isTrusted || e.defaultPrevented || e.button !== 0)
            return;
        const el = elementOf(e.target);
        const link = el && el.closest('a[href], area[href]');
        if (!link)
            return;
        const to = new URL(link.href, document.baseURI);
        const here = new URL(location.href);
        if (to.hash && to.origin === here.origin && to.pathname === here.pathname && to.search === here.search)
            return;
        e.preventDefault();
        console.log(token + 'open:' + to.href);
    }, false);
    let outlined = null;
    let outlineTimer = 0;
    window.zantryFollow = function (index) {
        const el = document.querySelector('[' + mark + '="' + index + '"]');
        if (!el)
            return false;
        el.scrollIntoView({block: 'nearest', inline: 'nearest'});
        if (outlined) {
            outlined.el.style.outline = outlined.outline;
            clearTimeout(outlineTimer);
        }
        outlined = {el: el, outline: el.style.outline};
        el.style.outline = '2px solid #3b7ddd';
        outlineTimer = setTimeout(function () {
            if (outlined) {
                outlined.el.style.outline = outlined.outline;
                outlined = null;
            }
        }, 800);
        return true;
    };
    window.zantryReplace = function (index, html) {
        const el = document.querySelector('[' + mark + '="' + index + '"]');
        if (!el)
            return false;
        el.innerHTML = html;
        return true;
    };
})();
)JS";

} // namespace

PreviewPage::PreviewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_token(QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':'))
{
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    QWebEngineScript helper;
    helper.setName(QStringLiteral("zantry-helper"));
    helper.setWorldId(QWebEngineScript::ApplicationWorld);
    helper.setInjectionPoint(QWebEngineScript::DocumentCreation);
    helper.setRunsOnSubFrames(false);
    helper.setSourceCode(QString::fromLatin1(HelperScript).arg(m_token, QLatin1String(markup::MarkAttribute)));
    scripts().insert(helper);
}

void PreviewPage::follow(int index, const std::function<void(bool)> &done)
{
    runJavaScript(QStringLiteral("window.zantryFollow(%1)").arg(index), QWebEngineScript::ApplicationWorld,
                  [done](const QVariant &result) {
                      if (done)
                          done(result.toBool());
                  });
}

void PreviewPage::replaceContent(int index, const QString &html, const std::function<void(bool)> &done)
{
    const QByteArray literal = QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact);
    runJavaScript(QStringLiteral("window.zantryReplace(%1, %2)").arg(index).arg(QString::fromUtf8(literal.sliced(1, literal.size() - 2))),
                  QWebEngineScript::ApplicationWorld, [done](const QVariant &result) { done(result.toBool()); });
}

void PreviewPage::javaScriptAlert(const QUrl &, const QString &message)
{
    emit note(QStringLiteral("alert: ") + message);
}

bool PreviewPage::javaScriptConfirm(const QUrl &, const QString &message)
{
    // Also asked before an update leaves the page (beforeunload): the update always goes on.
    emit note(QStringLiteral("confirm: ") + message);
    return true;
}

bool PreviewPage::javaScriptPrompt(const QUrl &, const QString &message, const QString &, QString *)
{
    emit note(QStringLiteral("prompt: ") + message);
    return false;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                           const QString &)
{
    if (!message.startsWith(m_token))
        return;
    const QStringView what = QStringView(message).sliced(m_token.size());
    if (what.startsWith(u"jump:")) {
        bool ok = false;
        const int index = what.sliced(5).toInt(&ok);
        if (ok)
            emit elementClicked(index);
    } else if (what.startsWith(u"open:")) {
        emit linkClicked(QUrl(what.sliced(5).toString()));
    }
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true;
    if (type != NavigationTypeFormSubmitted && url.adjusted(QUrl::RemoveFragment) == m_home.adjusted(QUrl::RemoveFragment))
        return true;
    emit note(QStringLiteral("已阻止离开本页：") + url.toDisplayString());
    return false;
}

QWebEnginePage *PreviewPage::createWindow(WebWindowType)
{
    emit note(QStringLiteral("已阻止打开新窗口"));
    return nullptr;
}
