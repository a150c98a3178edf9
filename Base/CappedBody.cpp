/*
 * Holds a reply's body up to a cap; one byte beyond it drops the body and aborts the reply.
 */
#include "Base/CappedBody.h"

#include <QNetworkReply>

#include <utility>

void CappedBody::start(qint64 cap)
{
    body.clear();
    limit = cap;
    over = false;
}

void CappedBody::take(QNetworkReply* reply)
{
    if (over)
        return;
    // With a cap of 100 and 60 bytes held, this reads at most 41.
    body += reply->read(limit + 1 - body.size());
    if (body.size() > limit) {
        over = true;
        body.clear();
        reply->abort();
    }
}

QByteArray CappedBody::release()
{
    return std::exchange(body, QByteArray());
}
