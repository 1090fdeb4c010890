/*
 * Counts every Beep call in a process-wide counter and, when a sink is installed, also calls that
 * sink.
 */
#include "shell/Beep.h"

namespace brantel {

namespace {
std::function<void()>& sink()
{
    static std::function<void()> s;
    return s;
}
int& count()
{
    static int n = 0;
    return n;
}
}  // namespace

void Beep()
{
    ++count();
    if (sink()) sink()();
}

void SetBeepSink(std::function<void()> s) { sink() = std::move(s); }

int BeepCount() { return count(); }

}  // namespace brantel
