// oska-idf: from a rain gauge's record or annual maxima to the design
// equations of every return period.
#include "oskaidf/app.h"
#include "system/env.h"

int main(int argc, char** argv) { return oskaidf::RunIdf(oska::sys::Env::Default(), argc, argv); }
