/*
 * Sets up the web page the preview shows and injects a helper script into the application world,
 * where the page's scripts cannot reach its names. follow, applyPatch and applySheet each call a
 * function that the helper put on window, passing their arguments as JSON. The helper answers
 * through console messages that begin with a random token, and javaScriptConsoleMessage turns
 * those into signals. Dialogs become notes, and navigation away from the home address and new
 * windows are refused.
 */
#include "preview/previewpage.h"
#include "markup/livepatch.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    const byMark = (n) => document.querySelector('[' + mark + '="' + n + '"]');
    let outlined = null;
    let outlineTimer = 0;
    // The outline leaves no trace, not even an empty style attribute.
    const unoutline = function () {
        if (!outlined)
            return;
        clearTimeout(outlineTimer);
        outlined.el.style.outline = outlined.outline;
        if (!outlined.styled)
            outlined.el.removeAttribute('style');
        outlined = null;
    };
    window.zantryFollow = function (index) {
        const el = byMark(index);
        if (!el)
            return false;
        el.scrollIntoView({block: 'nearest', inline: 'nearest'});
        unoutline();
        outlined = {el: el, outline: el.style.outline, styled: el.hasAttribute('style')};
        el.style.outline = '2px solid #3b7ddd';
        outlineTimer = setTimeout(unoutline, 800);
        return true;
    };
    // Markup parsed as the content of an element like `context`.
    const parsedIn = function (context, html) {
        const holder = context.cloneNode(false);
        holder.innerHTML = html;
        return holder;
    };
    const sameAttributes = function (p) {
        const el = byMark(p.element);
        const tag = (html) => parsedIn(document.createElement('template'), '<div' + html).content.firstElementChild;
        const was = tag(p.old);
        const now = tag(p.html);
        if (!el || !was || !now)
            return false;
        for (const a of Array.from(was.attributes))
            if (!now.hasAttribute(a.name))
                el.removeAttribute(a.name);
        for (const a of Array.from(now.attributes))
            if (was.getAttribute(a.name) !== a.value)
                el.setAttributeNode(a.cloneNode());
        if (el.localName === 'link')
            applySheet(el);
        return true;
    };
    // Style sheets open in the editor: their rules replace those of the links that load them,
    // which keep their place among the page's sheets and leave the document as it is.
    const sheetTexts = new Map();
    const applySheet = function (link) {
        const text = sheetTexts.get(link.href);
        if (text === undefined)
            return;
        const sheet = link.sheet;
        if (!sheet) {
            link.addEventListener('load', () => applySheet(link), {once: true});
            return;
        }
        const parsed = new CSSStyleSheet({baseURL: link.href});
        parsed.replaceSync(text);
        while (sheet.cssRules.length)
            sheet.deleteRule(sheet.cssRules.length - 1);
        for (const rule of parsed.cssRules) {
            try {
                sheet.insertRule(rule.cssText, sheet.cssRules.length);
            } catch (e) {
            }
        }
    };
    const applySheetsIn = function (root) {
        for (const link of root.querySelectorAll('link[rel~="stylesheet" i][href]'))
            applySheet(link);
    };
    window.zantrySheet = function (url, text) {
        sheetTexts.set(url, text);
        for (const link of document.querySelectorAll('link[rel~="stylesheet" i][href]'))
            if (link.href === url)
                applySheet(link);
        return true;
    };
    // Replaces the nodes between two marked children; the nodes there must be what the
    // served markup as shown makes of them, or the page's scripts changed them.
    window.zantryPatch = function (p) {
        unoutline();
        if (p.kind === 'attributes')
            return sameAttributes(p);
        const holder = p.element >= 0 ? byMark(p.element) : null;
        const after = p.after >= 0 ? byMark(p.after) : null;
        const before = p.before >= 0 ? byMark(p.before) : null;
        if ((p.element >= 0 && !holder) || (p.after >= 0 && !after) || (p.before >= 0 && !before))
            return false;
        const parent = after ? after.parentNode : before ? before.parentNode : holder;
        if (!parent || parent.nodeType !== Node.ELEMENT_NODE || (before && before.parentNode !== parent))
            return false;
        if (after && before && !(after.compareDocumentPosition(before) & Node.DOCUMENT_POSITION_FOLLOWING))
            return false;
        if (holder) {
            // Only elements the parser added (a table's tbody) may stand between.
            for (let n = parent; n !== holder; n = n.parentNode)
                if (!n || n.nodeType !== Node.ELEMENT_NODE || n.hasAttribute(mark))
                    return false;
        } else if (parent.localName !== 'body') {
            return false;
        }
        const nodes = [];
        for (let n = after ? after.nextSibling : parent.firstChild; n && n !== before; n = n.nextSibling)
            nodes.push(n);
        const shown = parent.cloneNode(false);
        for (const n of nodes)
            shown.appendChild(n.cloneNode(true));
        if (shown.innerHTML !== parsedIn(parent, p.old).innerHTML)
            return false;
        const fresh = parsedIn(parent, p.html);
        for (const n of nodes)
            n.remove();
        if (p.shift) {
            for (const el of document.querySelectorAll('[' + mark + ']')) {
                const n = Number(el.getAttribute(mark));
                if (n >= p.from)
                    el.setAttribute(mark, String(n + p.shift));
            }
        }
        const part = document.createDocumentFragment();
        while (fresh.firstChild)
            part.appendChild(fresh.firstChild);
        applySheetsIn(part);
        parent.insertBefore(part, before);
        return true;
    };
})();
)JS";

} // namespace

// A fresh random 128-bit id plus a colon is made for each page. A page script that logs to the
// console cannot produce this prefix without knowing it.
PreviewPage::PreviewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_token(QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char(':'))
{
    // Scripts may not open pop-up windows on their own. Any window request that still comes
    // through reaches createWindow, which refuses it.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Pages served from the local scheme may still load resources from the web.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    QWebEngineScript helper;
    helper.setName(QStringLiteral("zantry-helper"));
    helper.setWorldId(QWebEngineScript::ApplicationWorld);
    // The helper is injected at document creation, before any page script runs. Its capture-phase
    // listener on window is therefore registered first, and its stopImmediatePropagation keeps a
    // Ctrl+click from the page's own window-level capture handlers.
    helper.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Only the top frame gets the helper, so clicks and patches inside frames are not handled.
    helper.setRunsOnSubFrames(false);
    // In the helper, %1 becomes the token and %2 the attribute that numbers the served elements.
    // It logs jump: with the number of a Ctrl+clicked marked element, and open: with the absolute
    // address of a left-clicked link. Links that only move to a fragment of this same page are
    // left to the browser.
    helper.setSourceCode(QString::fromLatin1(HelperScript).arg(m_token, QLatin1String(markup::MarkAttribute)));
    scripts().insert(helper);
}

// done receives the helper's answer: false when no element carries mark index, true once the
// element is scrolled into view and outlined for 800 ms.
void PreviewPage::follow(int index, const std::function<void(bool)> &done)
{
    runJavaScript(QStringLiteral("window.zantryFollow(%1)").arg(index), QWebEngineScript::ApplicationWorld,
                  [done](const QVariant &result) {
                      // done defaults to empty, so it is checked before the call.
                      if (done)
                          done(result.toBool());
                  });
}

void PreviewPage::applyPatch(const markup::LivePatch &patch, const std::function<void(bool)> &done)
{
    // The helper reads these keys. With kind attributes, it compares the old and new opening tags
    // and changes only the marked element's attributes. With region, a negative element, after or
    // before means none. For example, element -1, after -1 and before 4 replaces everything in the
    // body ahead of mark 4. This happens only if those nodes serialize exactly as old parses.
    // Marks at or above from then grow by shift.
    const QJsonObject object{
        {QStringLiteral("kind"), patch.kind == markup::LivePatch::Kind::Attributes ? QStringLiteral("attributes")
                                                                                  : QStringLiteral("region")},
        {QStringLiteral("element"), patch.element},
        {QStringLiteral("after"), patch.after},
        {QStringLiteral("before"), patch.before},
        {QStringLiteral("from"), patch.renumberFrom},
        {QStringLiteral("shift"), patch.shift},
        {QStringLiteral("old"), QString::fromUtf8(patch.oldHtml)},
        {QStringLiteral("html"), QString::fromUtf8(patch.newHtml)},
    };
    // The compact JSON is pasted in as the call's argument. As an object literal, it carries the
    // markup's quotes and line breaks as data.
    const QByteArray literal = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Unlike follow, done is called without a check, so callers must pass one.
    runJavaScript(QStringLiteral("window.zantryPatch(%1)").arg(QString::fromUtf8(literal)),
                  QWebEngineScript::ApplicationWorld, [done](const QVariant &result) { done(result.toBool()); });
}

void PreviewPage::applySheet(const QUrl &url, const QString &text)
{
    // The two-element array is spread into the helper's url and text parameters. The URL is fully
    // encoded as a string and compared with each link's href.
    const QByteArray literal = QJsonDocument(QJsonArray{url.toString(QUrl::FullyEncoded), text}).toJson(QJsonDocument::Compact);
    // No answer is awaited. The helper also keeps the text for links that a later patch inserts,
    // until the next load resets the helper.
    runJavaScript(QStringLiteral("window.zantrySheet(...%1)").arg(QString::fromUtf8(literal)), QWebEngineScript::ApplicationWorld);
}

void PreviewPage::javaScriptAlert(const QUrl &, const QString &message)
{
    // No dialog is shown; the page carries on at once.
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
    // Returning false counts as a cancelled prompt.
    return false;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                           const QString &)
{
    // Any console message without the token, including all of the page's own logging, is ignored.
    if (!message.startsWith(m_token))
        return;
    const QStringView what = QStringView(message).sliced(m_token.size());
    if (what.startsWith(u"jump:")) {
        bool ok = false;
        // The text after jump: must be a whole number; for example, jump:x emits nothing. The
        // range is checked by the window.
        const int index = what.sliced(5).toInt(&ok);
        if (ok)
            emit elementClicked(index);
    } else if (what.startsWith(u"open:")) {
        // The address is already absolute, since the helper resolved it against the document's
        // base.
        emit linkClicked(QUrl(what.sliced(5).toString()));
    }
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Frames inside the page may navigate freely; only the top frame is held to its home.
    if (!isMainFrame)
        return true;
    // Reloads and fragment moves on the home address pass, for example home#top. A form submitted
    // to it does not. PreviewWindow sets home before calling load, so its own loads pass here.
    if (type != NavigationTypeFormSubmitted && url.adjusted(QUrl::RemoveFragment) == m_home.adjusted(QUrl::RemoveFragment))
        return true;
    // Any other top-frame navigation is refused and reported as a note.
    emit note(QStringLiteral("已阻止离开本页：") + url.toDisplayString());
    return false;
}

QWebEnginePage *PreviewPage::createWindow(WebWindowType)
{
    emit note(QStringLiteral("已阻止打开新窗口"));
    // Returning null refuses the new window.
    return nullptr;
}
