#include "runtime/session.h"

#include <optional>

#include "runtime/record_length.h"
#include "runtime/runtime.h"

namespace oska {
namespace internal {

std::atomic<RunState*> current_state = nullptr;

namespace {
// The state outside any session, on the real system.
std::optional<RunState> fallback;
}  // namespace

RunState& FallbackState() {
  if (!fallback) fallback.emplace(sys::Env::Default());
  return *fallback;
}

}  // namespace internal

Session::Session(const Settings& settings)
    : state_(settings.env != nullptr ? *settings.env : sys::Env::Default()),
      outer_(internal::current_state.load()) {
  internal::current_state = &state_;
  SetMaxRecord(settings.max_record);
  SetMessageFile(settings.message_file);
}

// Outside every session again, the state there starts afresh.
Session::~Session() {
  internal::current_state = outer_;
  if (outer_ == nullptr) internal::fallback.reset();
}

}  // namespace oska
