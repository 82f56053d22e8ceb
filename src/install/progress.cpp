#include "install/progress.h"

#include "platform/kernel.h"

void ShowProgress(const struct InstallWatch *watch, int position) {
  if (watch != NULL) watch->Progress(watch->Context, position);
}

void BeginMeasure(struct Meter *meter, int from, int to, ULONGLONG total) {
  meter->From = from;
  meter->Span = to - from;
  meter->Total = total;
  meter->Done = 0;
  meter->LastAnswer = GetTickCount();
}

DWORD Measure(struct Meter *meter, ULONGLONG partial, DWORD pieceDone) {
  ULONGLONG done = meter->Done + partial;
  if (pieceDone) meter->Done = done;
  // Every 30 ms: well within the 5 s after which Windows calls a window
  // hung, and rarely enough that the work does not slow down (under Wine each
  // look at the messages is a round trip to the wine server).
  if (meter->Watch == NULL || meter->Cancelled || GetTickCount() - meter->LastAnswer < 30) return meter->Cancelled;
  // In 32 bits, without a 64-bit division: both counts shifted until the
  // total fits 24 bits, so the product with the span cannot overflow.
  int shift = 0;
  while ((meter->Total >> shift) > 0xFFFFFF) shift++;
  DWORD total = (DWORD)(meter->Total >> shift) + 1;
  DWORD step = (DWORD)((done < meter->Total ? done : meter->Total) >> shift) * (DWORD)meter->Span / total;
  ShowProgress(meter->Watch, meter->From + (int)step);
  meter->Cancelled = meter->Watch->Answer(meter->Watch->Context);
  // A question the user took time over does not count against the step.
  meter->LastAnswer = GetTickCount();
  return meter->Cancelled;
}
