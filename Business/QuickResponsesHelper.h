#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QuickResponse;

// The reserved tag name that marks a free colour slot (and, in the editor, the filter that
// shows every response). Never sent to the server.
extern const QString noTagMarker;

// The process-wide store of quick responses: the operator's own list with its tag map, a
// cache of other operators' responses for the import, and the sixteen colour slots that
// give every tag its colour. Interface thread only; the own list and the tag map are live
// containers that the popup reads and the editor changes in place.
class QuickResponsesHelper : public QObject
{
    Q_OBJECT
public:
    explicit QuickResponsesHelper(QObject* parent = nullptr);
    ~QuickResponsesHelper() override;

    static constexpr int slotCount = 16;

    QList<QuickResponse*>* getResponses();
    QMap<QString, QList<QuickResponse*>>* getTagResponsesMap();
    void rebuildTagResponsesMap();

    QString addNewTag(QString name);
    void removeTag(QString name);
    void renameTag(QString oldName, QString newName);

    QString getStyleFor(QString tag);
    QString getColorFor(QString tag, bool isCategory);
    QString getStyleFor(QString login, QString tag);

    void load(QString login);
    bool responsesInCache(QString login);
    QList<QuickResponse*> getResponses(QString login);
    QStringList getTags(QString login);

    // The tag owning each slot, for inspection.
    QString slotName(int index) const { return slotNames[index]; }

    int indexOf(QString tag);
    void clearQuickResponses();
    void clearTagColorsArray();

signals:
    void loaded();
    void loaded(QString inOperatorName);

private slots:
    void networkStateChanged();
    void quickResponsesLoaded(QList<QuickResponse*>* responses);
    void onResponsesLoaded(QString inOperatorName, QList<QuickResponse*>* inResponses);

private:
    void fillColors();
    QString makeTagStyle(int index);
    QString makeMenuTagStyle(int index);
    QString makeMenuResponseStyle(int index);
    void clearQuickResponses(QString login);

    QString lastLogin;
    QString palette[slotCount][2];
    QString slotNames[slotCount];
    QList<QuickResponse*>* responses = nullptr;
    QMap<QString, QList<QuickResponse*>>* tagMap;
    QMap<QString, QStringList>* operatorTags;
    QMap<QString, QList<QuickResponse*>>* operatorResponses;
};
