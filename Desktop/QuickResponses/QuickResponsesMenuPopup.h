#pragma once

#include <QString>
#include <QWidget>

class QKeyEvent;

// Stands in for the quick-response popup until the real class lands.
class QuickResponsesMenuPopup : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesMenuPopup(QWidget* parent = nullptr) : QWidget(parent) {}
    void filter(QString) {}

public slots:
    void updateInfo() {}

signals:
    void responseSelected(QString text);
    void heightChanged();
    void keyPressed(QKeyEvent* e);
};
