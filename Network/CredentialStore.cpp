#include "Network/CredentialStore.h"

#include "Network/Diagnostics.h"
#include "Network/LogLocation.h"

#include <QDebug>

#include <qt5keychain/keychain.h>

QString CredentialStore::serviceName()
{
    return QStringLiteral("Vantorell Desktop Application");
}

void CredentialStore::read(const QString& login, QObject* context, std::function<void(const QString&)> done)
{
    if (login.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [done] { done(QString()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(serviceName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(login);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        QString password;
        if (finished->error() == QKeychain::NoError) {
            password = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        } else if (finished->error() != QKeychain::EntryNotFound) {
            const QString text =
                QStringLiteral("The saved password could not be read from the secret service: ") +
                finished->errorString();
            qWarning().noquote() << text;
            Diagnostics::Log(text + VANTORELL_LOG_LOCATION_OF("read"));
        }
        done(password);
    });
    job->start();
}

void CredentialStore::write(const QString& login, const QString& password)
{
    if (login.isEmpty())
        return;
    auto* job = new QKeychain::WritePasswordJob(serviceName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(login);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, [](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError)
            return;
        const QString text =
            QStringLiteral("The password was not saved: no secret service could store it (") +
            finished->errorString() + QLatin1Char(')');
        qWarning().noquote() << text;
        Diagnostics::Log(text + VANTORELL_LOG_LOCATION_OF("write"));
    });
    job->start();
}
