#pragma once

#include <QUrl>
#include <QWebView>

// The transcript pane's web view, with the engine features the page may use switched on.
// It shows its own page only: nothing dropped on it and no move of the page's main frame
// takes it elsewhere (the pane feeds that one document); links go out through the page's
// delegation.
class Web : public QWebView
{
    Q_OBJECT
public:
    explicit Web(QWidget* parent = nullptr);

    // Loads the view's own page; a reload of it stays allowed.
    void loadOwnPage(const QUrl& address);
    // Whether the main frame shows a document of that page.
    bool showsOwnPage() const;
};
