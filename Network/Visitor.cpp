/*
 * Gives the visitor record its read-only views: the name chosen for display and its one-line form
 * without directional characters, the lower-cased identifier taken from an address, icon keys for
 * the operating system and the browser, and country and city picked by language. copyFrom takes
 * over a newer record's fields and emits modified. The redirect slots hold a pending target until
 * it is confirmed. vid computes its identifier from jid and keeps it once it is non-empty.
 */
#include "Network/Visitor.h"

#include <algorithm>

Visitor::Visitor(QObject* parent) : QObject(parent) {}

// customName wins whatever the flags are; otherwise appendVisitor wins over appendHash. Example:
// with id "42" and no custom name, (false, true) gives "#42", and (true, true) gives the
// translated "Visitor #" followed by "42".
QString Visitor::DisplayName(bool appendVisitor, bool appendHash) const
{
    if (!customName.isEmpty())
        return customName;
    if (appendVisitor)
        return tr("Visitor #") + id;
    if (appendHash)
        return QStringLiteral("#") + id;
    return id;
}

namespace {
// Arabic letter mark, left-to-right and right-to-left marks, embeddings, the pop, overrides
// and isolates.
bool directional(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// Line and paragraph separators and the control characters (line feed, carriage return,
// next line, tab, escape, ...): each would break a name over lines or garble it.
bool breaking(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool unshown(QChar c)
{
    return directional(c) || breaking(c);
}
} // namespace

QString Visitor::shownName(bool appendVisitor, bool appendHash) const
{
    return shownText(DisplayName(appendVisitor, appendHash));
}

// A name with nothing to remove is returned as it is. Otherwise a new string is built: directional
// characters are dropped and each breaking one becomes a single blank. Example: "a\r\nb" gives "a
// b", but "a\n\rb" gives "a  b", since only a line feed right after a carriage return is folded.
QString Visitor::shownText(const QString& name)
{
    if (std::none_of(name.cbegin(), name.cend(), unshown))
        return name;
    QString shown;
    shown.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (directional(c))
            continue;
        // A carriage return and its line feed are one break, so one blank.
        if (c == QLatin1Char('\n') && i > 0 && name.at(i - 1) == QLatin1Char('\r'))
            continue;
        shown += breaking(c) ? QChar(QLatin1Char(' ')) : c;
    }
    return shown;
}

QString Visitor::DisplayNameWithSharp() const
{
    return DisplayName(false, true);
}

// Once the cache is filled, a later change of jid, including one made by copyFrom, is not seen
// here. An empty result is recomputed on each call.
QString Visitor::vid()
{
    if (cachedVid.isEmpty())
        cachedVid = idOf(jid);
    return cachedVid;
}

// Example: "V1@x" gives "v1", "@x" gives an empty id, and an address with no "@" is lower-cased
// whole.
QString Visitor::idOf(const QString& address)
{
    const int at = address.indexOf(QLatin1Char('@'));
    return (at < 0 ? address : address.left(at)).toLower();
}

// The comparisons are exact and case-sensitive. Any other value, such as "windows 10", is returned
// unchanged as its own key.
QString Visitor::OsIcon() const
{
    if (os == QLatin1String("windows") || os == QLatin1String("windows xp"))
        return QStringLiteral("xp");
    if (os == QLatin1String("windows 7") || os == QLatin1String("windows 8") ||
        os == QLatin1String("windows 8.1"))
        return QStringLiteral("win7");
    if (os == QLatin1String("linux"))
        return QStringLiteral("linux");
    if (os == QLatin1String("mac") || os == QLatin1String("iOS") || os == QLatin1String("ios"))
        return QStringLiteral("mac");
    if (os == QLatin1String("android"))
        return QStringLiteral("android");
    return os;
}

// Any language but "en", empty included, gets the other-language field.
QString Visitor::Country(QString language) const
{
    return language == QLatin1String("en") ? countryEn : country;
}

QString Visitor::City(QString language) const
{
    return language == QLatin1String("en") ? cityEn : city;
}

// Matching is by substring, ignoring case, and the first entry in table order wins. Example: a
// name containing both "chrome" and "safari" gives "chrome". With no match the browser name itself
// is returned.
QString Visitor::BrowserIcon() const
{
    static const struct
    {
        const char* word;
        const char* icon;
    } icons[] = {{"explorer", "ie"},   {"chrome", "chrome"},   {"firefox", "firefox"},
                 {"safari", "safari"}, {"android", "android"}, {"opera", "opera"}};
    for (const auto& entry : icons) {
        if (browserName.contains(QLatin1String(entry.word), Qt::CaseInsensitive))
            return QString::fromLatin1(entry.icon);
    }
    return browserName;
}

// A null or identical source changes nothing but still emits modified.
void Visitor::copyFrom(Visitor* visitor)
{
    if (!visitor || visitor == this) {
        emit modified();
        return;
    }
    browserName = visitor->browserName;
    browserType = visitor->browserType;
    browserVersion = visitor->browserVersion;
    state = visitor->state;
    cityEn = visitor->cityEn;
    city = visitor->city;
    companyId = visitor->companyId;
    countryEn = visitor->countryEn;
    country = visitor->country;
    countryCode = visitor->countryCode;
    currentOperator = visitor->currentOperator;
    currentPageTitle = visitor->currentPageTitle;
    currentUrl = visitor->currentUrl;
    customName = visitor->customName;
    id = visitor->id;
    inviteState = visitor->inviteState;
    ip = visitor->ip;
    jid = visitor->jid;
    operatorDisplayName = visitor->operatorDisplayName;
    keywords = visitor->keywords;
    name = visitor->name;
    organization = visitor->organization;
    os = visitor->os;
    referrer = visitor->referrer;
    timeOnSite = visitor->timeOnSite;
    trigger = visitor->trigger;
    viewedPages = visitor->viewedPages;
    visits = visitor->visits;
    emit modified();
}

void Visitor::redirect(QString login)
{
    isRedirecting = true;
    redirectingTo = login;
}

void Visitor::confirmRedirect(bool ok)
{
    Q_UNUSED(ok)
    isRedirecting = false;
    currentOperator = redirectingTo;
}

void Visitor::setLastMessageTime(const QTime& value)
{
    if (lastMessageTime != value)
        lastMessageTime = value;
}
