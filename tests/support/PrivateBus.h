#pragma once

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>

// A session bus of the test's own: a dbus-daemon started before the application object and
// made the process's session bus, stopped when the test ends.
class PrivateBus
{
public:
    PrivateBus()
    {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out)
            return;
        char address[1024] = {0};
        char pidText[64] = {0};
        const bool read = fgets(address, sizeof address, out) && fgets(pidText, sizeof pidText, out);
        pclose(out);
        if (!read)
            return;
        pid = pid_t(atol(pidText));
        QByteArray value(address);
        value = value.trimmed();
        if (pid <= 0 || value.isEmpty())
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", value.constData(), 1);
        ok = true;
    }
    ~PrivateBus()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ok = false;

private:
    pid_t pid = 0;
};
