#pragma once
// The short warning sound that goes before a refusal or a warning box. Logic
// code calls Beep(); the desktop program installs the sound, headless runs
// only count it (tests read the count).
#include <functional>

namespace brantel {

void Beep();
void SetBeepSink(std::function<void()> sink);  // nullptr: no sound
int BeepCount();                               // beeps since the program started

}  // namespace brantel
