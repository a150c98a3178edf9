#pragma once

// What the benchmarks' processes share: the set-up before and around the application object,
// and letting the event loop finish what an action queued before it is timed or measured.

#include <QByteArray>
#include <QCoreApplication>
#include <QFlags>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace Bench {

enum Part
{
    // HOME, XDG_CONFIG_HOME and the working directory in a scratch folder, so that settings,
    // the file log and everything else the services touch stay there; the chat domain on
    // loopback.
    ScratchHome = 0x1,
    // A QApplication; else a QCoreApplication.
    Widgets = 0x2,
    // The offscreen platform unless one is given.
    Offscreen = 0x4,
    // No debug lines from the services (they would cost more than what is measured).
    NoDebugLines = 0x8,
    // No debug or info lines, and none at all of the console's own categories.
    NoLogLines = 0x10,
    // The console's application and organization names, which its settings are kept under.
    ConsoleNames = 0x20,
    // Standard output line by line: each figure as soon as it is known.
    LineBuffered = 0x40,
};
Q_DECLARE_FLAGS(Parts, Part)

// The application object of a benchmark's main() with the parts it asks for, each set before
// the object where the toolkit reads it then. The scratch folder is removed after the object.
class Application
{
public:
    Application(int& argc, char** argv, Parts parts);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The scratch folder; empty without ScratchHome.
    QString scratch() const;

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QCoreApplication> app;
};

// What the event loop does before the operator's next action: posted events and deferred
// deletions, a few rounds.
void settle();

// Waits for the condition; a wait that runs out is reported, and the figures are then suspect.
template <typename Condition> bool waitFor(Condition condition, int ms)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    std::fprintf(stderr, "a wait ran out after %d ms\n", ms);
    return false;
}

// The services' addresses for the console's core, all on loopback: the chat domain, the web
// front end at frontEnd, the rest where nothing answers.
void useLoopbackServices(const QByteArray& frontEnd = "http://127.0.0.1:9");

} // namespace Bench

Q_DECLARE_OPERATORS_FOR_FLAGS(Bench::Parts)
