/*
 * Collects the whole output first, then writes it and exits with the resulting status.
 */
#include <cstdio>

#include "console.h"
#include "show_data.h"

int main(int argc, char** argv) {
  StartConsole(argc, argv);
  RunShowData();
  ExitProgram(WriteShowOutput(stdout, stderr, StandardOutputWasClosed()));
}
