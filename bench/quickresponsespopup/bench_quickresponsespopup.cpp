// Time per keystroke of the quick-response popup: every change of the message text rebuilds
// the main menu from scratch (one widget per category and per matching response) and the
// old rows are deleted on the next pass of the event loop. Measured for own lists of 100,
// 500 and 2,000 responses over 20 tags, typing a text that every response matches, then
// one that none matches (categories only). Each figure is the median over the keystrokes
// of the time for filter() plus what the event loop does before the next key: the events
// the new rows posted and the deferred deletion of the rows they replaced.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
QList<QuickResponse*>* ownList(int count)
{
    auto* list = new QList<QuickResponse*>;
    for (int i = 0; i < count; ++i) {
        auto* r = new QuickResponse;
        r->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r->text = QStringLiteral("response number %1 with a text of ordinary length for a chat").arg(i);
        r->tags = QStringList{QStringLiteral("Tag %1").arg(i % 20)};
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

double perKeystroke(QuickResponsesMenuPopup& popup, const QString& text, int keystrokes)
{
    std::vector<double> times;
    for (int k = 0; k < keystrokes; ++k) {
        const QString typed = text.left(1 + k % text.size());
        QElapsedTimer timer;
        timer.start();
        popup.filter(typed);
        // What the event loop does before the next key: its posted events, then the
        // deferred deletion of the rows that were replaced.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return medianMs(times);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Styled as in the program: every row is polished against the application's sheet.
    Q_INIT_RESOURCE(resources);
    QFile sheet(QStringLiteral(":/appStyle.css"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    const int keystrokes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    Core::initialize();
    std::printf("responses  rows  all match ms/key  none match ms/key\n");
    std::fflush(stdout);
    for (int count : {100, 500, 2000}) {
        // Handed to the store as the network service hands over an answer.
        emit Core::network()->quickResponsesLoaded(ownList(count));
        QuickResponsesMenuPopup popup;
        popup.updateInfo();
        const double all = perKeystroke(popup, QStringLiteral("response number"), keystrokes);
        const int rows = popup.mainMenu()->count();
        const double none = perKeystroke(popup, QStringLiteral("xyz"), keystrokes);
        std::printf("%9d  %4d  %17.2f  %17.2f\n", count, rows, all, none);
        std::fflush(stdout);
    }
    Core::stopWorkers();
    return 0;
}
