// Another program puts a file at HOURS.BAK between the save's look and the
// step that makes the new HOURS.BAK: just before the real link (or, where
// the file system has no links, the rename) to HOURS.BAK, that name is
// created with the content "intruder\n". The step must not replace it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* Leaf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static void PlantAt(int dir, const char* name) {
  if (strcmp(Leaf(name), "HOURS.BAK") != 0) return;
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return;
  (void)!write(fd, "intruder\n", 9);
  close(fd);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
  PlantAt(toDir, to);
  return real(fromDir, from, toDir, to, flags);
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
