#pragma once

#include <QByteArray>

class QNetworkReply;

// A reply's body taken in as it arrives, never more than a cap: a body past the cap (one that
// never ends, or a small compressed one that decodes to gigabytes) ends its reply and is
// dropped, so that no more than the cap is ever held.
class CappedBody
{
public:
    // Ready for a new reply of at most cap bytes.
    void start(qint64 cap);
    // Reads what the reply holds, up to one byte over the cap, which aborts it.
    void take(QNetworkReply* reply);
    bool tooLarge() const { return over; }
    qint64 cap() const { return limit; }
    // The body taken so far, handed over (empty when it was too large).
    QByteArray release();

private:
    QByteArray body;
    qint64 limit = 0;
    bool over = false;
};
