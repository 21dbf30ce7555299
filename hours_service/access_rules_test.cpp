#include "access_rules.h"

#include <gtest/gtest.h>

namespace {

// Access lists as Windows sets them, in the SDDL of `icacls /save` and
// Get-Acl: what the service meets on a machine.
constexpr uint32_t FullControl = 0x1f01ff;  // FA
constexpr uint32_t Modify = 0x1301bf;       // M
constexpr uint32_t ReadExecute = 0x1200a9;  // RX
constexpr uint32_t UsersWrite = 0x116;      // C:\ProgramData's Users, this folder and subfolders
constexpr uint32_t AddFolders = 0x4;        // C:\'s Authenticated Users: create folders

AccessEntry Allow(Trustee who, const char* name, uint32_t mask, bool inheritOnly = false, bool reachesFiles = true) {
  return {who, name, true, mask, inheritOnly, reachesFiles};
}
const AccessEntry System = Allow(Trustee::Trusted, "NT AUTHORITY\\SYSTEM", FullControl);
const AccessEntry Administrators = Allow(Trustee::Trusted, "BUILTIN\\Administrators", FullControl);
const AccessEntry UsersRead = Allow(Trustee::Other, "BUILTIN\\Users", ReadExecute);

ObjectAccess Owned(std::vector<AccessEntry> entries) {
  ObjectAccess access;
  access.OwnerName = "BUILTIN\\Administrators";
  access.Entries = std::move(entries);
  return access;
}

struct Case {
  const char* Name;
  AccessPlace Place;
  ObjectAccess Access;
  const char* Problem;  // for the path X
};

const Case Cases[] = {
    // What install and configure set, and what the MSI locks: safe everywhere.
    {"the set list, a folder", AccessPlace::Folder, Owned({System, Administrators, UsersRead}), ""},
    {"the set list, a file", AccessPlace::File, Owned({System, Administrators, UsersRead}), ""},
    // C:\ProgramData: users may add files and folders there, which is fine
    // on the way and refused for the data folder itself.
    {"ProgramData on the way", AccessPlace::OnTheWay,
     Owned({System, Administrators, UsersRead, Allow(Trustee::Other, "BUILTIN\\Users", UsersWrite, false, false),
            Allow(Trustee::CreatorOwner, "CREATOR OWNER", FullControl, true)}),
     ""},
    {"a folder made in ProgramData, inheriting its list", AccessPlace::Folder,
     Owned({System, Administrators, UsersRead, Allow(Trustee::Other, "BUILTIN\\Users", UsersWrite, false, false),
            Allow(Trustee::CreatorOwner, "CREATOR OWNER", FullControl, true)}),
     "X may be changed by BUILTIN\\Users (add files, add folders, change its attributes)."},
    // C:\: Authenticated Users may make folders in it, and modify what they made.
    {"C:\\ as a root", AccessPlace::Root,
     Owned({System, Administrators, UsersRead, Allow(Trustee::Other, "NT AUTHORITY\\Authenticated Users", AddFolders),
            Allow(Trustee::Other, "NT AUTHORITY\\Authenticated Users", Modify, true)}),
     ""},
    // D:\ as formatted: Authenticated Users may modify, delete included,
    // which a root does not fear and a folder on the way does.
    {"D:\\ as a root", AccessPlace::Root,
     Owned({System, Administrators, Allow(Trustee::Other, "NT AUTHORITY\\Authenticated Users", Modify)}), ""},
    {"a folder on D:\\, inheriting it", AccessPlace::OnTheWay,
     Owned({System, Administrators, Allow(Trustee::Other, "NT AUTHORITY\\Authenticated Users", Modify)}),
     "X may be changed by NT AUTHORITY\\Authenticated Users (delete or rename it)."},
    {"a folder on the way that others may empty", AccessPlace::OnTheWay,
     Owned({System, Allow(Trustee::Other, "Everyone", AccessDeleteChild)}),
     "X may be changed by Everyone (delete what it holds)."},
    {"a folder on the way whose list others may change", AccessPlace::OnTheWay,
     Owned({System, Allow(Trustee::Other, "DESKTOP\\bob", AccessWriteDac)}),
     "X may be changed by DESKTOP\\bob (change its access list)."},
    // The folder itself: what its files will inherit counts too.
    {"a data folder that gives its files away", AccessPlace::Folder,
     Owned({System, Administrators, Allow(Trustee::Other, "BUILTIN\\Users", Modify, true)}),
     "X gives BUILTIN\\Users the right to change the files made in it (write it, append to it, delete or rename it, "
     "change its attributes)."},
    {"an entry only subfolders inherit", AccessPlace::Folder,
     Owned({System, Administrators, Allow(Trustee::Other, "BUILTIN\\Users", Modify, true, false)}), ""},
    {"a program others may write", AccessPlace::File,
     Owned({System, Administrators, Allow(Trustee::Other, "Everyone", 0x1301ff)}),
     "X may be changed by Everyone (write it, append to it, delete or rename it, change its attributes)."},
    {"a program others may take over", AccessPlace::File,
     Owned({System, Allow(Trustee::Other, "BUILTIN\\Users", AccessWriteOwner | ReadExecute)}),
     "X may be changed by BUILTIN\\Users (take it over)."},
    {"GENERIC_ALL", AccessPlace::File, Owned({Allow(Trustee::Other, "BUILTIN\\Users", AccessGenericAll)}),
     "X may be changed by BUILTIN\\Users (do anything with it)."},
    {"GENERIC_WRITE", AccessPlace::File, Owned({Allow(Trustee::Other, "BUILTIN\\Users", AccessGenericWrite)}),
     "X may be changed by BUILTIN\\Users (write it)."},
    // Deny entries take nothing away; a read is no change.
    {"read alone", AccessPlace::Folder, Owned({System, UsersRead, {Trustee::Other, "Everyone", false, FullControl}}),
     ""},
    {"a deny before an allow", AccessPlace::File,
     Owned({{Trustee::Other, "BUILTIN\\Users", false, FullControl}, Allow(Trustee::Other, "BUILTIN\\Users", Modify)}),
     "X may be changed by BUILTIN\\Users (write it, append to it, delete or rename it, change its attributes)."},
};

TEST(AccessRules, Lists) {
  for (const Case& c : Cases) EXPECT_EQ(AccessProblem("X", c.Place, c.Access), c.Problem) << c.Name;
}

TEST(AccessRules, OwnersNoListAndLinks) {
  ObjectAccess planted = Owned({System, Administrators});
  planted.OwnerTrusted = false;
  planted.OwnerName = "DESKTOP\\bob";
  for (AccessPlace place : {AccessPlace::OnTheWay, AccessPlace::Root, AccessPlace::Folder, AccessPlace::File})
    EXPECT_EQ(AccessProblem("X", place, planted), "X belongs to DESKTOP\\bob, who may change its access list.");

  ObjectAccess open;
  open.HasAccessList = false;
  EXPECT_EQ(AccessProblem("X", AccessPlace::OnTheWay, open), "X has no access list, so everyone may change it.");

  // A link is refused at the data folder and at a file, not on the way
  // (an administrator's mount point), where its own list counts.
  ObjectAccess link = Owned({System, Administrators, UsersRead});
  link.IsLink = true;
  EXPECT_EQ(AccessProblem("X", AccessPlace::Folder, link),
            "X is a link (a junction or a symbolic link), which could lead anywhere.");
  EXPECT_EQ(AccessProblem("X", AccessPlace::File, link),
            "X is a link (a junction or a symbolic link), which could lead anywhere.");
  EXPECT_EQ(AccessProblem("X", AccessPlace::OnTheWay, link), "");
}

TEST(AccessRules, FoldersOnTheWay) {
  struct Walk {
    const char* Path;
    std::vector<std::string> Folders;
  };
  const Walk cases[] = {
      {"C:\\ProgramData\\hours\\", {"C:\\", "C:\\ProgramData\\"}},
      {"C:\\Program Files\\hours\\onoff.exe", {"C:\\", "C:\\Program Files\\", "C:\\Program Files\\hours\\"}},
      {"D:\\hours\\", {"D:\\"}},
      {"D:/my hours/", {"D:/"}},
      {"C:\\", {}},
      {"\\\\server\\share\\hours\\", {"\\\\server\\share\\"}},
      {"\\\\server\\share\\", {}},
  };
  for (const Walk& c : cases) EXPECT_EQ(FoldersOnTheWay(c.Path), c.Folders) << c.Path;
}

}  // namespace
