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

void ErrorLog::WriteErrorLog(const std::string& place, const std::exception& error) const {
  const auto* runtime = dynamic_cast<const RuntimeError*>(&error);
  WriteErrorLog(place, error.what(), runtime ? runtime->Number() : errors::kInvalidCall);
}

void ErrorLog::WriteErrorLog(const std::string& place, const std::string& description,
                             int number) const {
  const std::string record = ErrorRecord(FormatGeneralDate(clock_.Now()), place, description,
                                         number);
  try {
    TextWriter out(FindNoCase(folder_, "HalvioLog.txt"), TextWriter::Mode::kAppend);
    out.PrintLine(record);  // the printed item's CR LF makes the empty line
    out.Close();
  } catch (const std::exception& e) {
    std::cerr << "HalvioLog.txt: " << e.what() << "\n" << record;
  }
}

}  // namespace cafe::server
