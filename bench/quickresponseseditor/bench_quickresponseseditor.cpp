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
//
// "hostile" runs what a stranger's server may send instead, each in a process of its own:
// an own list of 20,000 responses each with a tag of its own, another operator's 5,000
// responses on the import page, and one response with 3,000 tags (on the import page and in
// the own list). For each the longest stall of the interface thread (the longest time its
// 1 ms timer could not fire) from the operator's action until the event loop is idle, the
// resident memory added and the chips or rows built; for the editor also the opening of the
// picker of the tags the tag bar has no chip for, for the import page the median round trip
// through the event loop (a repaint) once it is filled.
//
//   build/bin/bench_quickresponseseditor [responses...]
//   build/bin/bench_quickresponseseditor hostile

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/Console.h"
#include "Desktop/QuickResponses/EditableLabel.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesImport.h"
#include "Desktop/QuickResponses/QuickResponsesImportRow.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Network/Network.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "bench/support/BenchSupport.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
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

double timedMs(const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    Bench::settle();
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

// The longest time the interface thread's 1 ms timer could not fire from the start of
// action (run from within the event loop) until the loop has been idle for a while.
double longestStallMs(const std::function<void()>& action)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    bool done = false;
    QTimer::singleShot(0, [&] {
        last = clock.nsecsElapsed();
        action();
        done = true;
    });
    tick.start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Then what the action left for the loop (layouts, paints, deferred deletes).
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    worst = std::max(worst, clock.nsecsElapsed() - last);
    return worst / 1e6;
}

QuickResponse* response(int i, const QStringList& tags)
{
    auto* r = new QuickResponse;
    r->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r->text = QStringLiteral("Response number %1 from the server").arg(i);
    r->tags = tags;
    r->updateShortText();
    return r;
}

QStringList manyTags(int count)
{
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << QStringLiteral("Tag %1").arg(i, 5, 10, QLatin1Char('0'));
    return tags;
}

int chipsIn(QWidget* widget)
{
    return widget->findChildren<QuickResponsesTag*>().size();
}

// The editor opened over the own list, as the chat tab's button opens it.
void openEditor(const char* what, QList<QuickResponse*>* list)
{
    emit Core::network()->quickResponsesLoaded(list);
    Bench::settle();
    const long before = residentKilobytes();
    QuickResponsesEditor editor;
    const double stall = longestStallMs([&] {
        editor.updateInfo();
        editor.show();
    });
    QWidget* bar = editor.findChild<QWidget*>("categoriesLayout");
    std::printf("editor over %s: longest stall %.1f ms; resident +%.1f MB; %d chips in the tag bar, %d in "
                "the rows, %d rows built\n",
                what, stall, megabytes(residentKilobytes() - before), chipsIn(bar),
                chipsIn(editor.findChild<QWidget*>("page")) - chipsIn(bar), rowsAlive(&editor));
    // The tags without a chip, offered for picking.
    if (auto* more = editor.findChild<QPushButton*>("cmdMoreTags"); more && more->isVisible()) {
        const double picker = longestStallMs([&] { more->click(); });
        std::printf("editor over %s: the picker of the other tags, longest stall %.1f ms\n", what, picker);
    }
    std::fflush(stdout);
    editor.hide();
}

// The import page showing another operator's list, chosen by the operator.
void openImport(const char* what, QList<QuickResponse*>* list)
{
    const QString login = QStringLiteral("other");
    emit Core::network()->quickResponsesLoaded(login, list);
    Bench::settle();
    const long before = residentKilobytes();
    QuickResponsesEditor editor;
    auto* operators = new QVector<Operator*>;
    auto* op = new Operator;
    op->login = login;
    operators->append(op);
    emit Core::network()->operatorsLoaded(operators);
    editor.show();
    editor.findChild<QStackedWidget*>("stackedWidget")->setCurrentIndex(1);
    if (!QTest::qWaitForWindowExposed(&editor))
        std::fprintf(stderr, "the editor was not shown\n");
    Bench::settle();
    auto* page = editor.findChild<QuickResponsesImport*>("importWidget");
    auto* operatorList = page->findChild<QListWidget*>("lwOperators");
    const double stall = longestStallMs([&] { operatorList->setCurrentRow(0); });
    const long filledKb = residentKilobytes() - before;
    std::vector<double> trips;
    for (int i = 0; i < 20; ++i)
        trips.push_back(timedMs([&] { editor.update(); }));
    std::printf("import page over %s: longest stall %.1f ms; resident +%.1f MB; %d rows built, %d chips; "
                "round trip median %.1f ms, longest %.1f ms\n",
                what, stall, megabytes(filledKb), page->findChildren<QuickResponsesImportRow*>().size(),
                chipsIn(page), median(trips), longest(trips));
    std::fflush(stdout);
    editor.hide();
}

int runHostile(const QString& what)
{
    if (what == QLatin1String("tagbar")) {
        auto* list = new QList<QuickResponse*>;
        const QStringList tags = manyTags(20000);
        for (int i = 0; i < tags.size(); ++i)
            list->append(response(i, {tags.at(i)}));
        openEditor("20,000 responses with a tag each", list);
    } else if (what == QLatin1String("import")) {
        auto* list = new QList<QuickResponse*>;
        const QStringList tags = manyTags(5000);
        for (int i = 0; i < tags.size(); ++i)
            list->append(response(i, {tags.at(i)}));
        openImport("5,000 responses", list);
    } else if (what == QLatin1String("chips")) {
        openImport("a response with 3,000 tags", new QList<QuickResponse*>{response(0, manyTags(3000))});
        openEditor("a response with 3,000 tags", new QList<QuickResponse*>{response(0, manyTags(3000))});
    }
    return 0;
}

int run(int count)
{
    emit Core::network()->quickResponsesLoaded(ownList(count));
    Bench::settle();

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
    Bench::settle();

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
    QStringList runs;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("hostile"))
            runs << QStringLiteral("tagbar") << QStringLiteral("import") << QStringLiteral("chips");
        else if (arg.toInt() > 0 || arg.startsWith(QLatin1Char('-')))
            runs << QString::number(std::max(1, arg.toInt()));
        else
            runs << arg;
    }
    if (runs.isEmpty())
        runs = QStringList{QStringLiteral("500"), QStringLiteral("5000"), QStringLiteral("100000")};
    if (runs.size() > 1) {
        // One process per run.
        int failed = 0;
        for (const QString& one : qAsConst(runs)) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QString::fromLocal8Bit(argv[0]), {one});
            child.waitForFinished(-1);
            failed += child.exitCode() != 0 || child.exitStatus() != QProcess::NormalExit;
        }
        return failed ? 1 : 0;
    }

    const Bench::Application bench(
        argc, argv, Bench::ScratchHome | Bench::Widgets | Bench::Offscreen | Bench::NoLogLines);
    // Styled as in the program.
    initConsoleResources();
    qApp->setStyleSheet(applicationStyleSheet());
    Core::initialize();
    const int count = runs.first().toInt();
    const int result = count > 0 ? run(count) : runHostile(runs.first());
    Core::stopWorkers();
    return result;
}
