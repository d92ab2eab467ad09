#pragma once

// "halverin --add-to-xscreensaver": adds Halverin to the list of hacks in ~/.xscreensaver
// (starting the file from the daemon's defaults when there is none), or finds it there
// already. Says what it did in one line on standard output and returns 0; a file it cannot
// read or write stays as it was, with one line on standard error and 1. argv0 names the
// program in that line.
int AddToXScreenSaver(const char* argv0);
