#include "preview/pagescheme.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {
constexpr char Host[] = "page";
constexpr char UnsavedName[] = "zantry-unsaved-page.html";
}

void PageScheme::registerScheme()
{
    // Not a local scheme: its pages get no file: access, and what they read from disk is what
    // requestStarted() hands out. CORS-enabled so that the page's own requests may reach it.
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageScheme::PageScheme(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl PageScheme::pageUrl(const QString &filePath, const QString &root)
{
    QString path;
    if (!filePath.isEmpty())
        path = QFileInfo(filePath).absoluteFilePath();
    else if (!root.isEmpty())
        path = QDir(root).absoluteFilePath(QLatin1String(UnsavedName));
    else
        path = QLatin1Char('/') + QLatin1String(UnsavedName);
    QUrl url;
    url.setScheme(Name);
    url.setHost(Host);
    url.setPath(QDir::fromNativeSeparators(QDir::cleanPath(path)));
    return url;
}

QUrl PageScheme::toFileUrl(const QUrl &url)
{
    if (url.scheme() != QLatin1String(Name))
        return url;
    QUrl file = QUrl::fromLocalFile(url.path());
    file.setQuery(url.query());
    file.setFragment(url.fragment());
    return file;
}

void PageScheme::setPage(const QString &filePath, const QByteArray &html, const QString &root)
{
    QString folder = filePath.isEmpty() ? QString() : QFileInfo(filePath).absolutePath();
    if (!root.isEmpty() && (folder.isEmpty() || ServedRoot(root, {}).holds(folder)))
        folder = root;
    if (ServedRoot(folder, {}).folder() != m_root.folder())
        m_root = ServedRoot(folder);
    m_pagePath = pageUrl(filePath, root).path();
    m_html = html;
}

void PageScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // A page from a server (ASP pages) has no business with the files on this disk.
    const QString from = job->initiator().scheme();
    const bool fromWeb = from == QLatin1String("http") || from == QLatin1String("https");
    if (url.path() == m_pagePath && !fromWeb) {
        auto *buffer = new QBuffer;
        buffer->setData(m_html);
        connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    const ServedRoot::Answer answer =
        fromWeb ? ServedRoot::Answer{ServedRoot::Verdict::Outside, {}} : m_root.resolve(url.path(QUrl::FullyEncoded));
    auto *file = answer.verdict == ServedRoot::Verdict::Served ? new QFile(answer.filePath) : nullptr;
    if (!file || !file->open(QIODevice::ReadOnly)) {
        delete file;
        // A page never saved has no root: its place note already says its addresses find nothing.
        if (answer.verdict != ServedRoot::Verdict::Served && answer.verdict != ServedRoot::Verdict::Missing)
            emit refused(url.path());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    static const QMimeDatabase mimes;
    job->reply(mimes.mimeTypeForFile(answer.filePath).name().toUtf8(), file);
}
