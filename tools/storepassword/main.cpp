// vantorell-store-password: saves an operator's password in the session's secret service,
// filed as the console's network service reads it at start (service and key of
// CredentialStore), so that the console can sign in by itself.
//
//   printf '%s' PASSWORD | vantorell-store-password LOGIN
//
// The password is read from standard input, never from the command line (where other users
// of the machine could see it). Exit code 0 when it was saved, 1 on a usage error, 2 when no
// secret service could store it; nothing is ever written in the clear.
#include "Base/CredentialStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <qt5keychain/keychain.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || arguments.at(1).isEmpty() || arguments.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: printf '%s' PASSWORD | vantorell-store-password LOGIN\n";
        return 1;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        err << "vantorell-store-password: cannot read standard input\n";
        return 1;
    }
    QString password = QString::fromUtf8(input.readAll());
    // A line typed at the terminal ends with its line break, which is no part of it.
    if (password.endsWith(QLatin1Char('\n')))
        password.chop(1);
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);

    auto* job = new QKeychain::WritePasswordJob(CredentialStore::serviceName());
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(arguments.at(1));
    job->setTextData(password);
    int status = 2;
    QObject::connect(job, &QKeychain::Job::finished, &app, [&status, &err](QKeychain::Job* finished) {
        if (finished->error() == QKeychain::NoError)
            status = 0;
        else
            err << "vantorell-store-password: not saved: " << finished->errorString() << '\n';
        QCoreApplication::exit();
    });
    // Bounded like every wait on the secret service.
    QTimer::singleShot(30000, &app, [&err] {
        err << "vantorell-store-password: the secret service did not answer\n";
        QCoreApplication::exit();
    });
    job->start();
    app.exec();
    return status;
}
