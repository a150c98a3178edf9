#pragma once

// A server the console counts as elsewhere (a front end, a file server): https on loopback
// under this machine's own name, with a certificate for that name from an authority of the
// test's own.

#include "support/MachineName.h"
#include "support/TestAuthority.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QTemporaryDir>

#include <memory>

class ServerElsewhere
{
public:
    // Null when the machine's name does not serve (the case skips).
    const MachineName machine = MachineName::find();
    // Not listening yet: the case adds its routes and starts it at machine.address.
    LoopbackHttpServer server;

    // Makes the authority and the server's certificate; a trusted authority is trusted in
    // this process, so that the console's connections verify.
    bool prepare(bool trusted = true)
    {
        authority = std::make_unique<TestAuthority>(dir.path(), trusted ? QStringLiteral("Elsewhere CA")
                                                                        : QStringLiteral("Untrusted CA"));
        if (!authority->isValid() || !authority->issue(machine.name, QStringLiteral("server")))
            return false;
        if (trusted)
            authority->trustInThisProcess();
        server.setCertificate(authority->certificate("server"), authority->key("server"));
        return true;
    }
    QString errorString() const { return authority ? authority->errorString() : QString(); }

private:
    QTemporaryDir dir;
    std::unique_ptr<TestAuthority> authority;
};
