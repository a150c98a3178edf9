#pragma once

#include <QPlainTextEdit>
#include <QSize>

class QKeyEvent;

// The chat tab's message field: Return or Enter sends, Up opens the quick responses.
class MessageEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MessageEditor(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

    QSize sizeHint() const override { return QSize(-1, 40); }

public slots:
    void keyPressEvent(QKeyEvent* e) override;

signals:
    void sendMessage();
    void sendUp();
};
