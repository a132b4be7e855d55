/*
 * Nests sessions as a stack, applying a session's settings when it starts and the enclosing one's,
 * or defaults, when it ends.
 */
#include "oska/records/session.h"

#include "oska/records/record_length.h"
#include "oska/records/runtime.h"
#include "oska/records/units.h"

namespace oska {
namespace {

Session* current = nullptr;

void Start(const Settings& settings) {
  StartUnits();
  SetMaxRecord(settings.max_record);
  SetMessageFile(settings.message_file);
}

}  // namespace

Session::Session(const Settings& settings) : settings_(settings), outer_(current) {
  current = this;
  Start(settings_);
}

// Sessions must end innermost first, since current becomes outer_ whichever session it pointed to.
Session::~Session() {
  current = outer_;
  Start(outer_ != nullptr ? outer_->settings_ : Settings());
}

}  // namespace oska
