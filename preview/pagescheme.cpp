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
constexpr char UnsavedPath[] = "/zantry-unsaved-page.html";
}

void PageScheme::registerScheme()
{
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageScheme::PageScheme(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl PageScheme::pageUrl(const QString &filePath)
{
    QUrl url;
    url.setScheme(Name);
    url.setHost(Host);
    url.setPath(filePath.isEmpty() ? QString::fromLatin1(UnsavedPath)
                                   : QDir::fromNativeSeparators(QFileInfo(filePath).absoluteFilePath()));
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

void PageScheme::setPage(const QString &filePath, const QByteArray &html)
{
    m_pagePath = pageUrl(filePath).path();
    m_hasFolder = !filePath.isEmpty();
    m_html = html;
}

void PageScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString path = job->requestUrl().path();
    if (path == m_pagePath) {
        auto *buffer = new QBuffer;
        buffer->setData(m_html);
        connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    // A page never saved has no folder for its relative addresses.
    if (!m_hasFolder) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(path);
    if (QFileInfo(path).isDir() || !file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    static const QMimeDatabase mimes;
    job->reply(mimes.mimeTypeForFile(path).name().toUtf8(), file);
}
