// The page's start, in this order: the page's two interfaces on window
// (kvirbel for the program, Module for Emscripten), every part's events,
// the keys shown on a touch screen, the screen fitted, the stored tables
// checked, the offline copy followed, and then the program loaded.

window.kvirbel = kvirbel;
window.Module = programModule;
startKeys();
startScreen();
// Before the touch keys: a hidden tab wakes the program before a key held
// is let go.
startProgram();
startRecording();
startScores();
startNotice();
startTouch();
fit();
followPixelRatio();
checkTables();
offline.start();
loadProgram();
