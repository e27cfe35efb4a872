// The console device's key read on a real pseudo-terminal, in a child process whose controlling
// terminal it is: an escape sequence split by a signal stays one key.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "host/console_device.h"
#include "pure/video_memory.h"
#include "tests/unit/child_process.h"

namespace {

using std::chrono::milliseconds;

// A signal that reaches the process from outside while the device waits for a key.
struct SignalCase {
  const char* name;
  std::function<void(int master)> send;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

// Types ESC, brings the signal 2 ms later, and types the rest of the Up key's sequence 2 ms after
// that: all well inside the short wait (30 ms) that tells a lone Esc from a sequence. The typist
// thread takes no signal itself, so each one interrupts the device's wait.
void TypeUpSplitBySignal(int master, const SignalCase& c) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::this_thread::sleep_for(milliseconds(50));  // the device waits for a key by then
  if (write(master, "\x1b", 1) != 1) return;
  std::this_thread::sleep_for(milliseconds(2));
  c.send(master);
  std::this_thread::sleep_for(milliseconds(2));
  if (write(master, "[A", 2) != 2) return;
}

// In the child: the pseudo-terminal becomes the controlling terminal, the device reads one key,
// and the key is written out as "ch scan".
int ReadOneKey(const SignalCase& c) {
  int master = -1, slave = -1;
  struct winsize size = {25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 90;
  if (ioctl(slave, TIOCSCTTY, 0) != 0) return 91;
  host::ResetVideoModel();
  if (host::OpenConsoleDevice() != host::NoError) return 92;
  std::thread typist(TypeUpSplitBySignal, master, std::cref(c));
  host::BiosKey key = host::ReadBiosKey();
  typist.join();
  host::CloseConsoleDevice();
  std::printf("%02X %02X", unsigned{key.ch}, unsigned{key.scan});
  std::fflush(stdout);
  return 0;
}

class KeyReadSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(KeyReadSignal, SplitSequenceStaysOneKey) {
  ChildResult child = RunChild([] { return ReadOneKey(GetParam()); }, ChildOutput::Captured);
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.output, "00 48") << "read as Esc (1B 01) when the signal ends the wait";
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleDevice, KeyReadSignal,
    testing::Values(SignalCase{"Resize",
                               [](int master) {
                                 struct winsize size = {30, 100, 0, 0};
                                 ioctl(master, TIOCSWINSZ, &size);  // SIGWINCH from the kernel
                               }},
                    SignalCase{"Continue", [](int) { kill(getpid(), SIGCONT); }}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
