#pragma once

#include <QWidget>

class Visitor;

// Stands in for the chat tab until the real class lands.
class VisitorChatView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorChatView(Visitor* visitor);

    Visitor* visitor() { return visitorRecord; }

private:
    Visitor* visitorRecord;
};
