/*
 * Starts the console, then runs the ONOFF sequence; its normal return gives exit code 0.
 */
#include "console.h"
#include "onoff.h"

int main(int argc, char** argv) {
  StartConsole(argc, argv);
  RunOnoff();
  ExitProgram(0);
}
