// oska.annual_maxima, oska.frequency and oska.idf in the compiled half:
// the frequency analysis of oska-idf (idf/), registered into the module.
#ifndef OSKA_PYTHON_IDF_BINDINGS_H_
#define OSKA_PYTHON_IDF_BINDINGS_H_

#include <pybind11/pybind11.h>

namespace oska::python {

void RegisterIdf(pybind11::module_& m);

}  // namespace oska::python

#endif  // OSKA_PYTHON_IDF_BINDINGS_H_
