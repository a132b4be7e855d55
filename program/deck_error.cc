/*
 * Turns a refusal into its report record, written before Stop because nothing after Stop would
 * run.
 */
#include "program/deck_error.h"

#include "format/deck_errors.h"
#include "runtime/record.h"
#include "runtime/runtime.h"
#include "runtime/units.h"

namespace oska {

void DeckError(Refusal refusal) {
  const DeckErrorRecord& record = DeckErrorOf(refusal);
  WriteFree(kUnitOut, record.stmt, record.texts);
  Stop(kExitRefused);
}

}  // namespace oska
