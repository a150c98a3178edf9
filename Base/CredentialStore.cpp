#include "Base/CredentialStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <qt5keychain/keychain.h>

#include <memory>

namespace {
// qtkeychain runs its jobs one at a time through a queue object of its own, made on the
// thread that starts the first job and not safe across threads: a job of the interface
// thread that ends while the network thread's queue handles it crashes. So every job runs
// on the application's thread, whoever asks.
void onKeychainThread(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}
} // namespace

QString CredentialStore::serviceName()
{
    return QStringLiteral("Vantorell Desktop Application");
}

QString CredentialStore::bugReportServiceName()
{
    return QStringLiteral("Vantorell Desktop Application bug report");
}

void CredentialStore::read(const QString& service, const QString& key, QObject* context,
                           std::function<void(const Answer&)> done)
{
    if (key.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [done] { done(Answer()); }, Qt::QueuedConnection);
        return;
    }
    QPointer<QObject> receiver(context);
    onKeychainThread([service, key, receiver, done] {
        if (!receiver)
            return;
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        // Taken on the job's thread, where it is released once it has finished; handed to
        // done on the context's.
        auto answer = std::make_shared<Answer>();
        QObject::connect(job, &QKeychain::Job::finished, [answer](QKeychain::Job* finished) {
            if (finished->error() == QKeychain::NoError) {
                answer->result = Answer::Found;
                answer->secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
            } else {
                answer->result =
                    finished->error() == QKeychain::EntryNotFound ? Answer::Missing : Answer::Failed;
                answer->error = finished->errorString();
            }
        });
        QObject::connect(job, &QKeychain::Job::finished, receiver.data(), [answer, done] { done(*answer); });
        job->start();
    });
}

void CredentialStore::write(const QString& service, const QString& key, const QString& secret,
                            std::function<void(const QString& error)> done)
{
    if (key.isEmpty())
        return;
    onKeychainThread([service, key, secret, done] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
            if (done)
                done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
        });
        job->start();
    });
}
