// The runtime's shell service commands: shortcut files and the folder dialog.
// Texts are in the local ANSI code page. COM must be initialised on the
// calling thread (InitRuntime does so).
#pragma once

#include "runtime/text.h"

// Saves a shell link (IShellLinkA) to target, shown with SW_SHOW, under
// linkPath; ".lnk" is appended when linkPath holds no '.'. Empty optional
// texts are left unset.
bool CreateShortcut(const TextValue& linkPath, const TextValue& target, const TextValue& description = {},
                    const TextValue& arguments = {}, const TextValue& workingFolder = {});

// The shell's folder dialog with an edit line, owned by the active window.
// The program's top-level windows are disabled while it is open; afterwards
// they get back their earlier enabled state and the earlier foreground and
// active windows are made so again. Returns the chosen folder without a
// trailing backslash, except a drive root ("D:\"); the empty text when the
// dialog is cancelled or the choice has no file-system path.
TextValue BrowseForFolder(const TextValue& title, bool includeFiles = false);
