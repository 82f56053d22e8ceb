// One installation at a time on a machine: two at once into one folder would
// delete each other's files. The turn is a mutex every installer of the
// machine shares.
#pragma once

#include "platform/types.h"

// How long an unattended run waits for another installation to finish, in
// milliseconds: ten minutes.
extern DWORD g_TurnWaitLimit;

// What taking the turn came to.
#define TURN_TAKEN 1
#define TURN_REFUSED 0  // the window's run: another installation is running (said so)
#define TURN_BUSY 2     // an unattended run waited its limit in vain (said so)

// Takes the turn: at once for the window, which says so when another
// installation runs, and after waiting at most g_TurnWaitLimit for an
// unattended run, which logs that it waits.
DWORD WaitForTurn(HWND owner);
// Lets go of the turn, if this process holds it. Every box that ends an
// attempt comes after it, so a box left open holds up no other installation.
void EndTurn();
