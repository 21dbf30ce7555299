// Who may change what the service runs and reads: each folder and file
// opened without following a link (FILE_FLAG_OPEN_REPARSE_POINT), its owner
// and access list read from the handle (GetSecurityInfo) into
// access_rules.h's terms, and judged there. And the access list that
// install and configure set on the programs' folder and the data folder.
//
//   trusted       SYSTEM (S-1-5-18), the Administrators (S-1-5-32-544),
//                 TrustedInstaller (S-1-5-80-956008885-...), the account of
//                 this process (the service's: SYSTEM)
//   creator       CREATOR OWNER (S-1-3-0), CREATOR GROUP (S-1-3-1)
//   the set list  O:BA D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)
//                 owner the Administrators; SYSTEM and the Administrators in
//                 full, Users to read and run; inherited by what is made in
//                 the folder, nothing inherited from above

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "access_rules.h"
#include "hours_service.h"

namespace {

constexpr wchar_t FolderList[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
constexpr wchar_t FileList[] = L"O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
constexpr wchar_t TrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct Sids {
  std::vector<std::vector<BYTE>> Trusted;
  std::vector<std::vector<BYTE>> Creators;
};

std::vector<BYTE> CopyOf(PSID sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

const Sids& KnownSids() {
  static Sids sids = [] {
    Sids made;
    made.Trusted.push_back(WellKnown(WinLocalSystemSid));
    made.Trusted.push_back(WellKnown(WinBuiltinAdministratorsSid));
    PSID installer = nullptr;
    if (ConvertStringSidToSidW(TrustedInstaller, &installer)) {
      made.Trusted.push_back(CopyOf(installer));
      LocalFree(installer);
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      std::vector<BYTE> buffer(256);
      DWORD size = 0;
      if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size))
        made.Trusted.push_back(CopyOf(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid));
      CloseHandle(token);
    }
    made.Creators.push_back(WellKnown(WinCreatorOwnerSid));
    made.Creators.push_back(WellKnown(WinCreatorGroupSid));
    return made;
  }();
  return sids;
}

bool IsAmong(PSID sid, const std::vector<std::vector<BYTE>>& sids) {
  for (const std::vector<BYTE>& known : sids)
    if (!known.empty() && EqualSid(sid, const_cast<BYTE*>(known.data()))) return true;
  return false;
}

Trustee TrusteeOf(PSID sid) {
  if (IsAmong(sid, KnownSids().Trusted)) return Trustee::Trusted;
  return IsAmong(sid, KnownSids().Creators) ? Trustee::CreatorOwner : Trustee::Other;
}

// DOMAIN\name, or the SID's text where the account has no name here.
std::string NameOf(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return domain[0] ? Utf8(domain) + "\\" + Utf8(name) : Utf8(name);
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an unknown account";
  std::string shown = Utf8(text);
  LocalFree(text);
  return shown;
}

// The owner and the list of what is at path, or false when nothing is.
bool ReadAccess(const std::string& path, ObjectAccess& access, DWORD& error) {
  HANDLE handle =
      CreateFileW(Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information))
    access.IsLink = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &list, nullptr, &descriptor);
  CloseHandle(handle);
  if (error != ERROR_SUCCESS) return false;
  // Names only where a sentence may need them: a name of a domain's
  // account may take the network, and the service checks at the boot.
  access.OwnerTrusted = owner != nullptr && TrusteeOf(owner) == Trustee::Trusted;
  access.OwnerName = access.OwnerTrusted ? "" : owner != nullptr ? NameOf(owner) : "no one";
  access.HasAccessList = list != nullptr;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(list, i, &ace)) continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
    AccessEntry entry;
    entry.InheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    entry.ReachesFiles = (header->AceFlags & OBJECT_INHERIT_ACE) != 0;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        entry.Who = TrusteeOf(sid);
        if (entry.Who == Trustee::Other) entry.Name = NameOf(sid);
        entry.Mask = allowed->Mask;
        break;
      }
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      case SYSTEM_AUDIT_ACE_TYPE:
        entry.Allows = false;
        break;
      default:
        // An allowing entry of a kind a file system does not use: counted
        // as another user's, with its rights.
        entry.Name = "an account of an object entry";
        entry.Mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
        break;
    }
    access.Entries.push_back(entry);
  }
  LocalFree(descriptor);
  return true;
}

void AddProblem(std::string& problems, const std::string& problem) {
  if (problem.empty()) return;
  if (!problems.empty()) problems += "\r\n";
  problems += problem;
}

// One place: what is missing is no problem here (the run tells it).
std::string PlaceProblem(const std::string& path, AccessPlace place) {
  ObjectAccess access;
  DWORD error = 0;
  if (!ReadAccess(path, access, error)) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return "The access list of " + path + " cannot be read (Windows error " + std::to_string(error) + ").";
  }
  return AccessProblem(path, place, access);
}

void EnablePrivilege(const wchar_t* name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

DWORD SetList(const std::string& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  std::wstring wide = Wide(path);
  DWORD error = SetNamedSecurityInfoW(
      wide.data(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
      list, nullptr);
  LocalFree(descriptor);
  return error;
}

}  // namespace

std::string WayProblems(const std::string& folder) {
  std::string problems;
  std::vector<std::string> way = FoldersOnTheWay(folder);
  for (size_t i = 0; i < way.size(); ++i)
    AddProblem(problems, PlaceProblem(way[i], i == 0 ? AccessPlace::Root : AccessPlace::OnTheWay));
  return problems;
}

std::string FolderProblems(const std::string& folder, std::initializer_list<std::string_view> files) {
  std::string problems = WayProblems(folder);
  AddProblem(problems, PlaceProblem(folder, AccessPlace::Folder));
  for (std::string_view name : files) AddProblem(problems, PlaceProblem(folder + std::string(name), AccessPlace::File));
  return problems;
}

std::string ProgramProblems() {
  if (MetricsFolderSetting().empty()) return FolderProblems(Service.ProgramFolder, {"hours_service.exe", "onoff.exe"});
  return FolderProblems(Service.ProgramFolder, {"hours_service.exe", "onoff.exe", "show_data.exe"});
}

std::string DataProblems() {
  std::string problems = WayProblems(Service.DataPath);
  AddProblem(problems, PlaceProblem(Service.DataPath, AccessPlace::Folder));
  AddProblem(problems, PairFileProblems(Service.DataPath));
  return problems;
}

std::string PairFileProblems(const std::string& dataPath) {
  std::string problems;
  for (std::string_view name : PairFileNames)
    AddProblem(problems, PlaceProblem(dataPath + std::string(name), AccessPlace::File));
  return problems;
}

DWORD SecureFolder(const std::string& folder, bool withFiles) {
  // The owner may be set to the Administrators over another's.
  EnablePrivilege(L"SeTakeOwnershipPrivilege");
  EnablePrivilege(L"SeRestorePrivilege");
  DWORD error = SetList(folder, FolderList);
  if (error != ERROR_SUCCESS || !withFiles) return error;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    error = SetList(folder + Utf8(found.cFileName), FileList);
  } while (error == ERROR_SUCCESS && FindNextFileW(search, &found));
  FindClose(search);
  return error;
}
