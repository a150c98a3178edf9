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

// The store's free-slot marker may still arrive as a tag name from the server, and a
// response saved without a tag comes back with one empty tag (its category is empty, or has
// doubled commas): neither is shown as a tag, offered for picking, nor written back.
inline bool isShownTag(const QString& tag)
{
    return !tag.isEmpty() && tag != noTagMarker;
}

inline QStringList shownTags(QStringList tags)
{
    tags.removeAll(noTagMarker);
    tags.removeAll(QString());
    return tags;
}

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
    // Tags one response may carry.
    static constexpr int maxTagsPerResponse = 3;

    QList<QuickResponse*>* getResponses();
    QMap<QString, QList<QuickResponse*>>* getTagResponsesMap();
    void rebuildTagResponsesMap();

    QString addNewTag(QString name);
    void removeTag(QString name);
    void renameTag(QString oldName, QString newName);

    // The editor's tag rules, on the tag map and the responses it holds.
    // base itself when no tag has that name (and it is a shown name), else the first free
    // "base (n)".
    QString vacantTagName(const QString& base) const;
    // Renames the tag oldName to the vacant name nearest newName, on every response it tags
    // and in its colour slot; gives the name it got, or a null string when nothing was
    // renamed (no such tag, an empty name, or a comma, which would split the tag on the
    // server).
    QString retag(const QString& oldName, const QString& newName);
    // Deletes the tag name from the map, its responses and its colour slot; a response left
    // without a shown tag moves to the first other shown tag. False, and nothing changed,
    // when fewer than two tags are shown: the last tag stays.
    bool deleteTag(const QString& name);

    // The rules of one response's tags (a row of the editor).
    // The tags of allTags that tags does not hold yet, in that order: those it may take.
    static QStringList tagsToAdd(const QStringList& allTags, const QStringList& tags);
    // Puts picked in the place of replaced (first when tags does not hold it); whether
    // replaced was there.
    static bool replaceTag(QStringList& tags, const QString& replaced, const QString& picked);
    // Adds picked first, so that it gives the response its colour; false when the response
    // has its most tags already.
    static bool addTag(QStringList& tags, const QString& picked);
    // Takes tag off; false when tags does not hold it or it is the last shown one, which stays.
    static bool dropTag(QStringList& tags, const QString& tag);

    QString getStyleFor(QString tag);
    QString getColorFor(QString tag, bool isCategory);
    QString getStyleFor(QString login, QString tag);

    void load(QString login);
    bool responsesInCache(QString login);
    QList<QuickResponse*> getResponses(QString login);
    QStringList getTags(QString login);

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
