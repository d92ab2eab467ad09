#pragma once

#include <QByteArray>

// The program word a screen-saver daemon's list should run for this executable: installedName
// itself when the daemon, looking in its hack folders and then along PATH, finds this very
// executable under that name (an installed copy, whose description the daemon then shows);
// else the executable's full path (a build tree, a private prefix).
QByteArray HackProgramForThisExecutable(const QByteArray& installedName);
