/*
 * Reads and writes secrets in the platform's secret service through qtkeychain jobs that delete
 * themselves once finished, with the insecure fallback turned off. read hands an Answer to done on
 * the thread of its context object, always after it returns; readAndWait runs read inside a local
 * event loop bounded by a timer; write reports an error string, empty on success.
 */
#include "Network/CredentialStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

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
    // An empty key never reaches the keychain, but done still runs, queued, with a default Answer.
    if (key.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [done] { done(Answer()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // context is the receiver: done runs on its thread, and not at all once context is gone.
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        Answer answer;
        if (finished->error() == QKeychain::NoError) {
            answer.result = Answer::Found;
            answer.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        } else {
            // Missing (no entry saved) is told apart from Failed (the store could not answer).
            answer.result = finished->error() == QKeychain::EntryNotFound ? Answer::Missing : Answer::Failed;
            answer.error = finished->errorString();
        }
        done(answer);
    });
    job->start();
}

CredentialStore::Answer CredentialStore::readAndWait(const QString& service, const QString& key,
                                                     int timeoutMs)
{
    QEventLoop loop;
    Answer answer;
    // Preset, so that a time-out returns this answer unchanged.
    answer.result = Answer::Failed;
    answer.error = QStringLiteral("the secret service did not answer");
    bool answered = false;
    // The loop is the context: an answer after the timeout finds no receiver.
    read(service, key, &loop, [&](const Answer& given) {
        answer = given;
        answered = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A quit() before exec() would not end the loop, so an answer that came already skips it.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

void CredentialStore::write(const QString& service, const QString& key, const QString& secret,
                            std::function<void(const QString& error)> done)
{
    // Dropped without calling done.
    if (key.isEmpty())
        return;
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    // With no context, done runs on the job's thread; it may be empty.
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
        if (done)
            done(finished->error() == QKeychain::NoError ? QString() : finished->errorString());
    });
    job->start();
}
