// The metrics file for windows_exporter's textfile collector: the text of
// show_data --openmetrics DataPath, the real program's, at every switch and
// every minute while the service runs, into the folder named by
// HKLM\Software\hours, value MetricsFolder (the MSI's METRICSDIR; none, or
// empty: no file). Only whole: into hours.prom.tmp in that folder (the
// collector reads only names ending in .prom), then renamed over
// hours.prom, so a scrape never sees half a file. A collector that holds
// hours.prom open at that moment makes the rename fail: it is tried a few
// times, and at the next minute again.

#include "hours_service.h"

namespace {

constexpr wchar_t SettingsKey[] = L"Software\\hours";
constexpr int RenameTries = 5;
constexpr DWORD RenamePauseMs = 100;

std::string WriteWhole(const std::string& folder, const std::string& text) {
  std::wstring temporary = Wide(folder + "hours.prom.tmp"), file = Wide(folder + "hours.prom");
  HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE)
    return "hours.prom.tmp cannot be created (Windows error " + std::to_string(GetLastError()) + ").";
  DWORD written = 0;
  BOOL whole =
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  DWORD error = whole ? ERROR_SUCCESS : GetLastError();
  CloseHandle(out);
  if (!whole) {
    DeleteFileW(temporary.c_str());
    return "hours.prom.tmp cannot be written (Windows error " + std::to_string(error) + ").";
  }
  for (int i = 0; i < RenameTries; ++i) {
    if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    error = GetLastError();
    Sleep(RenamePauseMs);
  }
  DeleteFileW(temporary.c_str());
  return "hours.prom cannot be replaced (Windows error " + std::to_string(error) +
         "; another program may hold it open).";
}

}  // namespace

std::string MetricsFolderSetting() {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, SettingsKey, L"MetricsFolder", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                   value, &size) != ERROR_SUCCESS)
    return {};
  std::string folder = Utf8(value);
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

void WriteMetrics() {
  if (Service.MetricsFolder.empty()) return;
  std::string output;
  RunOutcome outcome = RunProgramChild("show_data.exe", "--openmetrics", output);
  std::string text = WithLineFeeds(output);
  std::string problem = MetricsProblem(outcome, text);
  if (problem.empty()) problem = WriteWhole(Service.MetricsFolder, text);
  if (!problem.empty())
    problem +=
        "\r\nThe last whole file stays. The service tries again at every switch and every minute, and tells "
        "this once.";
  EventLogEntry event = MetricsEvent(Service.MetricsFailing, problem, Service.MetricsFolder + "hours.prom");
  Service.MetricsFailing = !problem.empty();
  if (event.Id != 0) ReportToEventLog(event);
}
