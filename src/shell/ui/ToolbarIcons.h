#pragma once
// The main toolbar's image list: small pictures drawn in code, addressed by
// the picture numbers the command table and AdjustMenus use.
#include <QIcon>

namespace brantel {

// Picture numbers: 1 open, 2 close, 3 save, 4 print, 5 port map,
// 6 carburetor graph, 7 head graph, 8 measure, 9 colour, 10 colour (off),
// 11 unzoom, 12 keyboard entry, 13 test setup, 14 close window,
// 15 measuring a new test, 16 edit via keyboard, 17 edit via sensors,
// 18 test details, 21 editing via sensors, 22 editing via keyboard,
// 23 entering a new test by keyboard. Unknown numbers give an empty icon.
QIcon toolbarPicture(int picture);

// The program's window icon (a small flow bench gauge).
QIcon applicationIcon();

}  // namespace brantel
