#include "oska/deck_error.h"

#include "oska/records/record.h"
#include "oska/records/runtime.h"
#include "oska/records/units.h"

namespace oska {

void DeckError(int stmt, std::initializer_list<std::string_view> texts) {
  WriteFree(kUnitOut, stmt, texts);
  Stop(kExitRefused);
}

}  // namespace oska
