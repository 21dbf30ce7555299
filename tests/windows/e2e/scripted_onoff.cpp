// An onoff.exe whose runs the test writes, for what the real one does not
// do yet or does only in a fault: for its first word W (ON, OFF, --seen),
// the file script\W.txt beside it holds the exit code on its first line and
// the output after it, written as it stands; without one it writes nothing
// and ends with 0. Every run adds its word to script\calls.log. The
// service's tests put it beside hours_service.exe under onoff.exe's name.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  folder = folder.substr(0, folder.find_last_of('\\') + 1) + "script\\";
  std::string word = argc > 1 ? argv[1] : "";
  if (FILE* calls = std::fopen((folder + "calls.log").c_str(), "ab")) {
    std::fprintf(calls, "%s\n", word.c_str());
    std::fclose(calls);
  }
  FILE* script = std::fopen((folder + word + ".txt").c_str(), "rb");
  if (script == nullptr) return 0;
  int code = 0;
  if (std::fscanf(script, "%d", &code) != 1) code = 0;
  int c = std::fgetc(script);
  while (c == '\r' || c == '\n') c = std::fgetc(script);
  for (; c != EOF; c = std::fgetc(script)) std::putchar(c);
  std::fclose(script);
  std::fflush(stdout);
  return code;
}
