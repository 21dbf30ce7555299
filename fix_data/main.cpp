/*
 * Gives the console the arguments before the argument-less run, then exits with 0.
 */
#include "console.h"
#include "fix_data.h"

int main(int argc, char** argv) {
  StartConsole(argc, argv);
  RunFixData();
  ExitProgram(0);
}
