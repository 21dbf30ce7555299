/*
 * Starts the console, runs the dialogue, then exits with code 0.
 */
#include "console.h"
#include "new_data.h"

int main(int argc, char** argv) {
  StartConsole(argc, argv);
  RunNewData();
  ExitProgram(0);
}
