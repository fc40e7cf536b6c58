#pragma once
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// Serves the previewed page's text at its own path, and every other path from disk.
class PageScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr char Name[] = "zantry";

    // Must run before the application object is made.
    static void registerScheme();

    explicit PageScheme(QObject *parent = nullptr);

    // The page's address: its file's absolute path on this scheme, or a made-up name for a page
    // never saved (which then resolves nothing else).
    static QUrl pageUrl(const QString &filePath);
    // A local address of this scheme as a file address; others as they are.
    static QUrl toFileUrl(const QUrl &url);

    void setPage(const QString &filePath, const QByteArray &html);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_pagePath; // the URL path the page text is served at
    bool m_hasFolder = false;
    QByteArray m_html;
};
