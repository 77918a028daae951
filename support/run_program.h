// Starting a program, or opening a file with its associated program, through
// the shell's verb "Open".
#pragma once

#include <cstdint>

#include "runtime/text.h"

// showChoice: 0 normal, 1 hidden, 2 minimised without activation, 3 maximised;
// any other value normal. False only when the file does not exist.
bool RunProgram(const TextValue& path, const TextValue& arguments = {}, int32_t showChoice = 0);
// path and arguments: terminated wide text.
bool ShellOpenWide(const ByteSet& path, const ByteSet& arguments = {}, int32_t showChoice = 0);
