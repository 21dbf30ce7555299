// SIGTERM arrives inside the call that puts the terminal's saved settings
// back (the first tcsetattr with the line discipline on), before the
// settings have been changed: the restore must still happen.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <termios.h>

int tcsetattr(int fd, int when, const struct termios* settings) {
  static int raised;
  static int (*real)(int, int, const struct termios*);
  if (!real) real = (int (*)(int, int, const struct termios*))dlsym(RTLD_NEXT, "tcsetattr");
  if ((settings->c_lflag & ICANON) && !raised) {
    raised = 1;
    raise(SIGTERM);
  }
  return real(fd, when, settings);
}
