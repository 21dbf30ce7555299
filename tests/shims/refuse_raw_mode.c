// A terminal that refuses raw mode: every tcsetattr that would turn the
// line discipline off fails, as on a terminal that takes no such change.
// Settings that keep it on (a restore) pass.
#define _GNU_SOURCE
#include <errno.h>
#include <termios.h>

int tcsetattr(int fd, int when, const struct termios* settings) {
  (void)fd;
  (void)when;
  if (!(settings->c_lflag & ICANON)) {
    errno = EIO;
    return -1;
  }
  return 0;  // nothing to change: the terminal keeps the settings it has
}
