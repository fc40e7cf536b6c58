#pragma once
#include "preview/servedroot.h"
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the previewed page's text at its own path, and the files of its served root from
// disk; every other address fails as a missing file would.
class PageScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr char Name[] = "zantry";

    // Must run before the application object is made.
    static void registerScheme();

    explicit PageScheme(QObject *parent = nullptr);

    // The page's address: its file's absolute path on this scheme, or for a page never saved a
    // made-up name in `root` (or at the top when there is none).
    static QUrl pageUrl(const QString &filePath, const QString &root = {});
    // A local address of this scheme as a file address; others as they are.
    static QUrl toFileUrl(const QUrl &url);

    // `root` is the folder whose files the page may use (a site's): empty, or one the page does
    // not lie in, gives the page's own folder; a page never saved then has none.
    void setPage(const QString &filePath, const QByteArray &html, const QString &root = {});

    void requestStarted(QWebEngineUrlRequestJob *job) override;

signals:
    // A file was asked for that the root does not serve: outside it, hidden or the editor's.
    void refused(const QString &address);

private:
    QString m_pagePath; // the URL path the page text is served at
    ServedRoot m_root;
    QByteArray m_html;
};
