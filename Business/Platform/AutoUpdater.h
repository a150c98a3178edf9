#pragma once

// The update checker as the windows see it: one operation that starts a background check.
// Never deleted through this interface.
class AutoUpdater
{
public:
    virtual void checkForUpdates() = 0;

protected:
    ~AutoUpdater() = default;
};
