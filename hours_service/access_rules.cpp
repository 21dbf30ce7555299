/*
 * Turns an object's owner and access list into one sentence on how another user could change it,
 * or an empty string when no rule finds a way. AccessProblem takes the rights that count for the
 * place from ChangeMask and words those it finds through ChangeRights. FoldersOnTheWay works on
 * the path's text alone and yields the folders a caller judges one by one, the first as the root.
 */
#include "access_rules.h"

namespace {

constexpr uint32_t ChangesItself = AccessDelete | AccessWriteDac | AccessWriteOwner | AccessGenericAll;
constexpr uint32_t ChangesContents =
    AccessWriteData | AccessAppendData | AccessWriteEa | AccessDeleteChild | AccessWriteAttributes | AccessGenericWrite;

// What counts as a change in each place.
uint32_t ChangeMask(AccessPlace place) {
  switch (place) {
    case AccessPlace::OnTheWay:
      return ChangesItself | AccessDeleteChild;
    case AccessPlace::Root:
      // A mask of 0x1301bf leaves nothing here, while OnTheWay keeps its 0x10000 (delete).
      return (ChangesItself & ~AccessDelete) | AccessDeleteChild;
    case AccessPlace::File:
      return ChangesItself | (ChangesContents & ~AccessDeleteChild);
    case AccessPlace::Folder:
      break;
  }
  return ChangesItself | ChangesContents;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string ChangeRights(AccessPlace place, uint32_t mask) {
  bool folder = place != AccessPlace::File;
  struct Right {
    uint32_t Bits;
    const char* Folder;
    const char* File;
  };
  // The order of the rows is the order of the words, and a row of two bits is told once if either
  // is set: 0x116 on a folder gives "add files, add folders, change its attributes".
  const Right rights[] = {
      {AccessGenericAll, "do anything with it", "do anything with it"},
      {AccessWriteData | AccessGenericWrite, "add files", "write it"},
      {AccessAppendData, "add folders", "append to it"},
      {AccessDeleteChild, "delete what it holds", "delete what it holds"},
      {AccessDelete, "delete or rename it", "delete or rename it"},
      {AccessWriteDac, "change its access list", "change its access list"},
      {AccessWriteOwner, "take it over", "take it over"},
      {AccessWriteAttributes | AccessWriteEa, "change its attributes", "change its attributes"},
  };
  std::string words;
  for (const Right& right : rights) {
    if ((mask & right.Bits) == 0) continue;
    if (!words.empty()) words += ", ";
    words += folder ? right.Folder : right.File;
  }
  return words;
}

std::string AccessProblem(std::string_view path, AccessPlace place, const ObjectAccess& access) {
  std::string shown(path);
  if (access.IsLink && (place == AccessPlace::Folder || place == AccessPlace::File))
    return shown + " is a link (a junction or a symbolic link), which could lead anywhere.";
  if (!access.OwnerTrusted) return shown + " belongs to " + access.OwnerName + ", who may change its access list.";
  // Must come before the loop: with no list there are no entries, and the loop would find no
  // problem.
  if (!access.HasAccessList) return shown + " has no access list, so everyone may change it.";
  uint32_t changes = ChangeMask(place);
  for (const AccessEntry& entry : access.Entries) {
    if (!entry.Allows || entry.Who != Trustee::Other) continue;
    // An inherit-only entry grants nothing on the object itself but still reaches the test of
    // inherited files below: 0x1301bf on a folder gives 0 here, then 0x10116 there.
    uint32_t own = entry.InheritOnly ? 0 : entry.Mask & changes;
    if (own != 0) return shown + " may be changed by " + entry.Name + " (" + ChangeRights(place, own) + ").";
    // Files made in the data folder inherit such an entry.
    if (place == AccessPlace::Folder && entry.ReachesFiles && (entry.Mask & ChangeMask(AccessPlace::File)) != 0)
      return shown + " gives " + entry.Name + " the right to change the files made in it (" +
             ChangeRights(AccessPlace::File, entry.Mask & ChangeMask(AccessPlace::File)) + ").";
  }
  return {};
}

std::vector<std::string> FoldersOnTheWay(std::string_view path) {
  std::vector<std::string> folders;
  size_t at = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // \\server\share\: the root is the share.
    size_t server = path.find_first_of("\\/", 2);
    if (server == std::string_view::npos) return folders;
    at = path.find_first_of("\\/", server + 1);
    if (at == std::string_view::npos) return folders;
  } else {
    at = path.find_first_of("\\/");
    if (at == std::string_view::npos) return folders;
  }
  for (;;) {
    if (at + 1 >= path.size()) return folders;  // the path itself
    folders.emplace_back(path.substr(0, at + 1));
    size_t next = path.find_first_of("\\/", at + 1);
    // The last piece is the path itself, with or without a final separator, so it is never added.
    if (next == std::string_view::npos || next + 1 == path.size()) return folders;
    at = next;
  }
}
