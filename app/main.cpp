/*
 * Generates the program's entry point, which creates and runs App.
 */
#include "app/App.h"

wxIMPLEMENT_APP(App);
