/*
 * Builds a visitor-list difference as raw XML bytes: a fixed revision, comma-separated ids, then
 * one visitor element per record. reply wraps that content in an iq result that carries the
 * caller's id.
 */
#include "support/VisitorListSample.h"

namespace VisitorListSample {

QByteArray content(int records)
{
    QByteArray xml = "<revision>123456</revision><ids>";
    for (int i = 0; i < records; ++i)
        xml += (i ? "," : "") + QByteArray::number(i) + "abcdef";
    xml += "</ids><visitors>";
    for (int i = 0; i < records; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The index i recurs in currentUrl, jid, timeOnSite and the Order value, so records differ
        // and record i's jid starts with ids entry i; city_ru and country_ru are UTF-8 byte
        // sequences, chatState and os carry surrounding spaces, and the Phone value is
        // entity-escaped markup.
        xml +=
            "<visitor><browserName>Firefox</browserName><browserType>desktop</browserType>"
            "<browserVersion>120.0</browserVersion><chatState> browse </chatState><city_en>Moscow</city_en>"
            "<city_ru>\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0</city_ru><companyId>17</companyId>"
            "<country_en>Russia</country_en><country_ru>\xd0\xa0\xd0\xbe\xd1\x81\xd1\x81\xd0\xb8\xd1\x8f</"
            "country_ru>"
            "<country_code>RU</country_code><currentOperator>Anna</currentOperator>"
            "<currentPageTitle>Shop &amp; more</currentPageTitle><currentUrl>https://shop.example/item/" +
            n +
            "</currentUrl><customName></customName><inviteState>none</inviteState><ip>10.0.0.1</ip><jid>" +
            n +
            "abcdef@visitor.chat.test</jid><operatorDisplayName>Anna A</operatorDisplayName><org>ACME</org>"
            "<os> Windows 10 </os><referrer>https://search.example/?q=x</referrer><timeOnSite>" +
            n +
            "</timeOnSite><trigger>t</trigger><viewedPages>3</viewedPages><visits>2</visits>"
            "<keys><key><name>Order</name><value>" +
            n +
            "</value></key><key><name>Phone</name>"
            "<value>&lt;a href='tel:1'&gt;1&lt;/a&gt;</value></key></keys></visitor>";
    }
    xml += "</visitors>";
    return xml;
}

QByteArray reply(int records, const QByteArray& id)
{
    // id goes into the single-quoted attribute as it is, without escaping.
    return "<iq xmlns='jabber:client' type='result' id='" + id +
           "' from='chat.test' to='anna@chat.test/Vantorell'><query xmlns='consultant:visitorlistdiff'>" +
           content(records) + "</query></iq>";
}

} // namespace VisitorListSample
