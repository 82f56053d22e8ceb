// Target preparation and payload transfer, in this order: the only steps
// whose failure stops an installation. Each shows its own message and gives
// 0 on failure, 1 when it is done.
#pragma once

#include "install/guard.h"
#include "install/progress.h"

DWORD LocatePayload(HWND owner, struct TargetPaths *paths);
// Each measures its work on the meter (whose watch may be null). The proof
// and the copy stop when the user cancels them; the deletes run to their end.
DWORD ExamineTarget(HWND owner, struct TargetPaths *paths, struct Meter *meter);
DWORD RecoverEarlierRun(HWND owner, struct TargetPaths *paths, struct Meter *meter);
DWORD TransferPayload(HWND owner, struct TargetPaths *paths, struct Meter *meter);
DWORD ReplaceTarget(HWND owner, struct TargetPaths *paths, struct Meter *meter);
