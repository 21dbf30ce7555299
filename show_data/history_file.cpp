#include "history_file.h"

#include <cstring>

#include "pair_files.h"
#include "stop_numbers.h"

namespace {

// The folder and the file of one read: every way out closes both.
struct LogScope {
  LogScope() = default;
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;
  ~LogScope() { ClosePair(); }
};

LogLook OpenLog(const Text& DataPath) {
  LogLook look;
  int opened = OpenPairFolder(DataPath);
  if (opened != 0) {
    look.Result = opened == FolderRefused ? LogAccess::Refused : LogAccess::NoFolder;
    return look;
  }
  FileFacts facts;
  int result = LookAtFile(PairName::Log, facts);
  if (result != 0) {
    look.ErrorNumber = result;
    return look;
  }
  if (!facts.Exists) {
    look.Result = LogAccess::Missing;
  } else if (facts.Others) {
    look.Result = LogAccess::Others;
  } else if (!facts.Plain) {
    look.Result = LogAccess::NotFile;
  } else if ((result = OpenFileForReading(PairName::Log)) != 0) {
    look.Result = result == FileNotFound ? LogAccess::Missing : LogAccess::Failed;  // gone since the look
    look.ErrorNumber = result;
  } else {
    look.Result = LogAccess::Read;
    look.Size = facts.Size;
  }
  return look;
}

// A line is some 50 bytes; a longer one than this is damaged whatever
// follows, and only its start is looked at.
constexpr int LongestLine = 4096;
constexpr int ChunkSize = 1 << 16;

// Reads the open log chunk by chunk and gives each line to take, until it
// says to stop (false); the last bytes without a line end as not ended.
template <typename TakeLine>
int ReadLines(int chunkSize, TakeLine take) {
  static uint8_t chunk[ChunkSize];
  static char carried[LongestLine];
  int carriedLength = 0;
  for (int64_t offset = 0;;) {
    int count = 0;
    int result = ReadBytesAt(offset, chunk, chunkSize, count);
    if (result != 0 && result != ShortRead) return result;
    const char* at = reinterpret_cast<const char*>(chunk);
    const char* end = at + count;
    while (at < end) {
      const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
      const char* stop = lineEnd ? lineEnd : end;
      if (carriedLength == 0 && lineEnd) {
        size_t length = static_cast<size_t>(lineEnd - at);
        if (!take(std::string_view(at, length < LongestLine ? length : LongestLine), true)) return 0;
      } else {
        // A line over the chunk's end: carried into the next.
        size_t room = static_cast<size_t>(LongestLine - carriedLength);
        size_t n = static_cast<size_t>(stop - at) < room ? static_cast<size_t>(stop - at) : room;
        std::memcpy(carried + carriedLength, at, n);
        carriedLength += static_cast<int>(n);
        if (lineEnd) {
          if (!take(std::string_view(carried, static_cast<size_t>(carriedLength)), true)) return 0;
          carriedLength = 0;
        }
      }
      at = lineEnd ? lineEnd + 1 : end;
    }
    offset += count;
    if (result == ShortRead) break;
  }
  if (carriedLength > 0) take(std::string_view(carried, static_cast<size_t>(carriedLength)), false);
  return 0;
}

}  // namespace

LogLook ReadLogIntoHistory(const Text& DataPath, HistoryState& history) {
  LogScope scope;
  LogLook look = OpenLog(DataPath);
  if (look.Result != LogAccess::Read) return look;
  int result = ReadLines(ChunkSize, [&history](std::string_view line, bool ended) {
    TakeLogLine(history, line, ended);
    return true;
  });
  if (result != 0) {
    look.Result = LogAccess::Failed;
    look.ErrorNumber = result;
  }
  return look;
}

LogLook ReadLogStart(const Text& DataPath, LogEntry& first, bool& found) {
  found = false;
  LogScope scope;
  LogLook look = OpenLog(DataPath);
  if (look.Result != LogAccess::Read) return look;
  // The first entry is on the second line: a small read finds it.
  int result = ReadLines(LongestLine, [&first, &found](std::string_view line, bool ended) {
    found = ReadLogLine(line, ended, first) == LogLine::Entry;
    return !found;
  });
  if (result != 0) {
    look.Result = LogAccess::Failed;
    look.ErrorNumber = result;
  }
  return look;
}

bool PairFilesPresent(const Text& DataPath) {
  LogScope scope;
  if (OpenPairFolder(DataPath) != 0) return false;
  for (PairName name : {PairName::Dat, PairName::Bak, PairName::New}) {
    FileFacts facts;
    if (LookAtFile(name, facts) != 0 || facts.Exists) return true;
  }
  return false;
}
