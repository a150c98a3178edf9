/*
 * Turns the exception being handled into log text by rethrowing it and matching the thrown type.
 */
#include "Base/CaughtException.h"

#include <exception>

QString caughtExceptionText()
{
    const std::exception_ptr caught = std::current_exception();
    if (!caught)
        return QStringLiteral("no exception");
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (const char* text) {
        return QString::fromLocal8Bit(text);
    } catch (const QString& text) {
        return text;
    } catch (...) {
    }
    // Any other thrown type ends here.
    return QStringLiteral("unknown exception");
}
