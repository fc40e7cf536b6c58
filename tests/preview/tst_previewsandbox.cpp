/*
 * Tests that a preview page reads local files only under the root folder it is given, and never
 * hidden files, followed symlinks, file: addresses, the editor's recovery folder or the program's
 * own resources. Web resources must still load. main builds a canonical temporary base folder and
 * points the cache and state folders into it before the application exists. initTestCase then lays
 * out matching probe files in and around a "site" folder. Each test gets a fresh PreviewWindow
 * from init, and the show helper waits for its loaded signal. The page's own script records an
 * outcome per resource kind in window.results, which the result helper reads. One test drives a
 * separate preview process through PreviewClient instead of the window.
 */
#include "core/preview/previewclient.h"
#include "core/desktop/settings.h"
#include "preview/pagescheme.h"
#include "preview/previewpage.h"
#include "preview/previewwindow.h"
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// The state folder lies inside the site here, so that the recovery folder is refused for
// being the editor's and not merely for lying outside.
QString s_base;

// The page's script tries one address four ways and writes down what it got.
constexpr char ProbeScript[] = R"JS(
window.results = {};
function probe(url) {
    const done = (kind, what) => { window.results[kind] = what; };
    const image = new Image();
    image.onload = () => done('picture', 'loaded');
    image.onerror = () => done('picture', 'refused');
    image.src = url + '.png';
    const sheet = document.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.onload = () => done('style sheet', 'loaded');
    sheet.onerror = () => done('style sheet', 'refused');
    sheet.href = url + '.css';
    document.head.appendChild(sheet);
    const request = new XMLHttpRequest();
    request.onload = () => done('request', request.responseText === 'FILE' ? 'loaded' : 'refused');
    request.onerror = () => done('request', 'refused');
    try {
        request.open('GET', url + '.txt');
        request.send();
    } catch (e) {
        done('request', 'refused');
    }
    // A frame refused outright has no load event of its own; the page's comes after it all.
    const frame = document.createElement('iframe');
    const framed = () => {
        let text = '';
        try { text = frame.contentDocument.body.textContent; } catch (e) {}
        if (!('frame' in window.results))
            done('frame', text === 'FILE' ? 'loaded' : 'refused');
    };
    frame.onload = framed;
    window.addEventListener('load', framed);
    frame.src = url + '.txt';
    document.body.appendChild(frame);
}
)JS";

// runJavaScript answers asynchronously, so the callback fills the captured locals and qWaitFor
// spins the event loop for up to 10 s; if no answer comes, an invalid QVariant is returned.
QVariant evaluate(QWebEnginePage *page, const QString &code)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(code, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// Creates the parent folders first; false if any step fails, including a write shorter than
// `bytes`.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

// name.png, name.css and name.txt in `folder`.
bool writeProbes(const QString &folder, const QString &name = QStringLiteral("probe"))
{
    // An 8x8 picture: the tests read naturalWidth 8 as proof that it loaded and 0 as proof that it
    // was refused.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString base = folder + QLatin1Char('/') + name;
    return QDir().mkpath(folder) && picture.save(base + QStringLiteral(".png"), "PNG")
        && writeFile(base + QStringLiteral(".css"), "#x { color: red }") && writeFile(base + QStringLiteral(".txt"), "FILE");
}

} // namespace

// A page in site/sub, with site as its root or only its own folder, tries addresses in and out.
class TestPreviewSandbox : public QObject
{
    Q_OBJECT
private:
    // Built in init and destroyed in cleanup, so no test sees another's page, notes or scroll
    // position.
    std::unique_ptr<PreviewWindow> m_window;

    // s_base is canonical, so these paths compare equal to the absolute paths the window puts in
    // its notes.
    static QString at(const QString &relative) { return s_base + QLatin1Char('/') + relative; }
    static QString pagePath() { return at(QStringLiteral("site/sub/page.html")); }

    // The spy exists before showPage so the load cannot be missed; false if no load arrives within
    // 60 s.
    bool show(const QByteArray &page, const QString &root)
    {
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        m_window->showPage(pagePath(), page, false, false, root);
        return loaded.wait(60000);
    }
    // An empty string means the script has not yet recorded this kind, which the caller polls for.
    QString result(const char *kind)
    {
        return evaluate(m_window->page(), QStringLiteral("window.results['%1'] || ''").arg(QLatin1String(kind)))
            .toString();
    }

private slots:
    void initTestCase()
    {
        // Keeps the settings out of the user's own settings file.
        Settings::useFile(at(QStringLiteral("settings.ini")));
        // Every folder gets the same three probe files, so only where an address points decides
        // the outcome, never whether a file exists there.
        for (const char *folder : {"outside", "site", "site/sub", "site/.hidden", "site/state/zantry/recovery"})
            QVERIFY(writeProbes(at(QLatin1String(folder))));
        // Writes .probe.png, .probe.css and .probe.txt next to the ordinary probes in site, to
        // check that names starting with a dot are refused.
        QVERIFY(writeProbes(at(QStringLiteral("site")), QStringLiteral(".probe")));
        // site/sub/out resolves to s_base/outside, so "out/probe" names an outside file through a
        // path that looks inside.
        QVERIFY(QFile::link(QStringLiteral("../../outside"), at(QStringLiteral("site/sub/out"))));
        // The page file exists on disk, but the tests hand the window their own markup for it.
        QVERIFY(writeFile(pagePath(), "<title>on disk</title>"));
    }

    void init()
    {
        m_window = std::make_unique<PreviewWindow>();
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // "@" stands for the base folder's path; the page adds .png, .css and .txt to `address`.
    void pageReadsOnlyItsRoot_data()
    {
        // An empty root stands for no root sent, and the page's own folder is used instead.
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loads");
        const QString site = at(QStringLiteral("site"));
        const QString own = at(QStringLiteral("site/sub"));
        QTest::newRow("own folder") << own << "probe" << true;
        QTest::newRow("no root sent: own folder") << QString() << "probe" << true;
        QTest::newRow("../ within the site") << site << "../probe" << true;
        QTest::newRow("absolute path within the site") << site << "@/site/probe" << true;
        // With site/sub as root, ../probe resolves to site/probe, which is outside that root even
        // though it is inside the site.
        QTest::newRow("../ above the page's own folder") << own << "../probe" << false;
        QTest::newRow("absolute path outside") << site << "@/outside/probe" << false;
        QTest::newRow("../ escape") << site << "../../outside/probe" << false;
        // Encoded slashes and dots must not let a path climb past the root once the address is
        // decoded.
        QTest::newRow("../ escape, encoded slashes") << site << "..%2f..%2foutside/probe" << false;
        QTest::newRow("../ escape, encoded dots") << site << "%2e%2e/%2E%2E/outside/probe" << false;
        QTest::newRow("symlink inside leading out") << site << "out/probe" << false;
        QTest::newRow("hidden file inside") << site << "../.probe" << false;
        QTest::newRow("hidden folder inside") << site << "../.hidden/probe" << false;
        QTest::newRow("file: outside") << site << "file://@/outside/probe" << false;
        // Refused even though the file lies inside the root: only the page's own addresses are
        // served.
        QTest::newRow("file: inside") << site << "file://@/site/probe" << false;
        QTest::newRow("recovery folder inside") << site << "../state/zantry/recovery/probe" << false;
    }
    void pageReadsOnlyItsRoot()
    {
        QFETCH(QString, root);
        QFETCH(QString, address);
        QFETCH(bool, loads);
        // For example "@/outside/probe" becomes "<base>/outside/probe", an absolute path.
        address.replace(QLatin1Char('@'), s_base);
        // ProbeScript in the head defines probe(); the body script then calls it with the address
        // placed between single quotes.
        QVERIFY(show("<html><head><script>" + QByteArray(ProbeScript) + "</script></head><body><script>probe('"
                         + address.toUtf8() + "');</script></body></html>",
                     root));
        const QString expected = loads ? QStringLiteral("loaded") : QStringLiteral("refused");
        // Waits up to 10 s for each kind to report, then requires all four to agree with the row's
        // expectation.
        for (const char *kind : {"picture", "style sheet", "request", "frame"}) {
            QTRY_VERIFY_WITH_TIMEOUT(!result(kind).isEmpty(), 10000);
            QVERIFY2(result(kind) == expected, kind);
        }
    }

    // A page never saved has no folder of its own; given a site's folder, it finds its files there.
    void unsavedPageUsesTheRootGiven()
    {
        QSignalSpy loaded(m_window.get(), &PreviewWindow::loaded);
        // An empty path marks the page as never saved; the site root is the only folder it can
        // resolve against.
        m_window->showPage({}, "<img src='probe.png'><img src='../outside/probe.png'>", false, false, at(QStringLiteral("site")));
        QVERIFY(loaded.wait(60000));
        // With a root given, no note about the page's place is needed.
        QVERIFY(m_window->placeNote().isEmpty());
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("document.images[0].naturalWidth")).toInt(), 8);
        // Waiting for complete first ensures that a naturalWidth of 0 means refused, not still
        // loading.
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("document.images[1].complete")).toBool(), true);
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.images[1].naturalWidth")).toInt(), 0);
    }

    // The user learns which address was refused, once while the page is shown, not on every update.
    void statusLineNamesTheRefusedAddress()
    {
        const QString outside = at(QStringLiteral("outside/probe.png"));
        // The second address resolves from site/sub to site/.hidden/probe.png, a hidden folder
        // inside the root.
        const QByteArray page = "<img src='" + outside.toUtf8() + "'><img src='../.hidden/probe.png'>";
        const QString note = QStringLiteral("预览只提供站点文件夹中的文件：") + outside;
        QSignalSpy notes(m_window.get(), &PreviewWindow::note);
        QVERIFY(show(page, at(QStringLiteral("site"))));
        QTRY_VERIFY(notes.contains(QVariantList{note}));
        // Exactly two notes, one per refused address, and the note names the resolved absolute
        // path.
        QTRY_COMPARE(notes.size(), 2);
        QVERIFY(notes.contains(QVariantList{QStringLiteral("预览只提供站点文件夹中的文件：") + at(QStringLiteral("site/.hidden/probe.png"))}));
        QVERIFY(m_window->statusBar()->currentMessage().startsWith(QStringLiteral("预览只提供站点文件夹中的文件：")));

        // Showing the same page again with a small change must not repeat the two notes; waiting
        // for the first image makes sure its refusal would already have been reported.
        QVERIFY(show(page + "<p>2</p>", at(QStringLiteral("site"))));
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("document.images[0].complete")).toBool(), true);
        QCOMPARE(notes.size(), 2);
    }

    // The root travels from the editor with the page, to a real preview process: what the editor
    // sends today (the page's folder), a site's folder above it, and nothing.
    void rootComesWithThePage_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("siblingRefused"); // ../probe.png
        QTest::newRow("page's folder") << at(QStringLiteral("site/sub")) << true;
        QTest::newRow("site folder") << at(QStringLiteral("site")) << false;
        QTest::newRow("none: the page's folder") << QString() << true;
    }
    void rootComesWithThePage()
    {
        QFETCH(QString, root);
        QFETCH(bool, siblingRefused);
        m_window.reset(); // this one stays out of the way
        PreviewClient client;
        // The real preview program, named by the ZANTRY_PREVIEW_PROGRAM macro.
        client.setProgram(QStringLiteral(ZANTRY_PREVIEW_PROGRAM));
        QSignalSpy received(&client, &PreviewClient::received);
        QString error;
        QVERIFY2(client.start(&error), qPrintable(error));
        // The root travels in the message's text field next to the page's path and bytes.
        PreviewMessage show;
        show.kind = PreviewMessage::Kind::Show;
        show.path = pagePath();
        show.page = "<img src='../probe.png'><img src='" + at(QStringLiteral("outside/probe.png")).toUtf8() + "'>";
        show.text = root;
        client.send(show);
        // Collects, in arrival order, the text of every received message of one kind.
        const auto arrived = [&](PreviewMessage::Kind kind) {
            QStringList texts;
            for (const QVariantList &args : received) {
                const auto message = args[0].value<PreviewMessage>();
                if (message.kind == kind)
                    texts.append(message.text);
            }
            return texts;
        };
        // The page's refusals come before its load is reported.
        QTRY_VERIFY_WITH_TIMEOUT(!arrived(PreviewMessage::Kind::Loaded).isEmpty(), 60000);
        QStringList expected{QStringLiteral("预览只提供站点文件夹中的文件：") + at(QStringLiteral("outside/probe.png"))};
        // ../probe.png from site/sub is site/probe.png, refused unless the root is site itself.
        if (siblingRefused)
            expected.prepend(QStringLiteral("预览只提供站点文件夹中的文件：") + at(QStringLiteral("site/probe.png")));
        QStringList notes = arrived(PreviewMessage::Kind::Status);
        // Sorting makes the comparison independent of the order in which the two refusals arrive.
        notes.sort();
        expected.sort();
        QCOMPARE(notes, expected);
    }

    // Nor does the page reach the preview program's own resources.
    void programResourcesAreRefused()
    {
        const QString picture = QStringLiteral("qrc:/qt-project.org/styles/commonstyle/images/file-16.png");
        // Dropping "qrc" leaves the ":/..." resource path, proving that the picture exists in this
        // process, so the preview refuses it for being a resource, not for being missing.
        QVERIFY(QFile::exists(picture.sliced(3)));
        QSignalSpy notes(m_window.get(), &PreviewWindow::note);
        QVERIFY(show("<img src='" + picture.toUtf8() + "'>", at(QStringLiteral("site"))));
        QTRY_COMPARE(evaluate(m_window->page(), QStringLiteral("document.images[0].complete")).toBool(), true);
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.images[0].naturalWidth")).toInt(), 0);
        QTRY_VERIFY(notes.contains(QVariantList{QStringLiteral("预览只提供站点文件夹中的文件：") + picture}));
    }

    // Pictures, style sheets and scripts from the web still come.
    void webResourcesLoad()
    {
        // A minimal HTTP server on the loopback address serves three fixed files.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        {
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        }
        const QHash<QByteArray, QPair<QByteArray, QByteArray>> files{
            {"/probe.png", {"image/png", png}},
            {"/probe.css", {"text/css", "#x { width: 77px }"}},
            {"/probe.js", {"text/javascript", "window.fromWeb = 1;"}}};
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&files, socket] {
                const QByteArray request = socket->readAll();
                // The path is the second word of the request line, e.g. "/probe.png" from "GET
                // /probe.png HTTP/1.1".
                const QByteArray path = request.split(' ').value(1);
                // An unknown path gives an empty pair: a 404 reply with an empty body.
                const auto file = files.value(path);
                socket->write((file.first.isEmpty() ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.1 200 OK\r\n")
                              + QByteArray("Content-Type: ") + file.first + "\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(file.second.size()) + "\r\n\r\n" + file.second);
                socket->disconnectFromHost();
            });
        });
        const QByteArray web = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
        QVERIFY(show("<html><head><link rel=stylesheet href='" + web + "/probe.css'><script src='" + web
                         + "/probe.js'></script></head><body><div id=x></div><img src='" + web + "/probe.png'></body></html>",
                     at(QStringLiteral("site"))));
        QWebEnginePage *page = m_window->page();
        // An 8-pixel-wide picture, a 77px width from the style sheet and a flag set by the script
        // show that all three web resources arrived.
        QTRY_COMPARE(evaluate(page, QStringLiteral("document.images[0].naturalWidth")).toInt(), 8);
        QCOMPARE(evaluate(page, QStringLiteral("getComputedStyle(document.getElementById('x')).width")).toString(),
                 QStringLiteral("77px"));
        QCOMPARE(evaluate(page, QStringLiteral("window.fromWeb")).toInt(), 1);
    }
};

int main(int argc, char *argv[])
{
    // Removed with its contents when main returns, after every test has run.
    QTemporaryDir base;
    // Resolves symlinks in the temporary path so that every expected path matches what the window
    // reports.
    s_base = QDir(base.path()).canonicalPath();
    qputenv("XDG_CACHE_HOME", (s_base + QStringLiteral("/cache")).toLocal8Bit());
    // Puts the state folder, and so the recovery folder made in initTestCase, inside the site.
    qputenv("XDG_STATE_HOME", (s_base + QStringLiteral("/site/state")).toLocal8Bit());
    // Chromium's sandbox will not run as root, so it is turned off only in that case.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Done before the application object exists, as Qt WebEngine requires for custom schemes and
    // for AA_ShareOpenGLContexts.
    PageScheme::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPreviewSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewsandbox.moc"
