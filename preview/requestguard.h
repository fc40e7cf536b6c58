#pragma once
#include <QWebEngineUrlRequestInterceptor>

// Lets the previewed page reach its own scheme and the web, and nothing else: no file:
// addresses, no resources of the preview program.
class RequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

signals:
    void refused(const QString &address);
};
