#include "common/turn.h"

#include "common/log.h"
#include "common/message.h"
#include "platform/kernel.h"
#include "platform/window.h"

DWORD g_TurnWaitLimit = 10 * 60 * 1000;

// The process's turn: null while it does not hold it.
static HANDLE g_Turn = NULL;

// An abandoned mutex is ours now: a run that ended without letting go has
// left whatever it left, which this run finds and finishes with.
static DWORD IsTaken(DWORD waited) { return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED; }

DWORD WaitForTurn(HWND owner) {
  HANDLE mutex = CreateMutexW(NULL, FALSE, L"Global\\KestrovaSetup");
  DWORD waited;
  // Without the mutex (no memory for it) the installation goes on alone.
  if (mutex == NULL) return TURN_TAKEN;
  waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_TIMEOUT && owner == NULL) {
    // Deployment tools retry a run that ends with "another installation is
    // in progress"; waiting for ever would hold up everything behind it.
    LogNote("turn", "another installation is running: waiting for it, at most 10 minutes");
    waited = WaitForSingleObject(mutex, g_TurnWaitLimit);
    LogNote("turn", waited == WAIT_TIMEOUT ? "given up, the other installation still runs" : "taken");
  }
  if (IsTaken(waited)) {
    g_Turn = mutex;
    return TURN_TAKEN;
  }
  /* result not examined: the handle is of no further use */
  CloseHandle(mutex);
  // A wait that failed outright tells nothing of another installation.
  if (waited != WAIT_TIMEOUT) return TURN_TAKEN;
  ShowMessageText(owner, IDS_BUSY, NULL, NULL, NULL);
  return owner == NULL ? TURN_BUSY : TURN_REFUSED;
}

void EndTurn() {
  if (g_Turn == NULL) return;
  /* results not examined: the process lets go of the mutex when it ends anyway */
  ReleaseMutex(g_Turn);
  CloseHandle(g_Turn);
  g_Turn = NULL;
}
