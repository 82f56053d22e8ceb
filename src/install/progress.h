// How far a long step has come, told to the installation's watch. The program
// has one thread, so a long step itself lets the window answer as it goes,
// and learns from it whether the user has cancelled.
#pragma once

#include "install/install.h"

// One long step's measure: the bar moves from `From` by up to `Span` as the
// work done approaches the total.
struct Meter {
  const struct InstallWatch *Watch;  // null: nobody watches, nothing is shown or answered
  int From;
  int Span;
  ULONGLONG Total;
  ULONGLONG Done;  // the work of the pieces finished
  DWORD LastAnswer;
  DWORD Cancelled;  // the user has chosen to cancel
};

void ShowProgress(const struct InstallWatch *watch, int position);

// A step of `total` units of work begins, for which the bar moves from `from`
// to `to`.
void BeginMeasure(struct Meter *meter, int from, int to, ULONGLONG total);
// `partial` units of the piece at hand are done; `pieceDone`: the piece is
// whole. The bar moves and the window answers what waits for it, at most
// every 30 milliseconds. Nonzero once the user has chosen to cancel.
DWORD Measure(struct Meter *meter, ULONGLONG partial, DWORD pieceDone);
