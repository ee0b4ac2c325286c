/*
 * Fetches one small file over HTTP and reports the end of the request in a single Finished signal,
 * unless it is deleted first. Data gathers in m_body as it arrives; the size limit and the timer
 * both end a request by setting their flag and aborting it, which leads into OnFinished like a
 * normal end. There FailureOf weighs the flags, the status and Qt's error to choose between an
 * error text and a status with or without a body. One request runs at a time, since the reply,
 * body and flags are shared.
 */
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
    connect(&m_timeout, &QTimer::timeout, this, &VersionFetcher::OnTimeout);
}

VersionFetcher::~VersionFetcher() {
    if (m_reply) {
        // abort emits finished at once; with the connection cut first, it cannot reach OnFinished
        // and send a result from an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void VersionFetcher::Fetch(const QString& host, int port, const QString& path, int timeoutMs) {
    Q_ASSERT(!isRunning());
    // Applies to the whole process, not just to this request.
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
    // Started once and never again: a server that trickles its answer byte by byte must
    // not hold the dialog for longer than this.
    m_timeout.setInterval(timeoutMs);
    m_timeout.start();
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionFetcher::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionFetcher::OnFinished);
}

void VersionFetcher::OnReadyRead() {
    if (m_tooLong) {
        return;
    }
    m_body += m_reply->readAll();
    // A body of exactly the limit is already too long, as in OnFinished.
    if (static_cast<std::size_t>(m_body.size()) >= kMaxVersionFileBytes) {
        // Not taken: stop reading instead of holding whatever the server sends.
        m_tooLong = true;
        // The flag and the body must be settled before abort, which runs OnFinished inside this
        // call and leaves m_reply null.
        m_body.clear();
        m_reply->abort();
    }
}

void VersionFetcher::OnTimeout() {
    if (m_reply) {
        m_timedOut = true;
        m_reply->abort();
    }
}

std::optional<TransferFailure> VersionFetcher::FailureOf(QNetworkReply& reply,
                                                         bool statusKnown) const {
    // Looked at first, because after the abort Qt's own error says only that the operation was
    // cancelled.
    if (m_timedOut) {
        return TransferFailure::TimedOut;
    }
    const QNetworkReply::NetworkError error = reply.error();
    if (statusKnown) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_tooLong) {
            return std::nullopt;  // aborted here on purpose; the body is not taken
        }
        if (error == QNetworkReply::NoError) {
            // Qt finishes some cut bodies without an error; the announced length says.
            const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
            // Qt can unpack a coded body, so its size need not match the announced length.
            // Uncoded, 500 bytes announced and 320 received count as cut short.
            const bool coded = reply.hasRawHeader("Content-Encoding");
            if (status == 200 && length.isValid() && !coded &&
                length.toLongLong() != static_cast<qlonglong>(m_body.size())) {
                return TransferFailure::BodyCutShort;
            }
            return std::nullopt;
        }
        // A status other than 200 is an answer of its own (the failure message follows), also
        // when Qt reports it as a content or server error.
        const bool statusError = error >= QNetworkReply::ContentAccessDenied &&
                                 error <= QNetworkReply::UnknownServerError;
        // A 404, for example, comes with a content error and passes through as status 404.
        if (status != 200 && statusError) {
            return std::nullopt;
        }
        return error == QNetworkReply::RemoteHostClosedError ? TransferFailure::BodyCutShort
                                                             : TransferFailure::Other;
    }
    // No status arrived, so only Qt's error can tell what went wrong.
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return TransferFailure::ConnectionRefused;
        case QNetworkReply::HostNotFoundError:
            return TransferFailure::HostNotFound;
        case QNetworkReply::RemoteHostClosedError:
            return TransferFailure::ClosedEarly;
        case QNetworkReply::TimeoutError:
            return TransferFailure::TimedOut;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return TransferFailure::NetworkUnavailable;
        default:
            break;
    }
    if (error >= QNetworkReply::ProxyConnectionRefusedError &&
        error <= QNetworkReply::UnknownProxyError) {
        return TransferFailure::Proxy;
    }
    return TransferFailure::Other;
}

void VersionFetcher::OnFinished() {
    m_timeout.stop();
    QNetworkReply* reply = m_reply;
    // Cleared before anything is emitted, so OnTimeout and the destructor leave a finished reply
    // alone.
    m_reply = nullptr;
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    if (!m_tooLong) {
        m_body += reply->readAll();
    }

    FetchResult result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (const std::optional<TransferFailure> failure = FailureOf(*reply, status.isValid())) {
        result.errorText = Q(TransferFailureText(*failure));
    } else {
        result.status = status.toInt();
        // The size is tested again because the last read above can carry the body over the limit;
        // status 200 then goes out without a body.
        if (result.status == 200 && !m_tooLong &&
            static_cast<std::size_t>(m_body.size()) < kMaxVersionFileBytes) {
            result.body = m_body;
        }
    }
    m_body.clear();
    emit Finished(result);
}

}  // namespace tazu
