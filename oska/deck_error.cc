/*
 * Writes the given texts to kUnitOut, then calls Stop with the code kExitRefused.
 */
#include "oska/deck_error.h"

#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/units.h"

namespace oska {

void DeckError(int stmt, std::initializer_list<std::string_view> texts) {
  WriteFree(kUnitOut, stmt, texts);
  Stop(kExitRefused);
}

}  // namespace oska
