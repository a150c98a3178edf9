#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>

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

private slots:
    void loadConfig();
    void check();
    void configRequestFinished(QNetworkReply* reply);
    void callsRequestFinished(QNetworkReply* reply);

private:
    QString login() const;
    void later(int ms, void (PhoneCallHelper::*slot)());
    void get(const QString& address);

    std::atomic<bool> enabled{false};
    QNetworkAccessManager* manager = nullptr;
    QString host;
    QString callsUrl;
    QMap<QString, QDateTime> activeCalls;
    QMap<QString, QDateTime> endedCalls;

    std::atomic<int> requestTimeout{defaultRequestTimeoutMs};
    std::atomic<int> configRetry{defaultConfigRetryMs};
};
