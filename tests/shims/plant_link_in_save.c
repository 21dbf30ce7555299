/* Preloaded into a run of onoff (LD_PRELOAD), it plays another program that
 * races with the save, putting a symbolic link to $PLANT_LINK_TARGET at a
 * name of the pair, once:
 *
 *   PLANT_LINK_AT=HOURS.NEW  just before the save creates HOURS.NEW: the
 *                            create must refuse the name rather than write
 *                            through the link;
 *   PLANT_LINK_AT=HOURS.DAT  on a file system without links (the link to
 *                            HOURS.BAK fails with EPERM, as on FAT), just
 *                            after the save renamed HOURS.DAT to HOURS.BAK:
 *                            HOURS.NEW must take the name of the link,
 *                            never write through it.
 *
 * Each link planted is told on standard error. Without the variables it
 * only passes the calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int planted;

static const char *Leaf(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int PlantingAt(const char *name) {
  const char *at = getenv("PLANT_LINK_AT");
  return !planted && at != NULL && getenv("PLANT_LINK_TARGET") != NULL && strcmp(at, name) == 0;
}

static void Plant(int folder, const char *name) {
  int saved = errno;
  planted = 1;
  if (symlinkat(getenv("PLANT_LINK_TARGET"), folder, name) != 0)
    perror("plant_link_in_save: symlinkat");
  else
    fprintf(stderr, "plant_link_in_save: a link planted at %s\n", Leaf(name));
  errno = saved;
}

int openat(int folder, const char *name, int flags, ...) {
  static int (*real)(int, const char *, int, ...);
  if (real == NULL) real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
  mode_t mode = 0;
  if (flags & (O_CREAT | __O_TMPFILE)) {
    va_list more;
    va_start(more, flags);
    mode = va_arg(more, mode_t);
    va_end(more);
  }
  if ((flags & O_CREAT) && (flags & O_EXCL) && strcmp(Leaf(name), "HOURS.NEW") == 0 && PlantingAt("HOURS.NEW"))
    Plant(folder, name);
  return real(folder, name, flags, mode);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
  static int (*real)(int, const char *, int, const char *, int);
  if (real == NULL) real = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
  if (strcmp(Leaf(to), "HOURS.BAK") == 0 && PlantingAt("HOURS.DAT")) {
    errno = EPERM;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

static void PlantAfter(int result, int fromFolder, const char *from, const char *to) {
  if (result == 0 && strcmp(Leaf(to), "HOURS.BAK") == 0 && strcmp(Leaf(from), "HOURS.DAT") == 0 &&
      PlantingAt("HOURS.DAT"))
    Plant(fromFolder, from);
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
