/*
 * Runs the program once, then writes both filled buffers to the real streams before ExitProgram
 * ends it.
 */
#include <cstdio>

#include "console.h"
#include "show_data.h"

int main(int argc, char** argv) {
  StartConsole(argc, argv);
  RunShowData();
  std::fwrite(ShowData.Output.Chars, 1, ShowData.Output.Length, stdout);
  std::fflush(stdout);
  std::fwrite(ShowData.Errors.Chars, 1, ShowData.Errors.Length, stderr);
  ExitProgram(ShowData.ExitCode);
}
