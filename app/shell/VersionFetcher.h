// FetchVersionFile over Qt Network: one GET of the version file, asynchronous so the
// dialog that waits for it keeps repainting. The answer reports the HTTP status (0 when
// the transfer failed), the body when it was taken, and the client's error text.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class QNetworkAccessManager;

namespace tazu {

struct FetchResult {
    int status = 0;                  // 0: no HTTP answer at all
    std::optional<QByteArray> body;  // only with status 200 and under the size limit
    QString errorText;               // the client's description of a failed transfer
};

class VersionFetcher : public QObject {
    Q_OBJECT
  public:
    explicit VersionFetcher(QObject* parent = nullptr);
    ~VersionFetcher() override;

    // Starts the request; `finished` follows exactly once. `timeoutMs` bounds the wait
    // for the connection and for each further piece of the answer.
    void fetch(const QString& host, int port, const QString& path, int timeoutMs);
    bool isRunning() const { return m_reply != nullptr; }

  signals:
    void finished(const tazu::FetchResult& result);

  private:
    void onReadyRead();
    void onFinished();
    void onTimeout();

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    QByteArray m_body;
    bool m_tooLong = false;
    bool m_timedOut = false;
};

}  // namespace tazu
