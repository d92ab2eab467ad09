#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// No private temporary folder could be had. The caller must not write any temporary file.
class TempDirError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's private temporary folder, as an absolute path ending in '/'.
//
// Preferred folder: "$XDG_RUNTIME_DIR/halverin/" when XDG_RUNTIME_DIR is an absolute path to a
// directory of this user; otherwise "${TMPDIR:-/tmp}/halverin-UID/" (TMPDIR only when it is
// absolute). The folder is created with mode 0700 when missing and is used only when lstat shows
// a real directory (not a symlink) owned by this user with no group or other permissions.
//
// When the preferred folder exists but fails that check (planted by someone else, a symlink, a
// file, loose permissions), or the process asked for a folder of its own (UseOwnTempDir), a
// per-process folder "halverin-UID-XXXXXX" (a ProcessFolder, which a lock tells from an
// abandoned one) is made under the same parent and kept for the rest of the process
// (re-checked at each call, remade when it vanished or the parent changed): making it first
// removes the abandoned ones of this user under the same parent. When no private folder can be had,
// TempDirError is thrown, so that nothing is ever written outside a private folder.
//
// The environment is read afresh at every call; the checks cost a few system calls.
QString TempDir();

// From now on this process uses a per-process folder even when the preferred one is usable
// (or, given false, the preferred one again): copies of a program that run side by side then
// never touch each other's files.
void UseOwnTempDir(bool own = true);

// Removes this process's per-process folder, if it made one, with everything in it. Called
// when the run ends; the next TempDir() call would make a fresh one.
void RemoveOwnTempDir() noexcept;

// Whether path is a directory that is ours alone: lstat (so a symlink never passes), owned by
// the effective user, no permission bits for group or others.
bool IsPrivateDirectory(const QByteArray& path);
