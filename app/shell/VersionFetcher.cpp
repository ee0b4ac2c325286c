#include "VersionFetcher.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QNetworkAccessManager>

#include "QtText.h"
#include "UpdateCheck.h"

namespace tazu {

VersionFetcher::VersionFetcher(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &VersionFetcher::onTimeout);
}

VersionFetcher::~VersionFetcher() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void VersionFetcher::fetch(const QString& host, int port, const QString& path, int timeoutMs) {
    Q_ASSERT(!isRunning());
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QUrl url;
    url.setScheme("http");
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "*/*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUpdateUserAgent));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    m_body.clear();
    m_tooLong = false;
    m_timedOut = false;
    m_reply = m_network->get(request);
    m_timeout.setInterval(timeoutMs);
    m_timeout.start();
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionFetcher::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_timeout, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::finished, this, &VersionFetcher::onFinished);
}

void VersionFetcher::onReadyRead() {
    m_timeout.start();
    if (m_tooLong) {
        return;
    }
    m_body += m_reply->readAll();
    if (static_cast<std::size_t>(m_body.size()) >= kMaxVersionFileBytes) {
        // Not taken: stop reading instead of holding whatever the server sends.
        m_tooLong = true;
        m_body.clear();
        m_reply->abort();
    }
}

void VersionFetcher::onTimeout() {
    if (m_reply) {
        m_timedOut = true;
        m_reply->abort();
    }
}

void VersionFetcher::onFinished() {
    m_timeout.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();

    FetchResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !m_timedOut) {
        result.status = status.toInt();
        if (!m_tooLong) {
            m_body += reply->readAll();
        }
        if (result.status == 200 && !m_tooLong &&
            static_cast<std::size_t>(m_body.size()) < kMaxVersionFileBytes) {
            result.body = m_body;
        }
    } else if (m_timedOut) {
        result.errorText = Q(u"انتهت مهلة الاتصال بخادم التحديثات");
    } else {
        result.errorText = reply->errorString();
    }
    m_body.clear();
    emit finished(result);
}

}  // namespace tazu
