#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QEvent;
class Visitor;

// How many of a page's calls of one kind go through in each window of time; the rest are
// dropped. The window starts at its first call. Its clock is CobrowseObject's.
class PageCallBound
{
public:
    static constexpr qint64 minute = 60 * 1000;

    PageCallBound(int calls, qint64 windowMs) : calls(calls), window(windowMs) {}

    // Whether one more call goes through now; for a dropped call, *firstDropped tells whether
    // it is the first of its window (the one to log).
    bool take(bool* firstDropped = nullptr);

private:
    const int calls;
    const qint64 window;
    qint64 since = 0;
    int taken = 0;
    bool started = false;
    bool dropped = false;
};

// What the co-browsing page's calls on `qvDesktop` come to, for the view. The page never
// gets this object: a script may call any signal of the object it is given, which emits it.
class CobrowseEvents : public QObject
{
    Q_OBJECT
signals:
    void onStateChanged(bool following, bool highlighting, bool canRedirect);
    void onInformation(QString message);
    void onConfirmRedirect();
    void onLoadStyleSheet(QString url);
};

// The co-browsing page's view of its chat tab, placed in the page's window object as
// `qvDesktop`: the page sends messages to the visitor, information lines to the transcript,
// its button state and its questions through it. The engine shows a page every slot, signal,
// invokable and property of the object, QObject's own included, so it has no members of its
// own but the invokables; it cannot be renamed or freed from a page (its owner deletes it
// directly), and has no children, which the page would see by name.
class CobrowseObject : public QObject
{
    Q_OBJECT
    // Read-only in place of QObject's writable one: the page cannot rename the object.
    Q_PROPERTY(QString objectName READ noName CONSTANT)
public:
    explicit CobrowseObject(Visitor* visitor);

    // Not for the page: public methods that are not invokable are not shown to it.
    const CobrowseEvents* events() const { return &relay; }

    // Information lines a page may add to the transcript: so many a minute, each so long at
    // most; the rest are dropped.
    static constexpr int informationLinesPerMinute = 20;
    static constexpr int informationLineLength = 500;
    // Messages the page may send as the operator: about as many as one could make by hand
    // (two a second: the page's commands follow the operator's clicks and typing), none
    // longer than this; the rest are dropped.
    static constexpr int messagesPerMinute = 120;
    static constexpr int messageLength = 32 * 1024;
    // The clock of the page's bounds, in milliseconds (a seam for tests).
    static void setClock(std::function<qint64()> clock);
    static qint64 now();

    Q_INVOKABLE void sendMessage(QString type, QString body, QString store);
    Q_INVOKABLE void pushInformation(QString message);
    Q_INVOKABLE void confirmRedirect();
    Q_INVOKABLE void stateChanged(QString b1, QString b2, QString b3);
    Q_INVOKABLE void loadStyleSheet(QString url);

protected:
    bool event(QEvent* event) override;

private:
    QString noName() const { return QString(); }

    QPointer<Visitor> visitor;
    CobrowseEvents relay; // no parent: a child would be shown to the page
    PageCallBound information{informationLinesPerMinute, PageCallBound::minute};
    PageCallBound messages{messagesPerMinute, PageCallBound::minute};
    PageCallBound longMessages{0, PageCallBound::minute}; // for its log line only
};
