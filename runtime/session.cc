#include "runtime/session.h"

#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/units.h"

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

Session::~Session() {
  current = outer_;
  Start(outer_ != nullptr ? outer_->settings_ : Settings());
}

}  // namespace oska
