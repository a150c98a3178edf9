#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

// A name of this machine that resolves to a loopback address: the console counts a server
// so named as one elsewhere (Endpoints::isLoopbackHost takes only "localhost" and loopback
// addresses written out), while the test's servers still listen on loopback only. Null when
// the machine's own name resolves to anything but loopback addresses, or to no IPv4 one.
struct MachineName
{
    QString name;
    QHostAddress address;

    bool isNull() const { return name.isEmpty(); }

    static MachineName find()
    {
        const QString name = QHostInfo::localHostName();
        if (name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return {};
        MachineName found;
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        for (const QHostAddress& address : addresses) {
            if (!address.isLoopback())
                return {};
            if (found.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol)
                found = {name, address};
        }
        return found;
    }
};
