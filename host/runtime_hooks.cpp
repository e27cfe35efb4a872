#include "host/runtime_hooks.h"

#include <new>

namespace host {
namespace {

// The one copy of the hooks; read inside signal handlers, so it is set before they are installed.
RuntimeHooks Hooks;

}  // namespace

void RegisterRuntimeHooks(const RuntimeHooks& hooks) {
  Hooks = hooks;
  std::set_new_handler(hooks.outOfMemory);
}

const RuntimeHooks& RegisteredRuntimeHooks() {
  return Hooks;
}

}  // namespace host
