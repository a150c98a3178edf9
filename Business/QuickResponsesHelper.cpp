/*
 * Holds the operator's own quick responses, their tag map and sixteen colour slots, plus a cache
 * of other operators' responses. When the network connects with a different user than before, it
 * asks for the own list. quickResponsesLoaded takes that list over, frees the previous one, adds a
 * greeting when the list is empty, frees all slots and rebuilds the map. The rebuild gives the
 * slots to the tags in map order and emits loaded(). Other operators' lists arrive through
 * onResponsesLoaded into the cache, with their tags kept in first-seen order. Every style is built
 * from a palette row picked by the tag's slot, and a tag without a slot falls back to the last
 * one.
 */
#include "Business/QuickResponsesHelper.h"

#include "Business/Core.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"

#include <QSet>
#include <QUuid>

// Every free colour slot holds this name; isShownTag and shownTags keep it away from the editor
// and the popup.
const QString noTagMarker = QStringLiteral("364e91f3f268f0900bc3ee613f9f733e82aaed43");

namespace {
// Whitespace between style-sheet declarations, which the style sheet parser ignores.
const QString twelveSpaces = QString(12, QLatin1Char(' '));
}

// The three maps are owned here and deleted in the destructor; responses stays null until the
// first own list arrives.
QuickResponsesHelper::QuickResponsesHelper(QObject* parent)
    : QObject(parent), tagMap(new QMap<QString, QList<QuickResponse*>>),
      operatorTags(new QMap<QString, QStringList>),
      operatorResponses(new QMap<QString, QList<QuickResponse*>>)
{
    // The palette must be filled before any style is built.
    fillColors();
    Network* network = Core::network();
    // A state change reloads only on a connection whose user differs from the last one.
    connect(network, &Network::stateChanged, this, &QuickResponsesHelper::networkStateChanged);
    // The overload without an operator name carries the own list; the named one fills the cache.
    connect(network, qOverload<QList<QuickResponse*>*>(&Network::quickResponsesLoaded), this,
            &QuickResponsesHelper::quickResponsesLoaded);
    connect(network, qOverload<QString, QList<QuickResponse*>*>(&Network::quickResponsesLoaded), this,
            &QuickResponsesHelper::onResponsesLoaded);
}

QuickResponsesHelper::~QuickResponsesHelper()
{
    // Deletes the responses but keeps the list, which is deleted on the next line.
    clearQuickResponses();
    delete responses;
    // The cache owns its responses; operatorTags holds only strings.
    for (auto it = operatorResponses->begin(); it != operatorResponses->end(); ++it)
        qDeleteAll(it.value());
    delete operatorResponses;
    delete operatorTags;
    delete tagMap;
}

void QuickResponsesHelper::fillColors()
{
    // One row per slot: the background colour, then the border colour, at the same index as
    // slotNames.
    static const char* const colours[slotCount][2] = {
        {"rgb(183,255,246)", "rgb(165,245,235)"}, {"rgb(227,255,177)", "rgb(216,247,161)"},
        {"rgb(255,254,186)", "rgb(248,247,162)"}, {"rgb(251,223,223)", "rgb(250,210,210)"},
        {"rgb(255,236,195)", "rgb(248,227,181)"}, {"rgb(253,220,250)", "rgb(251,205,247)"},
        {"rgb(229,213,255)", "rgb(218,198,250)"}, {"rgb(215,232,255)", "rgb(203,223,251)"},
        {"rgb(227,245,252)", "rgb(213,240,251)"}, {"rgb(202,253,231)", "rgb(191,247,223)"},
        {"rgb(245,245,245)", "rgb(232,232,232)"}, {"rgb(178,231,253)", "rgb(159,221,247)"},
        {"rgb(200,220,220)", "rgb(180,200,200)"}, {"rgb(220,220,200)", "rgb(200,200,180)"},
        {"rgb(220,200,180)", "rgb(200,180,160)"}, {"rgb(190,210,190)", "rgb(170,190,170)"},
    };
    for (int i = 0; i < slotCount; ++i) {
        palette[i][0] = QString::fromLatin1(colours[i][0]);
        palette[i][1] = QString::fromLatin1(colours[i][1]);
    }
}

// Takes an index from 0 to slotCount - 1; callers clamp it. For example, makeTagStyle(2) uses
// palette[2][0] as the background and palette[2][1] as the border.
QString QuickResponsesHelper::makeTagStyle(int i)
{
    return QStringLiteral("QFrame#frmTag {") + twelveSpaces + QStringLiteral("border-radius: 4px;") +
           twelveSpaces + QStringLiteral("background-color: ") + palette[i][0] + QLatin1Char(';') +
           twelveSpaces + QStringLiteral("border: 1px solid ") + palette[i][1] + QLatin1Char(';') +
           twelveSpaces + QLatin1Char('}');
}

QString QuickResponsesHelper::makeMenuTagStyle(int i)
{
    return QStringLiteral("QLabel#lbColor {") + twelveSpaces + QStringLiteral("background-color: ") +
           palette[i][0] + QLatin1Char(';') + twelveSpaces + QStringLiteral("border-right: 1px solid #ccc;") +
           twelveSpaces + QLatin1Char('}');
}

QString QuickResponsesHelper::makeMenuResponseStyle(int i)
{
    return QStringLiteral("QLabel#lbColor {") + twelveSpaces + QStringLiteral("background-color: ") +
           palette[i][0] + QLatin1Char(';') + twelveSpaces + QStringLiteral("border: 1px solid #ccc;") +
           twelveSpaces + QLatin1Char('}');
}

// Returns slotCount when no slot holds the tag; callers test for that or clamp it to the last
// slot.
int QuickResponsesHelper::indexOf(QString tag)
{
    for (int i = 0; i < slotCount; ++i)
        if (slotNames[i] == tag)
            return i;
    return slotCount;
}

QList<QuickResponse*>* QuickResponsesHelper::getResponses()
{
    return responses;
}

QMap<QString, QList<QuickResponse*>>* QuickResponsesHelper::getTagResponsesMap()
{
    return tagMap;
}

// QMap keeps its keys sorted, so the slots follow name order. For example, tags "b" and "a" give
// slot 0 to "a" and slot 1 to "b". Slots past the number of keys keep their earlier names;
// quickResponsesLoaded frees them first.
void QuickResponsesHelper::rebuildTagResponsesMap()
{
    tagMap->clear();
    if (responses) {
        for (QuickResponse* response : qAsConst(*responses)) {
            // Null entries in the list are skipped.
            if (!response)
                continue;
            // An empty tag is what a response saved without tags reads back as: no tag at all.
            for (const QString& tag : qAsConst(response->tags))
                if (!tag.isEmpty())
                    (*tagMap)[tag].append(response);
        }
    }
    int j = 0;
    for (auto it = tagMap->cbegin(); it != tagMap->cend() && j < slotCount; ++it, ++j)
        slotNames[j] = it.key();
    // Emitted only once the map and the slot names agree.
    emit loaded();
}

// A new tag takes the first free slot. When all sixteen are taken, it gets the last slot's style
// without a slot name, and getStyleFor clamps to that same slot later.
QString QuickResponsesHelper::addNewTag(QString name)
{
    for (int i = 0; i < slotCount; ++i) {
        if (slotNames[i] == noTagMarker) {
            slotNames[i] = name;
            return makeTagStyle(i);
        }
    }
    return makeTagStyle(slotCount - 1);
}

// An unknown name changes nothing; a known one frees its slot.
void QuickResponsesHelper::removeTag(QString name)
{
    const int i = indexOf(name);
    if (i < slotCount)
        slotNames[i] = noTagMarker;
}

// The slot, and so the colour, stays with the tag under its new name.
void QuickResponsesHelper::renameTag(QString oldName, QString newName)
{
    const int i = indexOf(oldName);
    if (i < slotCount)
        slotNames[i] = newName;
}

QString QuickResponsesHelper::vacantTagName(const QString& base) const
{
    // Hidden names count as taken. For example, with "Sales" and "Sales (1)" in the map, base
    // "Sales" yields "Sales (2)".
    auto taken = [this](const QString& name) { return !isShownTag(name) || tagMap->contains(name); };
    if (!taken(base))
        return base;
    for (int n = 1;; ++n) {
        const QString name = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!taken(name))
            return name;
    }
}

QString QuickResponsesHelper::retag(const QString& oldName, const QString& newName)
{
    if (!tagMap->contains(oldName) || newName.isEmpty() || newName.contains(QLatin1Char(',')))
        return QString();
    // The vacant name is chosen while oldName is still in the map.
    const QString name = vacantTagName(newName);
    // The responses move under the new key in one step.
    const QList<QuickResponse*> tagged = tagMap->take(oldName);
    tagMap->insert(name, tagged);
    for (QuickResponse* response : tagged) {
        const int at = response->tags.indexOf(oldName);
        // The tag is replaced at the same position, so the tag that colours the response stays the
        // same.
        if (at >= 0)
            response->tags[at] = name;
    }
    // The slot follows the rename, so the colour does not change.
    renameTag(oldName, name);
    return name;
}

bool QuickResponsesHelper::deleteTag(const QString& name)
{
    if (shownTags(tagMap->keys()).size() < 2)
        return false;
    // The first shown key in map order other than name receives the responses that would be left
    // without a tag.
    QString other;
    for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it) {
        if (it.key() != name && isShownTag(it.key())) {
            other = it.key();
            break;
        }
    }
    // A copy: the loop may append to the map entry of other.
    const QList<QuickResponse*> tagged = tagMap->value(name);
    for (QuickResponse* response : tagged) {
        response->tags.removeOne(name);
        // A response keeps at least one tag: it moves to the first other tag.
        if (shownTags(response->tags).isEmpty() && !other.isEmpty()) {
            // The whole list is replaced, so any hidden entries left on the response go as well.
            response->tags = QStringList{other};
            (*tagMap)[other].append(response);
        }
    }
    // The key and the slot go only after every response has been rehomed.
    tagMap->remove(name);
    removeTag(name);
    return true;
}

QStringList QuickResponsesHelper::tagsToAdd(const QStringList& allTags, const QStringList& tags)
{
    // Both lists may be long (the server's, not the row's): a set for the look-ups.
    const QSet<QString> taken(tags.cbegin(), tags.cend());
    QStringList extra;
    for (const QString& tag : allTags)
        if (!taken.contains(tag))
            extra.append(tag);
    return extra;
}

bool QuickResponsesHelper::replaceTag(QStringList& tags, const QString& replaced, const QString& picked)
{
    // qMax turns a missing replaced (-1) into position 0. For example, replacing "b" with "c" in
    // ["a","b"] gives index 1, then ["a"], then ["a","c"].
    const int at = qMax(0, tags.indexOf(replaced));
    const bool was = tags.removeOne(replaced);
    tags.insert(at, picked);
    return was;
}

bool QuickResponsesHelper::addTag(QStringList& tags, const QString& picked)
{
    // Only shown tags count against the limit; an empty or marker entry takes no place.
    if (shownTags(tags).size() >= maxTagsPerResponse)
        return false;
    tags.insert(0, picked);
    return true;
}

bool QuickResponsesHelper::dropTag(QStringList& tags, const QString& tag)
{
    // The short-circuit means that nothing is removed while one or no shown tag remains. For
    // example, ["a"] with drop "a" stays ["a"] and returns false.
    return shownTags(tags).size() > 1 && tags.removeOne(tag);
}

QString QuickResponsesHelper::getStyleFor(QString tag)
{
    // An unknown tag (indexOf gives 16) is drawn with slot 15.
    return makeTagStyle(qMin(indexOf(tag), slotCount - 1));
}

QString QuickResponsesHelper::getColorFor(QString tag, bool isCategory)
{
    const int i = qMin(indexOf(tag), slotCount - 1);
    // The category style has only a right border; the response style has a full border.
    return isCategory ? makeMenuTagStyle(i) : makeMenuResponseStyle(i);
}

QString QuickResponsesHelper::getStyleFor(QString login, QString tag)
{
    // A tag of the own list keeps its own colour on every page; the others' tags that the
    // own list does not have are told apart by their place among that operator's tags.
    const int owned = indexOf(tag);
    // An own tag keeps its own colour, so the other pages match the own list.
    if (owned < slotCount)
        return makeTagStyle(owned);
    const int position = operatorTags->value(login).indexOf(tag);
    // A tag missing from that operator's list, or at position 16 or later, uses slot 15.
    return makeTagStyle(position >= 0 && position < slotCount ? position : slotCount - 1);
}

void QuickResponsesHelper::load(QString login)
{
    // The request is a signal of Network; the answer comes back through onResponsesLoaded.
    emit Core::network()->loadQuickResponses(login);
}

bool QuickResponsesHelper::responsesInCache(QString login)
{
    // Still true after clearQuickResponses(login), which empties the entry but keeps it.
    return operatorResponses->contains(login);
}

QList<QuickResponse*> QuickResponsesHelper::getResponses(QString login)
{
    return operatorResponses->value(login);
}

QStringList QuickResponsesHelper::getTags(QString login)
{
    return operatorTags->value(login);
}

void QuickResponsesHelper::clearQuickResponses()
{
    // Before the first load there is nothing to delete.
    if (!responses)
        return;
    qDeleteAll(*responses);
    // The list itself stays allocated and owned here.
    responses->clear();
}

void QuickResponsesHelper::clearQuickResponses(QString login)
{
    auto it = operatorResponses->find(login);
    if (it == operatorResponses->end())
        return;
    qDeleteAll(it.value());
    // The entry stays in the map with an empty list.
    it.value().clear();
}

void QuickResponsesHelper::clearTagColorsArray()
{
    // Every slot becomes free; tags get slots again only through a rebuild or addNewTag.
    for (QString& name : slotNames)
        name = noTagMarker;
}

void QuickResponsesHelper::networkStateChanged()
{
    // A disconnect keeps lastLogin, so reconnecting as the same user loads nothing.
    if (!Core::network()->isConnected())
        return;
    const QString login = Core::network()->loginFields().user;
    if (login != lastLogin) {
        lastLogin = login;
        // The call without a login asks for the own list.
        emit Core::network()->loadQuickResponses();
    }
}

void QuickResponsesHelper::quickResponsesLoaded(QList<QuickResponse*>* received)
{
    // A null list is ignored, and the current list is kept.
    if (!received)
        return;
    // The same list received again is not freed.
    if (responses && responses != received) {
        // The tag map points into the old list; it is rebuilt below.
        tagMap->clear();
        qDeleteAll(*responses);
        delete responses;
    }
    clearTagColorsArray();
    responses = received;
    // An empty list gets one greeting response with a fresh id, so the map always ends up with at
    // least one tag.
    if (responses->isEmpty()) {
        auto* greeting = new QuickResponse(nullptr);
        greeting->tags = QStringList{tr("Greetings")};
        greeting->text = tr("How can I help you?");
        greeting->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        greeting->updateShortText();
        responses->append(greeting);
    }
    rebuildTagResponsesMap();
}

void QuickResponsesHelper::onResponsesLoaded(QString inOperatorName, QList<QuickResponse*>* inResponses)
{
    // Frees the earlier responses of this operator. The tag list is not cleared, so tags from
    // earlier loads stay and new ones are appended after them.
    clearQuickResponses(inOperatorName);
    QList<QuickResponse*>& cached = (*operatorResponses)[inOperatorName];
    QStringList& tags = (*operatorTags)[inOperatorName];
    if (inResponses) {
        // The list is the server's, of any length: a set tells the tags already held.
        QSet<QString> known(tags.cbegin(), tags.cend());
        for (QuickResponse* response : qAsConst(*inResponses)) {
            if (!response)
                continue;
            // The cache takes ownership of each non-null response.
            cached.append(response);
            for (const QString& tag : qAsConst(response->tags)) {
                if (!tag.isEmpty() && !known.contains(tag)) {
                    known.insert(tag);
                    tags.append(tag);
                }
            }
        }
        // The responses are now the cache's; the list that carried them is not kept.
        delete inResponses;
    }
    // Emitted even for a null list, which leaves an empty cache entry.
    emit loaded(inOperatorName);
}
