#pragma once

#include "saver/Settings.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

// The show's choices a command line makes for one run, over the stored settings, in the manner
// of a screen-saver daemon's hacks (XScreenSaver starts them with the options its settings
// window has chosen):
//   -photo-source builtin|photos|both   -photo-folder DIR   -fit whole|fill|stretch
//   -subfolders, -no-subfolders   -captions, -no-captions   -backdrop, -no-backdrop
//   -pause SECONDS
// A name takes one dash or two, in any case. A value is the next argument ("-fit fill") or
// follows '=' ("--fit=fill"); the next argument is no value when it looks like an option itself
// (a dash and a letter, or two dashes), so "-fit -root" leaves -root to the daemon. A folder
// whose name starts with a dash is written "./-name" or after '='.
struct ShowOptions {
    std::optional<qint32> photoSource;  // PhotoSourceKind
    std::optional<QString> photoFolder; // absolute; "~" stands for the home folder
    std::optional<bool> photoSubfolders;
    std::optional<qint32> photoFit; // PhotoFitKind
    std::optional<bool> photoBackdrop;
    std::optional<bool> photoCaptions;
    std::optional<qint32> waitBetweenFrames; // brought into 0..60 as the stored value is

    // One line for each option given without a usable value; its setting keeps what was
    // stored, and the show still runs (under a daemon a refusal would leave a black monitor).
    QStringList problems;
    // Whether any of these options stood on the command line.
    bool given = false;
};

// Reads the show's options wherever they stand and takes them out of argv with their values,
// as the toolkit does with its own: the other arguments keep their order, argc shrinks and
// argv[argc] stays null, so that what is left reads as it did without them. An option given
// twice counts with its last value.
ShowOptions TakeShowOptions(int& argc, char** argv);

// The settings of this run: the options override the loaded ones, in memory only. A folder
// makes the source the user's photographs (that one folder) unless a source is given too.
void ApplyShowOptions(const ShowOptions& options, SaverSettings& settings);

// Writes each problem on a line of its own, after the program's name.
void ReportShowOptionProblems(const ShowOptions& options, const char* program,
                              std::FILE* out = stderr);
