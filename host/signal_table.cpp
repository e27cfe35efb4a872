/*
 * Swaps signal actions by table: installing stores each old action in its row, so a restore needs
 * that same table, installed before.
 */
#include "host/signal_table.h"

namespace host {

void SetSignalHandler(int signal, void (*handler)(int), bool once) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read that the handler interrupts fails with EINTR.
  action.sa_flags = once ? SA_RESETHAND : 0;
  sigaction(signal, &action, nullptr);
}

sigset_t SignalsHeldOutsideWaits() {
  sigset_t held;
  sigfillset(&held);
  // SIGABRT is not listed, so it is held too.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
  return held;
}

void InstallSignalTable(std::span<SignalSetting> table) {
  for (SignalSetting& row : table) {
    sigaction(row.signal, nullptr, &row.saved);
    // With SA_SIGINFO set, sa_handler is not the member in use.
    bool ignored = (row.saved.sa_flags & SA_SIGINFO) == 0 && row.saved.sa_handler == SIG_IGN;
    // Skipped rows are saved already, so RestoreSignalTable can treat all rows alike.
    if (row.keepIgnored && ignored) continue;
    SetSignalHandler(row.signal, row.handler, row.once);
  }
}

void RestoreSignalTable(std::span<SignalSetting> table) {
  for (SignalSetting& row : table) sigaction(row.signal, &row.saved, nullptr);
}

}  // namespace host
