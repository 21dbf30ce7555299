// A signal in the middle of a save: HOURS_SHIM_SIGNAL (its number) is raised
// once, at HOURS_SHIM_AT: "rename" just after HOURS.DAT has been renamed to
// HOURS.BAK (no HOURS.DAT exists then), "write" just before the record is
// written to HOURS.DAT (created or emptied, still without its bytes).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int raised;

static void RaiseAt(const char* place) {
  const char* at = getenv("HOURS_SHIM_AT");
  const char* number = getenv("HOURS_SHIM_SIGNAL");
  if (raised || !at || !number || strcmp(at, place) != 0) return;
  raised = 1;
  raise(atoi(number));
}

static int IsHoursDat(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 10) return 0;
  path[n] = 0;
  return strcmp(path + n - 10, "/HOURS.DAT") == 0;
}

ssize_t write(int fd, const void* bytes, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (!raised && fd > 2 && IsHoursDat(fd)) RaiseAt("write");
  return real(fd, bytes, size);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  int result = real(fromDir, from, toDir, to, flags);
  if (result == 0) RaiseAt("rename");
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  int result = real(fromDir, from, toDir, to);
  if (result == 0) RaiseAt("rename");
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  int result = real(from, to);
  if (result == 0) RaiseAt("rename");
  return result;
}
