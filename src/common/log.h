// The installation log: plain UTF-8 lines appended to the file named by
// "--log=", for deployment tools and the administrators who read what they
// did. Without that switch nothing is written, and a log that cannot be
// written never changes what the installation does.
#pragma once

#include "platform/types.h"

void OpenLog(const WCHAR *file);
// The name given to OpenLog, or null: the install checks it is none of its own.
const WCHAR *LogFileName();
void CloseLog();
// One line: a text from the system (a path, a name) after a label.
void LogText(const char *label, const WCHAR *text);
// One line: one of the program's own notes, in ASCII, after a label, as
// "target guard: nothing there yet".
void LogNote(const char *label, const char *note);
// One line for a step: "ok", or "failed" with the Win32 error code.
void LogStep(const char *step, DWORD succeeded, DWORD code);
// One line for a step skipped rather than made at a path cut short, with
// the folder that left no room for its name (when given): "font: not done,
// as the folder makes the path too long: C:\...".
void LogTooLong(const char *step, const WCHAR *folder);
