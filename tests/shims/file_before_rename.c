// Another program puts a file at the new name between the save's look and
// its rename: just before the real rename, the target name is created with
// the content "intruder\n". The rename must not replace it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static void PlantAt(int dir, const char* name) {
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  (void)!write(fd, "intruder\n", 9);
  close(fd);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  PlantAt(toDir, to);
  return real(fromDir, from, toDir, to, flags);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  PlantAt(toDir, to);
  return real(fromDir, from, toDir, to);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  PlantAt(AT_FDCWD, to);
  return real(from, to);
}
