// oska-plot: charts, CSV tables and a summary of the runs of an OSKA report.
#include "plot/app.h"
#include "system/env.h"

int main(int argc, char** argv) { return plot::RunPlot(oska::sys::Env::Default(), argc, argv); }
