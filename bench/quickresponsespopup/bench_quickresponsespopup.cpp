// Time per keystroke of the quick-response popup while it is shown, as the chat tab shows it
// (a frameless popup window above the message editor, styled by the application's sheet),
// for own lists of 100, 500 and 2,000 responses over 20 tags. A keystroke is the popup's
// filter() with the message text plus everything the event loop then does before the next
// key: the events the new rows posted, the layout, the paint, the deletion of what was
// replaced. Three kinds of keystroke: one more letter of a typed prefix (one response in twenty
// begins with it), the empty text (every response listed), and the letter after such a prefix
// that leaves no response matching (the categories alone; the prefix itself is typed before,
// untimed).
//
// The floor, in the same run and the same way: a QListView (rows of one height) over a
// QSortFilterProxyModel that keeps the same rows (the categories, then the responses that
// begin with the text) and filters them all again on every keystroke, shown in a window as
// large as the popup can be (shown first: a window shown after the popup would close it).
// One line per figure, with its floor and the ratio.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/Console.h"
#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"
#include "bench/support/BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
constexpr int tagCount = 20;
// The first words of the responses, one per tag: a typed prefix of one of them matches one
// response in twenty.
const char* const openings[tagCount] = {"Hello",    "Thanks",   "Shipping", "Returns",  "Payment",
                                        "Welcome",  "Sorry",    "Invoice",  "Delivery", "Account",
                                        "Password", "Order",    "Discount", "Gift",     "Warranty",
                                        "Cancel",   "Exchange", "Address",  "Tracking", "Bye"};
const QString typedPrefix = QStringLiteral("tracking n");
// No response begins with a part of the prefix followed by it.
const QString typedMiss = QStringLiteral("q");

enum class Typing
{
    Prefix,
    Empty,
    NoMatch,
};

const char* nameOf(Typing typing)
{
    switch (typing) {
    case Typing::Prefix:
        return "prefix";
    case Typing::Empty:
        return "empty";
    case Typing::NoMatch:
        return "no match";
    }
    return "";
}

QString textOf(int i)
{
    return QStringLiteral("%1 number %2 with a text of ordinary length for a chat with a visitor")
        .arg(QLatin1String(openings[i % tagCount]))
        .arg(i);
}

QList<QuickResponse*>* ownList(int count)
{
    auto* list = new QList<QuickResponse*>;
    for (int i = 0; i < count; ++i) {
        auto* r = new QuickResponse;
        r->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r->text = textOf(i);
        r->tags = QStringList{QStringLiteral("Tag %1").arg(i % tagCount, 2, 10, QLatin1Char('0'))};
        r->updateShortText();
        list->append(r);
    }
    return list;
}

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The text of keystroke k: the prefix typed a letter at a time (round again at its end), that
// with a letter that matches nothing, or the empty text every time.
QString typed(Typing typing, int k)
{
    switch (typing) {
    case Typing::Prefix:
        return typedPrefix.left(1 + k % typedPrefix.size());
    case Typing::NoMatch:
        return typedPrefix.left(1 + k % typedPrefix.size()) + typedMiss;
    case Typing::Empty:
        break;
    }
    return QString();
}

// What is shown before keystroke k, untimed: the prefix that the letter of no match follows.
QString shownBefore(Typing typing, int k)
{
    return typing == Typing::NoMatch ? typedPrefix.left(1 + k % typedPrefix.size()) : QString();
}

double perKeystroke(const std::function<void(const QString&)>& keystroke, Typing typing, int keystrokes)
{
    keystroke(typed(typing, 0)); // warm
    Bench::settle();
    std::vector<double> times;
    for (int k = 1; k <= keystrokes; ++k) {
        const QString text = typed(typing, k);
        const QString before = shownBefore(typing, k);
        if (!before.isNull()) {
            keystroke(before);
            Bench::settle();
        }
        QElapsedTimer timer;
        timer.start();
        keystroke(text);
        Bench::settle();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return medianMs(times);
}

// The floor's filter: categories always, responses that begin with the text (any case).
class PrefixProxy : public QSortFilterProxyModel
{
public:
    int categories = 0;
    QString prefix;
    // Every keystroke filters every row again and the view lays them out again.
    void setPrefix(const QString& text)
    {
        prefix = text;
        invalidate();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (row < categories)
            return true;
        return prefix.isEmpty() ||
               sourceModel()->index(row, 0, parent).data().toString().startsWith(prefix, Qt::CaseInsensitive);
    }
};
} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(
        argc, argv, Bench::ScratchHome | Bench::Widgets | Bench::Offscreen | Bench::NoDebugLines);
    // Styled as in the program.
    initConsoleResources();
    qApp->setStyleSheet(applicationStyleSheet());
    const int keystrokes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    Core::initialize();

    for (int count : {100, 500, 2000}) {
        // Handed to the store as the network service hands over an answer.
        emit Core::network()->quickResponsesLoaded(ownList(count));
        QuickResponsesHelper* store = Core::quickResponses();

        QStringList rows;
        for (const QString& tag : store->getTagResponsesMap()->keys())
            rows << tag;
        for (const QuickResponse* r : qAsConst(*store->getResponses()))
            rows << r->shortText;
        QStringListModel source(rows);
        PrefixProxy proxy;
        proxy.categories = store->getTagResponsesMap()->size();
        proxy.setSourceModel(&source);
        QListView floor;
        floor.setUniformItemSizes(true); // rows of one height, as the popup's
        floor.setModel(&proxy);
        // As large as the popup can be: its width, the screen's height.
        floor.resize(825, QGuiApplication::primaryScreen()->availableGeometry().height());
        floor.show();
        if (!QTest::qWaitForWindowExposed(&floor))
            return 1;

        // Last: a window shown after it would close the popup.
        QuickResponsesMenuPopup popup;
        popup.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup.setFocusPolicy(Qt::NoFocus);
        popup.updateInfo();
        popup.move(0, 0);
        popup.show();
        if (!QTest::qWaitForWindowExposed(&popup))
            return 1;

        for (Typing typing : {Typing::Prefix, Typing::Empty, Typing::NoMatch}) {
            const double shown =
                perKeystroke([&](const QString& text) { popup.filter(text); }, typing, keystrokes);
            const double bare =
                perKeystroke([&](const QString& text) { proxy.setPrefix(text); }, typing, keystrokes);
            if (!popup.isVisible() || !floor.isVisible()) {
                std::fprintf(stderr, "a window was hidden while measured\n");
                return 1;
            }
            std::printf("popup %d shown %s: %.2f ms, %.1fx listview (%.2f ms)\n", count, nameOf(typing),
                        shown, shown / std::max(bare, 1e-6), bare);
            std::fflush(stdout);
        }
    }
    Core::stopWorkers();
    return 0;
}
