#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTime>

// One visitor of a customer's website as the console knows it. The service's records fill
// the public members directly; the views read them through the properties. A write through
// the object model stores only a changed value and then emits the property's signal.
class Visitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName READ DisplayNameWithSharp NOTIFY modified)
    Q_PROPERTY(QString browserName MEMBER browserName)
    Q_PROPERTY(QString browserType MEMBER browserType)
    Q_PROPERTY(QString city MEMBER city)
    Q_PROPERTY(QString country MEMBER country)
    Q_PROPERTY(QString countryCode MEMBER countryCode)
    Q_PROPERTY(QString state MEMBER state NOTIFY modified)
    Q_PROPERTY(QString currentOperator MEMBER currentOperator NOTIFY modified)
    Q_PROPERTY(QString currentPageTitle MEMBER currentPageTitle NOTIFY modified)
    Q_PROPERTY(QString currentUrl MEMBER currentUrl NOTIFY modified)
    Q_PROPERTY(QString customName MEMBER customName NOTIFY modified)
    Q_PROPERTY(QString ip MEMBER ip NOTIFY modified)
    Q_PROPERTY(QString jid MEMBER jid NOTIFY modified)
    Q_PROPERTY(QString operatorDisplayName MEMBER operatorDisplayName NOTIFY modified)
    Q_PROPERTY(QString keywords MEMBER keywords NOTIFY modified)
    Q_PROPERTY(QString name MEMBER name NOTIFY modified)
    Q_PROPERTY(QString organization MEMBER organization NOTIFY modified)
    Q_PROPERTY(QString os MEMBER os NOTIFY modified)
    Q_PROPERTY(QString referrer MEMBER referrer NOTIFY modified)
    Q_PROPERTY(QString viewedPages MEMBER viewedPages NOTIFY modified)
    Q_PROPERTY(QString visits MEMBER visits NOTIFY modified)
    Q_PROPERTY(QTime timeOnSite MEMBER timeOnSite NOTIFY modified)
    Q_PROPERTY(QString redirectingTo MEMBER redirectingTo)
    Q_PROPERTY(QString lastMessage MEMBER lastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(bool isTyping MEMBER isTyping NOTIFY isTypingChanged)
    // Shares the last message's signal but a write of the time alone stays silent.
    Q_PROPERTY(
        QTime lastMessageTime READ getLastMessageTime WRITE setLastMessageTime NOTIFY lastMessageChanged)
    Q_PROPERTY(bool isRedirecting MEMBER isRedirecting)
    Q_PROPERTY(int unreadCount MEMBER unreadCount NOTIFY modified)

public:
    explicit Visitor(QObject* parent = nullptr);

    QString browserName;
    QString browserType;
    QString browserVersion;
    QString state;
    QString cityEn;
    QString city;
    QString companyId;
    QString countryEn;
    QString country;
    QString countryCode;
    QString currentOperator;
    QString currentPageTitle;
    QString currentUrl;
    QString customName;
    QString id;
    QString inviteState;
    QString ip;
    QString jid;
    QString operatorDisplayName;
    QString keywords;
    QString name;
    QString organization;
    QString os;
    QString referrer;
    QTime timeOnSite;
    QString trigger;
    QString viewedPages;
    QString visits;
    QString lastMessage;
    QTime lastMessageTime;
    int unreadCount = 0;
    QString redirectingTo;
    bool isRedirecting = false;
    bool isTyping = false;
    QHash<QString, QString> customFields;

    Q_INVOKABLE QString DisplayName(bool appendVisitor = false, bool appendHash = false) const;
    // The display name wherever it is shown (tab, visitor list, notification, transcript,
    // details): without the directional formatting characters (embeddings, overrides,
    // isolates, marks) that a name can carry to show itself, and what stands beside it, in
    // another order than it has; and on one line, each line break, line or paragraph
    // separator and other control character a blank.
    QString shownName(bool appendVisitor = false, bool appendHash = false) const;
    // Any text shown as a name is (a file name, the address of a link): cleaned the same way.
    static QString shownText(const QString& text);
    Q_INVOKABLE QString vid();
    // The visitor identifier of an address: its node (the part before the first "@", the whole
    // address when it has none) in lower case, since XMPP compares nodes and domains without
    // regard to case: V1@VISITOR.EXAMPLE and v1@visitor.example are one visitor.
    static QString idOf(const QString& address);
    Q_INVOKABLE QString OsIcon() const;
    Q_INVOKABLE QString Country(QString language) const;
    Q_INVOKABLE QString City(QString language) const;
    Q_INVOKABLE QString BrowserIcon() const;

    // Takes over a newer record of the same visitor, keeping what only the console knows
    // (last message, unread count, redirect, typing) and the custom fields.
    void copyFrom(Visitor* visitor);
    QString DisplayNameWithSharp() const;

signals:
    void modified();
    void lastMessageChanged(QString value);
    void isTypingChanged();

public slots:
    void redirect(QString login);
    void confirmRedirect(bool ok);

private:
    QTime getLastMessageTime() const { return lastMessageTime; }
    void setLastMessageTime(const QTime& value);

    QString cachedVid;
};
