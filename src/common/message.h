// The messages of the program: every one a user can read stands whole in the
// table of message.cpp, its variable parts as inserts %1, %2 and %3 that
// FormatMessageW fills in. Every box goes through here, and into the log; a
// run asked for no boxes shows none.
#pragma once

#include "platform/types.h"

// The program's name as every one of its windows and boxes shows it.
#define SETUP_CAPTION L"Kestrova Setup"

// Set for an unattended run with "--no_message_boxes": every message goes to
// the log instead of a box, so a run nobody watches ends by itself.
extern DWORD g_NoMessageBoxes;

// The messages, in the order of the table.
enum MessageId {
  IDS_NONE,  // no message: what a check gives when it finds nothing wrong
  // The program and its window
  IDS_NO_MEMORY,
  IDS_NO_UNATTENDED_PATH,
  IDS_NO_WINDOW,
  IDS_CANCEL_QUESTION,
  IDS_COMPLETED,
  IDS_COMPLETED_UNFINISHED,
  // The same, with what an update kept: all in the installation folder, or
  // some beside it; in this order, so that the kept form adds to the plain one.
  IDS_COMPLETED_KEPT,
  IDS_COMPLETED_UNFINISHED_KEPT,
  IDS_COMPLETED_KEPT_BESIDE,
  IDS_COMPLETED_UNFINISHED_KEPT_BESIDE,
  IDS_BUSY,
  // The folder as typed
  IDS_NO_FOLDER,
  IDS_FOLDER_FORM,
  IDS_FOLDER_TOO_LONG,
  IDS_FOLDER_NOT_FULL,
  IDS_FOLDER_CHARACTER,
  IDS_FOLDER_DOT_OR_BLANK,
  IDS_FOLDER_DEVICE,
  IDS_FOLDER_ROOT,
  IDS_FOLDER_HOLDS_PAYLOAD,
  IDS_FOLDER_SYSTEM,
  IDS_LOG_PLACE,
  // What the folder holds
  IDS_UNREADABLE,
  IDS_LINK,
  IDS_ODD_NAME,
  IDS_IS_A_FILE,
  IDS_FOREIGN,
  IDS_REGISTERED_FOREIGN,
  IDS_CLEARING_FAILED,
  // Rights
  IDS_NO_RIGHT_TO_WRITE,
  IDS_ALL_USERS_RIGHTS,
  // The payload and the copy, under the Win32 error
  IDS_NO_PAYLOAD,
  IDS_NO_WORKING_FOLDER,
  IDS_DISK_FULL,
  IDS_COPY_FAILED,
};

// Shows the message with its inserts (texts; those it has no place for may
// be null), each cut after 520 characters with "..."; the box's answer.
// A box that ends an attempt to install lets go of the turn first, so the
// box, however long it stays open, holds up no other installation.
#define MESSAGE_INSERTS 4
int ShowMessageInserts(HWND owner, enum MessageId id, const WCHAR *const inserts[MESSAGE_INSERTS]);
// The same for a message of at most three inserts.
int ShowMessageText(HWND owner, enum MessageId id, const WCHAR *first, const WCHAR *second, const WCHAR *third);
