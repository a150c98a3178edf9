#pragma once

// The console's whole run: configures the application, builds the services, runs the main
// window until the event loop ends with a code other than 1 (1 rebuilds the window, as a
// language change asks), then stops the worker threads. Returns the process exit code.
int runConsole(int argc, char** argv);

#include <QString>

// Registers the compiled-in resources of the libraries (images, style sheet); for main and
// for programs and tests that build windows without runConsole.
void initConsoleResources();

// The application style sheet from ":/appStyle.css", read up to its first NUL byte; empty
// when the resource cannot be read.
QString applicationStyleSheet();
