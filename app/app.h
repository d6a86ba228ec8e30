// The whole program: the wiring of every subsystem into the shell, and the command line.
#pragma once

#include <string>
#include <vector>

// Fills the shell's service table and the hooks between the libraries. The one place
// where a service that has not landed yet is a no-op.
void App_InstallServices();

// dunmar [--root DIR] [--device NAME] [--scale N] [--fullscreen] [--mute]
//        [--headless [--script FILE] [--capture DIR] [--until MS] [--start-tick N]]
// Returns the exit code.
int App_Main(int argc, char** argv);
