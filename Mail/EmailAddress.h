/*
 * Holds a mailbox's address and optional display name as two plain strings; no member checks or
 * encodes them, so any header or command safety is handled where they are used.
 */
#pragma once

#include <QObject>
#include <QString>

// A mailbox: an address with an optional display name.
class EmailAddress : public QObject
{
    Q_OBJECT
public:
    explicit EmailAddress(const QString& address = QString(), const QString& name = QString());

    QString getAddress() const { return m_address; }
    QString getName() const { return m_name; }
    void setAddress(const QString& address) { m_address = address; }
    void setName(const QString& name) { m_name = name; }

private:
    QString m_name;
    QString m_address;
};
