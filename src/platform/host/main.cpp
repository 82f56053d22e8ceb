// The host program's process entry: the command line from argv, the registry
// checked before anything else runs, then the program's own entry point, and
// at its end the registry's journal merged into registry.reg. The texts the
// host program adds for its user are here, not in the emulated Windows; the
// switches it names are the program's own table.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/switches.h"
#include "platform/host/sandbox.h"
#include "platform/window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

int main(int argc, char **argv) {
  host::OpenSandbox(host::DefaultSandboxRoot());
  // For the tests that cut a run short at each of its calls in turn.
  if (const char *kill = std::getenv("KESTROVA_SETUP_KILL_AT_CALL")) host::KillAtCall(std::atol(kill));
  std::string error;
  if (!host::RegistryLoad(&error)) {
    // Going on would write a registry without the user's keys over the file.
    std::fprintf(stderr, "kestrova-setup: %s; it was left as it is: mend or remove it, then start again\n",
                 error.c_str());
    return 3;
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::vector<std::wstring> arguments{host::WindowsPathOf(n > 0 ? self : argv[0])};
  for (int i = 1; i < argc; ++i) arguments.push_back(host::FromUtf8(argv[i]));
  host::SetCommandLine(host::CommandLineFromArguments(arguments));
  static int module;
  int code =
      wWinMain(reinterpret_cast<HINSTANCE>(&module), nullptr, host::CommandLineFromArguments(arguments).data(), 1);
  // The setup window's loop ended at once, as when its window is closed, so
  // the exit code is the program's own 0; the user learns why here.
  if (host::LoopEndedWithoutScreen()) {
    std::fprintf(stderr,
                 "kestrova-setup: this host build has no screen to show the setup window on.\n"
                 "For an unattended install run it with --silent and --path=<folder>; its switches:\n");
    for (DWORD i = 0; i < SwitchCount; i++)
      std::fprintf(stderr, "  %s%s\n", Switches[i].Name,
                   Switches[i].Kind == SWITCH_PATH  ? "<folder>"
                   : Switches[i].Kind == SWITCH_LOG ? "<file>"
                                                    : "");
    std::fprintf(stderr, "as the README describes them.\n");
  }
  // Every change is in the journal already; merged, registry.reg alone holds
  // them for regedit. When that fails nothing is lost (the next run reads the
  // journal), so the program's own exit code stands.
  if (!host::SaveRegistry(&error))
    std::fprintf(stderr, "kestrova-setup: %s; the changes stay in %s until the next run\n", error.c_str(),
                 host::RegistryJournalPath().c_str());
  return code;
}
