#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <QWidget>

class QTranslator;

// The interface event hub: windows and widgets reach each other through its signals, so
// that none holds a pointer to another. It also owns the interface language, the
// incoming-message sound and the two ways the event loop ends. Interface thread only,
// except the two phone-call signals, which arrive from the phone-call watcher's thread.
class UIHelper : public QObject
{
    Q_OBJECT
public:
    explicit UIHelper(QObject* parent = nullptr);

    bool isActive();
    void playSound();
    void installLanguage();
    QString language();
    void flash();
    void stopFlash();

    // Stored by the main window each time it is shown.
    void setWindowId(WId id);

signals:
    void openChat(QString id, bool activate);
    void createTab(QString tabId, bool closable);
    void activateTab(QString tabId);
    void closeTab(QString tabId);
    void setTabContent(QString tabId, QWidget* widget);
    void setTabName(QString tabId, QString name);
    void setTabIcon(QString tabId, QString imagePath);
    void highlight(QString tabId);
    void highlightCall(QString tabId);
    void showMainWindow();
    void loginWindowClosed();
    void updateOnlineCount();
    void showLoginWindow(bool enableAutologin);
    void update();
    void languageChanged();
    void restrating();
    void openVisitorTabByCall(QString vid, QString phone);
    void closeVisitorTabIfNotUsed(QString vid);

public slots:
    void exit();
    void setLanguage(QString language, bool restart);
    void setLanguage(QString language);
    void restart();

private slots:
    void onUpdate();

private:
    WId winId = 0;
    QString currentLanguage;
    QVector<QTranslator*> translators;
};
