// A signal in the middle of a save, sent as another process sends it
// (kill, not raise): HOURS_SHIM_SIGNAL (its number) is sent once, at
// HOURS_SHIM_AT, one of the steps of a save through HOURS.NEW:
//
//   write   just before the record is written into HOURS.NEW (created, empty)
//   synced  just after HOURS.NEW was synced (the record on the disk)
//   erase   just after HOURS.BAK was erased
//   link    just after HOURS.BAK was made a second name of HOURS.DAT
//   rename  just after HOURS.NEW took the place of HOURS.DAT (for new_data:
//           the first one, before its HOURS.BAK)
//
// SIGKILL there is a power cut at that step; a signal that a save holds
// acts once the pair is whole again.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int sent;

static void SendAt(const char* place) {
  const char* at = getenv("HOURS_SHIM_AT");
  const char* number = getenv("HOURS_SHIM_SIGNAL");
  if (sent || !at || !number || strcmp(at, place) != 0) return;
  sent = 1;
  kill(getpid(), atoi(number));
}

static const char* Leaf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Whether the open file fd is HOURS.NEW.
static int IsHoursNew(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = 0;
  return strcmp(Leaf(path), "HOURS.NEW") == 0;
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (!sent && fd > 2 && IsHoursNew(fd)) SendAt("write");
  return real(fd, bytes, size);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  int result = real(fd);
  if (result == 0 && !sent && IsHoursNew(fd)) SendAt("synced");
  return result;
}

int unlinkat(int dir, const char* name, int flags) {
  static int (*real)(int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  int result = real(dir, name, flags);
  if (result == 0 && strcmp(Leaf(name), "HOURS.BAK") == 0) SendAt("erase");
  return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  int result = real(fromDir, from, toDir, to, flags);
  if (result == 0 && strcmp(Leaf(to), "HOURS.BAK") == 0) SendAt("link");
  return result;
}

static void AfterRename(int result, const char* from, const char* to) {
  if (result == 0 && strcmp(Leaf(from), "HOURS.NEW") == 0 && strcmp(Leaf(to), "HOURS.DAT") == 0) SendAt("rename");
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  int result = real(fromDir, from, toDir, to, flags);
  AfterRename(result, from, to);
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  int result = real(fromDir, from, toDir, to);
  AfterRename(result, from, to);
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  int result = real(from, to);
  AfterRename(result, from, to);
  return result;
}
