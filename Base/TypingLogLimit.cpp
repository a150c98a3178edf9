/*
 * Gives each visitor a fixed one-second window opened by its first preview, admits up to perSecond
 * previews in it, and refuses the rest until the window has passed.
 */
#include "Base/TypingLogLimit.h"

#include <QElapsedTimer>

namespace {
constexpr qint64 windowMs = 1000;
// Visitors whose window has passed are forgotten once this many are kept.
constexpr int keptVisitors = 1024;
} // namespace

bool TypingLogLimit::admit(const QString& visitor, qint64 nowMs)
{
    // Pruned only at 1024 kept visitors, and only expired windows go, so the map can still grow
    // past that while windows are live.
    if (windows.size() >= keptVisitors) {
        for (auto it = windows.begin(); it != windows.end();) {
            if (nowMs - it->start >= windowMs)
                it = windows.erase(it);
            else
                ++it;
        }
    }
    Window& window = windows[visitor];
    // A count of zero marks an entry just inserted. With perSecond 3, previews at 0, 100 and 200
    // ms pass, one at 300 ms is refused, and one at 1000 ms opens a new window.
    if (window.count == 0 || nowMs - window.start >= windowMs) {
        window.start = nowMs;
        window.count = 0;
    }
    if (window.count >= perSecond)
        return false;
    ++window.count;
    return true;
}

bool TypingLogLimit::admit(const QString& visitor)
{
    // One clock for every instance, started on the first call.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return admit(visitor, clock.elapsed());
}

QString TypingLogLimit::clipped(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    int cut = length;
    // With length 200, a high surrogate at index 199 makes the cut 199.
    if (text.at(cut - 1).isHighSurrogate()) // never half a surrogate pair
        --cut;
    return text.left(cut) + QStringLiteral(" ... [%1 characters in all]").arg(text.size());
}
