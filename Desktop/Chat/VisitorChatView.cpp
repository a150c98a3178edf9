#include "Desktop/Chat/VisitorChatView.h"

VisitorChatView::VisitorChatView(Visitor* visitor) : QWidget(nullptr), visitorRecord(visitor)
{
    setObjectName(QStringLiteral("VisitorChatView"));
}
