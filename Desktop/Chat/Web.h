#pragma once

#include <QWebView>

// The transcript pane's web view, with the engine features the page may use switched on.
class Web : public QWebView
{
    Q_OBJECT
public:
    explicit Web(QWidget* parent = nullptr);
};
