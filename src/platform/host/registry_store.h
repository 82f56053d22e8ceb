// The registry on disk (platform/host/registry_store.cpp): registry.reg, and
// beside it registry.reg.journal, the changes made since the file was last
// written whole.
//
// Each change is appended to the journal as a .reg fragment in one write,
// under an exclusive lock, so a change costs its own size and not the file's,
// and it outlives the program the moment the call returns, as on Windows. The
// journal is merged into registry.reg (written whole, atomically) when the
// host program ends, when it outgrows the file, and on SaveRegistry. Until
// then every load reads the file and the journal together.
//
// Several programs may use one registry at once: their appends interleave
// change by change, and a merge applies the file and the whole journal, so
// none loses another's changes (per value, the last writer wins). A program
// sees the changes of others made after its own load only when it loads again.
//
// A change the journal cannot take is not made: the call fails with
// ERROR_REGISTRY_IO_FAILED and memory stays as the disk is.
#pragma once

#include <string>

#include "platform/host/reg_file.h"

namespace host {
namespace reg {

struct Loaded {
  bool fresh;  // no registry.reg yet: a fresh Windows
  Hives hives;
};

// Reads registry.reg at `path` (following a symbolic link to its target) with
// the journal's changes. Only a missing file means a fresh registry: one that
// cannot be read or written, a folder, a dangling link or a file that does not
// parse is refused, untouched, with `error` naming it and the status every
// registry call then returns (ERROR_REGISTRY_CORRUPT for text that does not
// parse, ERROR_REGISTRY_IO_FAILED for the rest).
LSTATUS LoadStore(const std::string &path, Loaded *loaded, std::string *error);

// Appends one change, a fragment of the .reg text form, before memory takes
// it. `memory` is written whole when no registry.reg exists yet.
bool RecordChange(const std::string &fragment, const Hives &memory);
// After memory took the change: merges the journal when it has outgrown the file.
void MergeWhenDue(const Hives &memory);
// Writes registry.reg whole, with every change of the journal, and removes
// the journal. Nothing to do when there is no journal.
bool MergeJournal(const Hives &memory, std::string *error);
// Forgets the open store without writing anything.
void CloseStore();

std::string JournalPathOf(const std::string &registryPath);
void SetJournalLimit(size_t bytes);

}  // namespace reg
}  // namespace host
