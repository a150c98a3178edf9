/*
 * Hands the command line to runConsole and exits with its result.
 */
#include "Desktop/Console.h"

int main(int argc, char** argv)
{
    return runConsole(argc, argv);
}
