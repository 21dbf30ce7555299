/* Preloaded into a run of onoff (LD_PRELOAD), it plays another program that
 * races with the save: right after a rename to HOURS.BAK has succeeded, it
 * puts a symbolic link at the name the file came from, pointing to
 * $PLANT_LINK_TARGET. The create that follows in the save must refuse the
 * name rather than write through the link. Without the variable, or for
 * any other rename, it only renames. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static const char *Leaf(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static void PlantAfter(int result, int fromFolder, const char *from, const char *to) {
  const char *target = getenv("PLANT_LINK_TARGET");
  if (result != 0 || target == NULL || strcasecmp(Leaf(to), "HOURS.BAK") != 0) return;
  int saved = errno;
  if (symlinkat(target, fromFolder, from) != 0) perror("plant_link_after_rename: symlinkat");
  errno = saved;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) {
  static int (*real)(int, const char *, int, const char *, unsigned int);
  if (real == NULL) real = (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  int result = real(fromFolder, from, toFolder, to, flags);
  PlantAfter(result, fromFolder, from, to);
  return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
  static int (*real)(int, const char *, int, const char *);
  if (real == NULL) real = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  int result = real(fromFolder, from, toFolder, to);
  PlantAfter(result, fromFolder, from, to);
  return result;
}

int rename(const char *from, const char *to) {
  static int (*real)(const char *, const char *);
  if (real == NULL) real = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
  int result = real(from, to);
  PlantAfter(result, AT_FDCWD, from, to);
  return result;
}
