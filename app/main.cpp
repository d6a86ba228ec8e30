/*
 * The program's entry point hands the command line to App_Main and returns its exit code.
 */
#include "app/app.h"

int main(int argc, char** argv) { return App_Main(argc, argv); }
