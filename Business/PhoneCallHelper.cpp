#include "Business/PhoneCallHelper.h"

#include "Base/Endpoints.h"
#include "Base/LogLocation.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"
#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/LogCategories.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace {
int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The login goes into a path and a query: encoded, so that it cannot change either. An
// ordinary login is left as it is.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

PhoneCallHelper::PhoneCallHelper(QObject* parent) : QObject(parent)
{
    enabled = false;
    WorkerThread* thread = WorkerThread::start(QStringLiteral("PhoneCallHelper"), this);
    // A request still out when the thread stops would be left there with its manager: both go
    // on the thread itself, and the helper then belongs to the joining thread.
    connect(
        thread, &WorkerThread::stopping, this,
        [this](QThread* joiner) {
            if (manager) {
                manager->disconnect(this);
                delete manager;
                manager = nullptr;
            }
            moveToThread(joiner);
        },
        Qt::DirectConnection);
    // The first wait is set from the helper's own thread, as every later one is: a timer set
    // from here would be handed to that thread and never freed if it ends before the timer.
    QMetaObject::invokeMethod(
        this, [this] { later(3000, &PhoneCallHelper::loadConfig); }, Qt::QueuedConnection);
}

void PhoneCallHelper::later(int ms, void (PhoneCallHelper::*slot)())
{
    QTimer::singleShot(ms, this, slot);
}

QString PhoneCallHelper::login() const
{
    return Core::network()->loginFields().user;
}

void PhoneCallHelper::loadConfig()
{
    // Each attempt gets a fresh manager; the one of a failed attempt has nothing left to do.
    if (manager)
        manager->deleteLater();
    manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &PhoneCallHelper::configRequestFinished);

    const QString language = Settings::language.value();
    const QString address = Endpoints::configService() + QStringLiteral("/nx/rc-config?lang=") +
                            encoded(language) + QStringLiteral("&operator=") + encoded(login());
    get(address, maxConfigBytes);
}

void PhoneCallHelper::get(const QString& address, qint64 maxBytes)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(requestTimeout);
    body.start(maxBytes);
    QNetworkReply* reply = manager->get(request);
    // Taken in as it arrives; what the reply still buffers when it ends is read in the same way.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { body.take(reply); });
}

bool PhoneCallHelper::readBody(QNetworkReply* reply, QJsonObject* object)
{
    body.take(reply);
    QByteArray bytes = body.release();
    if (body.tooLarge()) {
        qCDebug(lcCore).noquote() << "PhoneCallHelper: an answer larger than" << body.cap() << "bytes from"
                                  << reply->url().toString(QUrl::RemoveQuery);
        return false;
    }
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    *object = QJsonDocument::fromJson(bytes).object();
    return true;
}

int PhoneCallHelper::backOff(int high, int low) const
{
    const int delay = Core::rand(high, low);
    const int limit = backOffLimit;
    return limit > 0 ? qMin(delay, limit) : delay;
}

void PhoneCallHelper::configRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    QJsonObject answer;
    // An answer past the cap was cut off (aborted): it failed, whatever its status said.
    if (!readBody(reply, &answer) || statusOf(reply) != 200) {
        later(configRetry, &PhoneCallHelper::loadConfig);
        return;
    }
    host = answer.value(QStringLiteral("backend")).toString();
    callsUrl = QStringLiteral("http://") + host + QStringLiteral("/calls/list/") + encoded(login());
    disconnect(manager, &QNetworkAccessManager::finished, this, &PhoneCallHelper::configRequestFinished);
    connect(manager, &QNetworkAccessManager::finished, this, &PhoneCallHelper::callsRequestFinished);
    check();
}

void PhoneCallHelper::check()
{
    if (!enabled) {
        later(100, &PhoneCallHelper::check);
        return;
    }
    if (!Core::network()->isConnected()) {
        later(pollInterval, &PhoneCallHelper::check);
        return;
    }
    get(callsUrl, maxCallsBytes);
}

void PhoneCallHelper::callsRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    int delay = pollInterval;
    try {
        QJsonObject answer;
        if (!readBody(reply, &answer) || statusOf(reply) != 200) {
            delay = backOff(60000, 30000);
        } else {
            if (answer.value(QStringLiteral("status")).toString() != QLatin1String("OK")) {
                qCDebug(lcCore) << "NOT_AVAILABLE";
                delay = backOff(130000, 7000);
            } else {
                QSet<QString> seen;
                const QJsonArray calls = answer.value(QStringLiteral("calls")).toArray();
                for (const QJsonValue& value : calls) {
                    const QJsonObject call = value.toObject();
                    qCDebug(lcCore) << "Call found";
                    const QString phone = call.value(QStringLiteral("visitorPhone")).toString();
                    const QString vid =
                        QString::number(call.value(QStringLiteral("vid")).toDouble(), 'g', 12);
                    const QDateTime time =
                        QDateTime::fromString(call.value(QStringLiteral("time")).toString(), Qt::ISODate);

                    const bool known = activeCalls.contains(vid);
                    const QDateTime before = activeCalls.value(vid);
                    const bool sameTime = known && before == time;
                    const auto ended = endedCalls.constFind(vid);
                    const bool closedLater = ended != endedCalls.constEnd() && !(ended.value() < time);
                    qCDebug(lcCore) << "known" << known << "sameTime" << sameTime << "closedLater"
                                    << closedLater << phone << time << before;

                    activeCalls.insert(vid, time);
                    seen.insert(vid);
                    if (!sameTime && !closedLater) {
                        qCDebug(lcCore) << "Opening visitor tab";
                        emit Core::ui()->openVisitorTabByCall(vid, phone);
                    }
                }
                for (auto it = activeCalls.begin(); it != activeCalls.end();) {
                    if (seen.contains(it.key())) {
                        ++it;
                        continue;
                    }
                    const QString vid = it.key();
                    endedCalls.insert(vid, it.value());
                    it = activeCalls.erase(it);
                    emit Core::ui()->closeVisitorTabIfNotUsed(vid);
                }
                delay = pollInterval;
            }
        }
    } catch (...) {
        Log::caught(QStringLiteral("The calls list could not be handled"), VANTORELL_LOG_LOCATION());
        delay = backOff(600000, 30000);
    }
    later(delay, &PhoneCallHelper::check);
}
