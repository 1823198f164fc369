/*
 * Builds the text of error records, appends it to the log file and holds back repeats. Both
 * overloads of WriteErrorLog end in the one that takes a number; it first writes the counts that
 * are due, then either counts the error or passes it to Append, which does the file work. Between
 * calls the state is repeats_, keyed by RepeatKey, and the destructor writes the counts still open
 * there.
 */
#include "server/core/error_set.h"

#include <iostream>

#include "platform/core/error.h"
#include "platform/core/files.h"
#include "platform/core/textfile.h"

namespace cafe::server {

std::string ErrorRecord(const std::string& when, const std::string& place,
                        const std::string& description, int number) {
  std::string record = "Halvio运行时出现错误:\r\n发生时间:";
  record.append(when).append("\r\n错误位置:").append(place);
  record.append("\r\n错误原因:").append(description);
  record.append("\r\n错误码为: ").append(std::to_string(number)).append("\r\n");
  return record;
}

// The cast finds the number of a RuntimeError that was caught as a plain std::exception.
void ErrorLog::WriteErrorLog(const std::string& place, const std::exception& error) const {
  const auto* runtime = dynamic_cast<const RuntimeError*>(&error);
  WriteErrorLog(place, error.what(), runtime ? runtime->Number() : errors::kInvalidCall);
}

namespace {

// Errors that differ only in a number they quote (a size, a byte offset) are the same error.
std::string RepeatKey(const std::string& place, const std::string& description, int number) {
  std::string key = place + '\x1f' + std::to_string(number) + '\x1f';
  // A run of digits becomes one '#', so "(9000 字节)" and "(12 字节)" both give "(# 字节)".
  for (char c : description) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) key.push_back(c);
    else if (key.back() != '#') key.push_back('#');
  }
  return key;
}

// Bounds the memory that many different errors can take up.
constexpr std::size_t kRepeatsHeld = 256;

}  // namespace

void ErrorLog::WriteErrorLog(const std::string& place, const std::string& description,
                             int number) const {
  const LocalTime now = clock_.Now();
  // Counts that are due go first: an error recorded at 0 s and repeated at 5 s and 70 s has its
  // count of 1 written at 70 s, which restarts its interval, so the third is counted below.
  WriteRepeatCounts();
  const std::string key = RepeatKey(place, description, number);
  if (auto it = repeats_.find(key);
      it != repeats_.end() && now - it->second.recorded < kErrorRepeatInterval) {
    ++it->second.since;
    return;
  }
  Append(now, place, description, number);
  if (repeats_.size() >= kRepeatsHeld) {
    // Those past their interval with no count to write are done with.
    for (auto it = repeats_.begin(); it != repeats_.end();) {
      const bool done = it->second.since == 0 && now - it->second.recorded >= kErrorRepeatInterval;
      it = done ? repeats_.erase(it) : std::next(it);
    }
    if (repeats_.size() >= kRepeatsHeld) return;  // counted no longer, recorded each time
  }
  repeats_[key] = {now, place, description, number, 0};
}

void ErrorLog::WriteRepeatCounts(bool everything) const {
  if (repeats_.empty()) return;
  const LocalTime now = clock_.Now();
  for (auto& [key, repeat] : repeats_) {
    if (repeat.since == 0 || (!everything && now - repeat.recorded < kErrorRepeatInterval)) continue;
    Append(now, repeat.place,
           repeat.description + " (上次记录后又发生 " + std::to_string(repeat.since) + " 次)",
           repeat.number);
    // The next interval runs from this record of the count, not from the first record.
    repeat.recorded = now;
    repeat.since = 0;
  }
}

void ErrorLog::Append(LocalTime when, const std::string& place, const std::string& description,
                      int number) const {
  const std::string record = ErrorRecord(FormatGeneralDate(when), place, description, number);
  try {
    const auto file = FindNoCase(folder_, "HalvioLog.txt");
    std::error_code ec;
    // For a log that does not exist yet this sets ec, and the test below then skips the rename;
    // the 2 added there is PrintLine's CR LF.
    const auto size = std::filesystem::file_size(file, ec);
    // UTF-8 is never shorter than the code page.
    if (!ec && size > 0 && size + record.size() + 2 > kErrorLogBytes)
      std::filesystem::rename(file, folder_ / "HalvioLog.old.txt", ec);
    TextWriter out(file, TextWriter::Mode::kAppend);
    out.PrintLine(record);  // the printed item's CR LF makes the empty line
    out.Close();
  } catch (const std::exception& e) {
    // An exception let out here would leave the caller's error handler, so the record goes to
    // stderr.
    std::cerr << "HalvioLog.txt: " << e.what() << "\n" << record;
  }
}

}  // namespace cafe::server
