// The emulated process services: the named mutex every program of the
// sandbox shares, as Windows hands it from one owner to the next.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "support/test_support.h"

namespace {

// Another program of the sandbox takes the mutex and ends, letting it go
// first or not; true when it had the mutex.
bool AnotherProgramTakes(const wchar_t *name, bool release) {
  pid_t child = fork();
  if (child == 0) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    DWORD waited = WaitForSingleObject(mutex, 5000);
    if (release) ReleaseMutex(mutex);
    _exit(waited == WAIT_OBJECT_0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program that ends owning the mutex abandons it: the next owner is told
// so once, and the owner after it, which found it released, is not.
TEST(HostKernel, AMutexWhoseOwnerEndedOwningItIsAbandonedOnce) {
  test::PrepareEnvironment();
  const wchar_t *name = L"Global\\HostKernelTest";
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  ASSERT_NE(mutex, nullptr);

  ASSERT_TRUE(AnotherProgramTakes(name, true));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));

  ASSERT_TRUE(AnotherProgramTakes(name, false));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_ABANDONED));
  // The owner now, it may wait again; released, the mutex is whole again.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  ASSERT_TRUE(AnotherProgramTakes(name, true));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

}  // namespace
