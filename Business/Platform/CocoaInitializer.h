#pragma once

// Prepares the native environment for the program's lifetime. On Linux there is nothing
// to prepare; the entry point still keeps one for its whole run.
class CocoaInitializer
{
public:
    CocoaInitializer();
    ~CocoaInitializer();
    CocoaInitializer(const CocoaInitializer&) = delete;
    CocoaInitializer& operator=(const CocoaInitializer&) = delete;
};
