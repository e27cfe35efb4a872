#pragma once
// The runtime's hooks into the host: the few functions of the runtime above that the host calls
// back, when a signal, a wait or a want of memory needs the runtime's own answer. Registered
// once, at start-up, in one place; a hook not registered is not called.
namespace host {

struct RuntimeHooks {
  // The keyboard's Ctrl-Break, run inside the SIGINT handler: it only records. The device then
  // queues the Ctrl-Break key.
  void (*ctrlBreak)() = nullptr;
  // The system's break (SIGTERM, SIGHUP, SIGQUIT), run from the next call of the layer that
  // notices it (PollSystemBreak).
  void (*systemBreak)() = nullptr;
  // Run before each wait of the DOS file layer and whenever a signal interrupts one; it may end
  // the program (a pending break).
  void (*interruptedWait)() = nullptr;
  // Memory that cannot be had: the new-handler of the process. It must not return.
  void (*outOfMemory)() = nullptr;
};

// Registers the hooks, replacing any registered before, and installs `outOfMemory` as the
// new-handler.
void RegisterRuntimeHooks(const RuntimeHooks& hooks);
// The hooks registered; all nullptr before any registration.
const RuntimeHooks& RegisteredRuntimeHooks();

}  // namespace host
