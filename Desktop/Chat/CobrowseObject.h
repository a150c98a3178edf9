#pragma once

#include <QObject>
#include <QString>

class Visitor;

// The co-browsing page's view of its chat tab, placed in the page's window object as
// `qvDesktop`: the page sends messages to the visitor, information lines to the transcript,
// its button state and its questions through it.
class CobrowseObject : public QObject
{
    Q_OBJECT
public:
    explicit CobrowseObject(Visitor* visitor);

    // Whether the page may act as the operator: send messages to the visitor and ask for a
    // redirect. Set by the view for each document; off until then.
    void setActing(bool acting) { this->acting = acting; }
    bool isActing() const { return acting; }

    Q_INVOKABLE void sendMessage(QString type, QString body, QString store);
    Q_INVOKABLE void pushInformation(QString message);
    Q_INVOKABLE void confirmRedirect();
    Q_INVOKABLE void stateChanged(QString b1, QString b2, QString b3);
    Q_INVOKABLE void loadStyleSheet(QString url);

signals:
    void onStateChanged(bool following, bool highlighting, bool canRedirect);
    void onInformation(QString message);
    void onConfirmRedirect();
    void onLoadStyleSheet(QString url);

private:
    Visitor* visitor;
    bool acting = false;
};
