#pragma once
// Whether another user of the computer could change what the service runs
// or reads: the service runs as LocalSystem, so a program, a folder on the
// way to it, or a record that another user may change is a way to run code
// as the system or to feed it a record. Pure, over the owner and the
// access list as access_windows.cpp reads them, so that every rule is
// proved on every platform.
//
// Trusted are SYSTEM, the Administrators, TrustedInstaller and the account
// that runs the check (the service's own: SYSTEM on Windows; under wine the
// one user); everyone else is another user. CREATOR OWNER's entries only
// reach what their creator makes, who is trusted where no one else may add
// anything. Deny entries take nothing away here: they can only narrow what
// others may do, and a rule that counted on them would break when one is
// removed.
//
//   what                    refused when
//   any                     the owner is another user (an owner may always
//                           change the access list), or there is no access
//                           list (everyone may do everything)
//   a folder on the way     another user may delete or rename it, change
//                           its access list or owner, or delete or rename
//                           what it holds (FILE_DELETE_CHILD); an entry that
//                           only its children inherit does not count. Making
//                           new entries in it may be allowed (C:\ProgramData
//                           lets users make folders): no name the service
//                           uses is new there
//   a drive's root          the same, but for delete: a root cannot be
//                           deleted or renamed
//   the folder itself       the same, and another user may make files or
//                           folders in it, or an entry gives another user
//                           any right of change over the files made in it
//                           (the service makes HOURS.NEW and HOURS.RUN)
//   a file                  another user may write, delete or rename it,
//                           change its attributes, its access list or owner;
//                           a link at its name is refused, whoever made it
//   a folder that is a link the same: a junction at the data folder would
//                           send the record elsewhere

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// winnt.h's access rights.
constexpr uint32_t AccessWriteData = 0x2;          // FILE_WRITE_DATA, FILE_ADD_FILE
constexpr uint32_t AccessAppendData = 0x4;         // FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY
constexpr uint32_t AccessWriteEa = 0x10;           // FILE_WRITE_EA
constexpr uint32_t AccessDeleteChild = 0x40;       // FILE_DELETE_CHILD
constexpr uint32_t AccessWriteAttributes = 0x100;  // FILE_WRITE_ATTRIBUTES
constexpr uint32_t AccessDelete = 0x10000;         // DELETE
constexpr uint32_t AccessWriteDac = 0x40000;       // WRITE_DAC
constexpr uint32_t AccessWriteOwner = 0x80000;     // WRITE_OWNER
constexpr uint32_t AccessGenericAll = 0x10000000;
constexpr uint32_t AccessGenericWrite = 0x40000000;

enum class Trustee : uint8_t { Trusted, Other, CreatorOwner };

struct AccessEntry {
  Trustee Who = Trustee::Other;
  std::string Name;  // as the system names the account: BUILTIN\Users, Everyone
  bool Allows = true;
  uint32_t Mask = 0;
  bool InheritOnly = false;   // INHERIT_ONLY_ACE: not for the object itself
  bool ReachesFiles = false;  // OBJECT_INHERIT_ACE: files made in the folder inherit it
};

struct ObjectAccess {
  bool OwnerTrusted = true;
  std::string OwnerName;
  bool HasAccessList = true;  // false: a NULL DACL
  bool IsLink = false;        // a reparse point: a junction, a symbolic link
  std::vector<AccessEntry> Entries;
};

enum class AccessPlace : uint8_t { OnTheWay, Root, Folder, File };

// Why others could change the object at path, as a sentence, or empty.
std::string AccessProblem(std::string_view path, AccessPlace place, const ObjectAccess& access);

// The rights of a mask that change an object of that place, in words
// ("add files, change its access list"), for the sentence.
std::string ChangeRights(AccessPlace place, uint32_t mask);

// The folders on the way to a path, the root first, each with its final
// separator: C:\ProgramData\hours\ gives C:\, C:\ProgramData\ (the path
// itself not among them); a share \\server\share\hours\ starts at its root
// \\server\share\.
std::vector<std::string> FoldersOnTheWay(std::string_view path);
