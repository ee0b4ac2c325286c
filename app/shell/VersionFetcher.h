// FetchVersionFile over Qt Network: one GET of the version file, asynchronous so the
// dialog that waits for it keeps repainting. The answer reports the HTTP status (0 when
// the transfer failed, also when a status came but the body did not come whole), the body
// when it was taken, and in Arabic why the transfer failed.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

#include "UpdateCheck.h"

class QNetworkAccessManager;

namespace tazu {

struct FetchResult {
    int status = 0;                  // 0: no HTTP answer at all
    std::optional<QByteArray> body;  // only with status 200 and under the size limit
    QString errorText;               // why the transfer failed, in Arabic; empty otherwise
};

class VersionFetcher : public QObject {
    Q_OBJECT
  public:
    explicit VersionFetcher(QObject* parent = nullptr);
    ~VersionFetcher() override;

    // Starts the request; `Finished` follows exactly once, unless the fetcher is destroyed
    // first, which aborts the request. `timeoutMs` bounds the whole exchange, however the
    // server spreads its answer over time.
    void Fetch(const QString& host, int port, const QString& path, int timeoutMs);
    bool isRunning() const { return m_reply != nullptr; }

  signals:
    void Finished(const tazu::FetchResult& result);

  private:
    void OnReadyRead();
    void OnFinished();
    void OnTimeout();
    // The failure of a finished reply, or nothing when it came whole.
    std::optional<TransferFailure> FailureOf(QNetworkReply& reply, bool statusKnown) const;

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    QByteArray m_body;
    bool m_tooLong = false;
    bool m_timedOut = false;
};

}  // namespace tazu
