#pragma once

#include "Base/CappedBody.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// Connects the console to the telephony back end: asks the configuration service which
// back end serves this operator, then polls that back end's list of current calls and asks
// the interface to open the calling visitor's tab for every new call and to close it when
// the call has ended. Plain HTTP, on a thread of its own.
class PhoneCallHelper : public QObject
{
    Q_OBJECT
public:
    explicit PhoneCallHelper(QObject* parent = nullptr);

    // The polling switch. Nothing in the console turns it on.
    void setEnabled(bool value) { enabled = value; }

    // How long a request may go without a byte before it is given up, as the other HTTP
    // paths of the console wait; a back end that accepts and never answers is then retried.
    // A seam for the tests, which shorten it.
    static constexpr int defaultRequestTimeoutMs = 30000;
    void setRequestTimeout(int ms) { requestTimeout = ms; }
    // A configuration that could not be had is asked for again after this wait; tests
    // shorten it, so that they see the retry without waiting half a minute.
    static constexpr int defaultConfigRetryMs = 30000;
    void setConfigRetryDelay(int ms) { configRetry = ms; }
    // The calls list is asked for again this long after a good answer, and a watcher that
    // waits for the session looks again this often. Tests shorten it, as the delivery
    // check's interval, so that they wait for answers and not for the clock.
    static constexpr int defaultPollIntervalMs = 3000;
    void setPollInterval(int ms) { pollInterval = ms; }
    // The back-offs after a failed or refused calls list (seconds to minutes) are cut to
    // this; tests cut them so that the answer after one is seen. 0: not cut.
    void setBackOffLimit(int ms) { backOffLimit = ms; }

    // The most bytes of a configuration answer (a JSON object with one host name) and of a
    // calls list (a few calls, each a phone number, an id and a time) that are read. A
    // larger one, or one that decodes larger, is cut off there and counts as failed: the
    // bytes of a body that never ends are never held.
    static constexpr qint64 maxConfigBytes = 64 * 1024;
    static constexpr qint64 maxCallsBytes = 1024 * 1024;

private slots:
    void loadConfig();
    void check();
    void configRequestFinished(QNetworkReply* reply);
    void callsRequestFinished(QNetworkReply* reply);

private:
    QString login() const;
    void later(int ms, void (PhoneCallHelper::*slot)());
    void get(const QString& address, qint64 maxBytes);
    // The body of the reply just finished, up to its first NUL byte, as a JSON object; false
    // when it went past its cap.
    bool readBody(QNetworkReply* reply, QJsonObject* object);
    int backOff(int high, int low) const;

    std::atomic<bool> enabled{false};
    QNetworkAccessManager* manager = nullptr;
    QString host;
    QString callsUrl;
    QMap<QString, QDateTime> activeCalls;
    QMap<QString, QDateTime> endedCalls;

    std::atomic<int> requestTimeout{defaultRequestTimeoutMs};
    std::atomic<int> configRetry{defaultConfigRetryMs};
    std::atomic<int> pollInterval{defaultPollIntervalMs};
    std::atomic<int> backOffLimit{0};

    // The answer under way: one request at a time.
    CappedBody body;
};
