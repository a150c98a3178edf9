// The quick-responses editor over own lists of 500, 5,000 and 100,000 responses on 10 tags,
// styled by the application's sheet as in the program: the time to open it (updateInfo(),
// shown, and everything the event loop then does until it is painted), to filter it (a
// click on a chip of the tag bar, then the same chip again for every response), and to
// scroll it (the scroll bar moved to another place of the list), each with what the event
// loop does after it. Beside each opening the popup's opening over the same list, the figure
// an operator compares it with. The resident memory that the editor adds once open, and once
// scrolled through the list, with the response rows alive at the end: it should follow the
// rows in sight, not the list.
//
// Each count runs in a process of its own, so that the memory of one is not counted in
// the next.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/EditableLabel.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"
#include "support/ProcessMemory.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
constexpr int tagCount = 10;
constexpr int filterRounds = 5;
constexpr int scrollJumps = 20;

QList<QuickResponse*>* ownList(int count)
{
    auto* list = new QList<QuickResponse*>;
    for (int i = 0; i < count; ++i) {
        auto* r = new QuickResponse;
        r->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Some of them long enough to wrap.
        r->text =
            QStringLiteral("Response number %1 with a text of ordinary length for a chat with a visitor")
                .arg(i)
                .repeated(i % 7 == 0 ? 3 : 1);
        r->tags = QStringList{QStringLiteral("Tag %1").arg(i % tagCount)};
        r->updateShortText();
        list->append(r);
    }
    return list;
}

// What the event loop does before the operator's next action.
void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

double timedMs(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    settle();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double longest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double megabytes(long kilobytes)
{
    return kilobytes / 1024.0;
}

int rowsAlive(QWidget* editor)
{
    return editor->findChildren<QuickResponsesRow*>().size();
}

int run(int count)
{
    emit Core::network()->quickResponsesLoaded(ownList(count));
    settle();

    const long beforePopup = residentKilobytes();
    double popupMs = 0;
    long popupKb = 0;
    {
        QuickResponsesMenuPopup popup;
        popupMs = timedMs([&] {
            popup.updateInfo();
            popup.show();
            if (!QTest::qWaitForWindowExposed(&popup))
                std::fprintf(stderr, "the popup was not shown\n");
        });
        popupKb = residentKilobytes() - beforePopup;
    }
    settle();

    const long before = residentKilobytes();
    QuickResponsesEditor editor;
    const double openMs = timedMs([&] {
        editor.updateInfo();
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            std::fprintf(stderr, "the editor was not shown\n");
    });
    const long openKb = residentKilobytes() - before;
    const int rowsOpen = rowsAlive(&editor);

    QList<QuickResponsesTag*> chips;
    for (QuickResponsesTag* chip :
         editor.findChild<QWidget*>("categoriesLayout")->findChildren<QuickResponsesTag*>())
        if (chip->isVisible())
            chips << chip;
    std::vector<double> filters;
    for (int round = 0; round < filterRounds && !chips.isEmpty(); ++round) {
        QWidget* name = chips.at(round % chips.size())->findChild<EditableLabel*>("lbText");
        filters.push_back(timedMs([&] { QTest::mouseClick(name, Qt::LeftButton); }));
        filters.push_back(timedMs([&] { QTest::mouseClick(name, Qt::LeftButton); }));
    }

    // The list's (the import page has a scroll area of the same name).
    QScrollBar* bar =
        editor.findChild<QWidget*>("page")->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
    std::vector<double> scrolls;
    for (int jump = 1; jump <= scrollJumps; ++jump) {
        // Spread over the list and back and forth, as a dragged scroll bar goes.
        const int to = int(qint64(bar->maximum()) * ((jump * 7) % scrollJumps) / (scrollJumps - 1));
        scrolls.push_back(timedMs([&] { bar->setValue(to); }));
    }
    const long scrolledKb = residentKilobytes() - before;

    std::printf("editor %d open: %.1f ms, %.1fx popup (%.1f ms); resident +%.1f MB (popup +%.1f MB), "
                "%d rows built\n",
                count, openMs, openMs / std::max(popupMs, 1e-6), popupMs, megabytes(openKb),
                megabytes(popupKb), rowsOpen);
    std::printf("editor %d filter: median %.1f ms, longest %.1f ms\n", count, median(filters),
                longest(filters));
    std::printf("editor %d scroll: median %.1f ms, longest %.1f ms; resident +%.1f MB after %d jumps, "
                "%d rows alive\n",
                count, median(scrolls), longest(scrolls), megabytes(scrolledKb), scrollJumps,
                rowsAlive(&editor));
    std::fflush(stdout);
    editor.hide();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::max(1, std::atoi(argv[i]));
    if (counts.isEmpty())
        counts = {500, 5000, 100000};
    if (counts.size() > 1) {
        // One process per count.
        int failed = 0;
        for (int count : counts) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {QString::number(count)});
            child.waitForFinished(-1);
            failed += child.exitCode() != 0 || child.exitStatus() != QProcess::NormalExit;
        }
        return failed ? 1 : 0;
    }

    QTemporaryDir scratch;
    TestFiles::useHome(scratch.path());
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;vantorell.*=false");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(Images);
    QFile sheet(QStringLiteral(":/appStyle.css"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    Core::initialize();
    const int result = run(counts.first());
    Core::stopWorkers();
    return result;
}
