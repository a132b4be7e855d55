// oska-fit: both fits of a table of points, and decks for the program.
#include "oskafit/app.h"
#include "system/env.h"

int main(int argc, char** argv) { return oskafit::RunFit(oska::sys::Env::Default(), argc, argv); }
