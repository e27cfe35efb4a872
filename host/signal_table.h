#pragma once
// Signal actions installed as a table, one row a signal, each row keeping the action it replaced
// so that the same table puts everything back.
#include <signal.h>

#include <span>

namespace host {

struct SignalSetting {
  int signal;
  void (*handler)(int);      // a function, SIG_IGN or SIG_DFL
  bool once = false;         // SA_RESETHAND: the default action is back after one delivery
  bool keepIgnored = false;  // a signal that the caller had ignored stays ignored
  struct sigaction saved = {};
};

// Saves each row's current action, then installs the row's handler (with an empty mask), unless
// the row keeps an ignored signal ignored and the signal was.
void InstallSignalTable(std::span<SignalSetting> table);
// Puts back the actions that InstallSignalTable saved.
void RestoreSignalTable(std::span<SignalSetting> table);
// Every signal but the faults of the program itself: held back between the checks before a wait
// and the wait (ppoll) that lets them in, so that none arrives unnoticed between the two.
sigset_t SignalsHeldOutsideWaits();

// Installs `handler` for `signal` (empty mask), saving nothing.
void SetSignalHandler(int signal, void (*handler)(int), bool once = false);

}  // namespace host
