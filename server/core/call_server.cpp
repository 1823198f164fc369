#include "server/core/call_server.h"

#include <algorithm>

#include "common/endpoints.h"
#include "common/ini_ok.h"
#include "common/read_all.h"
#include "platform/core/codepage.h"
#include "platform/core/convert.h"
#include "platform/core/error.h"
#include "platform/core/textfile.h"
#include "server/core/helpers.h"

namespace cafe::server {
namespace {

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string RemoveAll(std::string text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
    text.erase(at, part.size());
  return text;
}

// A service index as the client sends it: decimal digits only, within 16 bits.
std::int16_t ServiceIndex(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw errors::TypeMismatch();
  return ToInt16(StrictNumber(text));
}

}  // namespace

CallServer::CallServer(const CallServerParts& parts)
    : folder_(parts.folder),
      clock_(parts.clock),
      timer1_(parts.timer1),
      timer2_(parts.timer2),
      log_(parts.logView),
      view_(parts.view),
      messages_(parts.messages),
      socket_(parts.socket),
      speech_(parts.speech),
      bindRetry_(parts.bindRetry),
      errors_(parts.folder, parts.clock),
      rules_(parts.folder, errors_),
      services_(parts.folder),
      lastAdvertisement_(parts.clock.Now()) {}

std::string CallServer::Now() const { return FormatGeneralDate(clock_.Now()); }

std::string CallServer::SenderNumber(const std::string& key, const std::string& source) {
  // The address field alone would let any host speak for any client.
  return key == source ? rules_.CallNumber(key, places::kDatagram) : std::string();
}

void CallServer::ShowSwitches() { view_.ShowSwitches(command1_, label2_, command5_, label3_); }

void CallServer::ApplyShowRule() {
  if (!callSwitch_ || !serviceSwitch_) view_.ShowAndRaise();
}

void CallServer::Say(const std::string& text) {
  speech_.Speak(text, speechState_.volume, speechState_.speed, speechState_.VoiceNumber());
}

void CallServer::Load() {
  try {
    label2_ = "语音播报状态:开";
    label3_ = "服务播报状态:开";
    callSwitch_ = serviceSwitch_ = true;
    ShowSwitches();
    const auto systemIni = DataFile(folder_, files::kSystemIni);
    speechState_.defaultCallText = GetIniValue(systemIni, kSystemSection, "默认呼叫");
    speechState_.voice = GetIniValue(systemIni, kSystemSection, "播 报 者");
    // A first install has no settings yet: record the error but keep serving with defaults.
    const auto setting = [&](const char* key, std::int16_t fallback) {
      try {
        return ToInt16(StrictNumber(GetIniValue(systemIni, kSystemSection, key)));
      } catch (const RuntimeError& e) {
        errors_.WriteErrorLog(places::kMainLoad, e);
        return fallback;
      }
    };
    speechState_.speed = setting("播报速度", 5);
    speechState_.volume = setting("播报音量", 100);
    lastAdvertisement_ = clock_.Now();
    music_->OnLoad();
    const std::string bindFailure = BindOrRetry();
    try {
      speech_.Renew();
    } catch (const RuntimeError& e) {
      errors_.WriteErrorLog(places::kMainLoad, e);  // tried again at the next announcement
    }
    titleBar_->AddSysTrayItem(1, "隐藏界面");
    titleBar_->AddSysTrayItem(2, "显示界面");
    titleBar_->AddSysTrayItem(3, "-");
    titleBar_->AddSysTrayItem(4, "退出程序", true);
    // Last, so that a box nobody closes (no one at the desk) holds up nothing of the load.
    if (!bindFailure.empty())
      messages_.Show(Concat({bindFailure, "\n服务端收不到客户端的请求, 每 10 秒重试绑定一次."}),
                     "错误提示", IMessageBox::Icon::kError);
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kMainLoad, e);
  }
}

std::string CallServer::BindOrRetry() {
  try {
    socket_.Bind(ServerPort());
    return {};
  } catch (const RuntimeError& e) {
    // A server that cannot hear its clients says so, and goes on with the rest of its work
    // until the port is free.
    errors_.WriteErrorLog(places::kMainLoad, e);
    const std::string port = std::to_string(ServerPort());
    log_.AppendLogLine(
        Concat({"[", Now(), "] 端口 ", port, " 无法绑定, 收不到客户端的请求; 每 10 秒重试一次."}), 4);
    if (bindRetry_) bindRetry_->Start();
    return e.what();
  }
}

void CallServer::OnBindRetry() {
  try {
    socket_.Bind(ServerPort());
  } catch (const RuntimeError&) {
    return;  // recorded once at the load
  }
  if (bindRetry_) bindRetry_->Stop();
  log_.AppendLogLine(
      Concat({"[", Now(), "] 端口 ", std::to_string(ServerPort()), " 已绑定, 开始接收客户端的请求."}), 2);
}

void CallServer::Enqueue(std::string request) {
  // One entry per request of a client: a repeated call or service waits in its first place.
  if (std::find(queue_.begin(), queue_.end(), request) != queue_.end()) return;
  if (queue_.size() >= kMaxQueuedRequests) {
    if (!queueFullRecorded_)
      errors_.WriteErrorLog(places::kDatagram,
                            "呼叫队列已满 (" + std::to_string(kMaxQueuedRequests) + " 项), 新的请求不再排队",
                            errors::kOverflow);
    queueFullRecorded_ = true;
    return;
  }
  queueFullRecorded_ = false;
  queue_.push_back(std::move(request));
}

void CallServer::OnDatagram(std::string_view bytes, const std::string& sourceAddress) {
  try {
    if (bytes.size() > kMaxDatagramBytes) {
      errors_.WriteErrorLog(places::kDatagram,
                            "数据包过长 (" + std::to_string(bytes.size()) + " 字节), 已丢弃",
                            errors::kOverflow);
      return;
    }
    const std::string text = ToUtf8(bytes);
    // The queue keeps the request as parsed, not the datagram around it.
    if (Contains(text, "CALL|")) {
      const std::string key = ReadPart2(text, 2);
      const std::string number = SenderNumber(key, sourceAddress);
      if (number.empty()) return;
      log_.AppendLogLine(Concat({"[", Now(), "] 收到来自 ", number, " 的呼叫信息."}), 3);
      Enqueue(Concat({"CALL|", key}));
      ApplyShowRule();
    }
    if (Contains(text, "BUY|")) {
      const std::string key = ReadPart3(text, 3);
      const std::string number = SenderNumber(key, sourceAddress);
      if (number.empty()) return;
      const std::string index = ReadPart3(text, 2);
      const std::string service = services_.Line(ServiceIndex(index));
      log_.AppendLogLine(Concat({"[", Now(), "] 收到来自 ", number, " 的服务请求.\r\n服务内容: ",
                                 number, service}),
                         5);
      Enqueue(Concat({"BUY|", index, "|", key}));
      ApplyShowRule();
    }
    if (Contains(text, "PAY|")) {
      const std::string number = SenderNumber(ReadPart3(text, 3), sourceAddress);
      if (number.empty()) return;
      log_.AppendLogLine(Concat({"[", Now(), "] 收到来自 ", number, " 的购买请求.\r\n所购商品:",
                                 ReadPart3(text, 2)}),
                         2);
    }
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kDatagram, e);
  }
}

bool CallServer::SpeakAdvertisementIfDue() {
  const std::string interval = RemoveAll(
      GetIniValue(DataFile(folder_, files::kSystemIni), kSystemSection, "广告间隔"), "分钟");
  music_->OnTick();
  if (interval == "关闭广告" || !IsNumeric(interval)) return false;
  const LocalTime now = clock_.Now();
  if (static_cast<double>(MinuteBoundariesBetween(lastAdvertisement_, now)) <
      StrictNumber(interval))
    return false;
  const auto adFile = DataFile(folder_, files::kAdTxt);
  if (!IsFile(adFile)) return false;
  // An advertisement that cannot be read is recorded once and passed over until the file
  // changes; the queue is served meanwhile.
  const auto stamp = FileStamp::Of(adFile);
  if (!stamp) return false;  // not a regular file
  if (badAdvertisement_ && *badAdvertisement_ == stamp) return false;
  std::string line;
  try {
    TextReader in(adFile);
    if (in.Eof()) return false;  // an empty file holds no advertisement to speak
    line = in.LineInput();
  } catch (const RuntimeError& e) {
    errors_.WriteErrorLog(places::kQueueTick, e);
    badAdvertisement_ = *stamp;
    return false;
  }
  badAdvertisement_.reset();
  Say(line);
  lastAdvertisement_ = now;
  timer2_.Start();
  timer1_.Stop();
  return true;
}

void CallServer::OnQueueTick() {
  errors_.WriteRepeatCounts();
  try {
    // An item removed unspoken costs no tick: the loop serves the next one at once.
    for (;;) {
      if (SpeakAdvertisementIfDue()) return;
      if (queue_.empty()) return;
      const std::string item = queue_.front();
      const bool isCall = Contains(item, "CALL|");
      if (!isCall && !Contains(item, "BUY|")) {
        queue_.pop_front();
        continue;
      }
      if (!(isCall ? callSwitch_ : serviceSwitch_)) {
        queue_.pop_front();
        continue;
      }
      const std::string number = rules_.CallNumber(isCall ? ReadPart2(item, 2) : ReadPart3(item, 3),
                                                   places::kQueueTick);
      if (number.empty()) {
        queue_.pop_front();
        continue;
      }
      std::string text;
      if (isCall) {
        text = Concat({"请注意.", number, speechState_.defaultCallText});
      } else {
        try {
          text = Concat({"请注意.", number, services_.Line(ServiceIndex(ReadPart3(item, 2)))});
        } catch (const RuntimeError& e) {
          // The service line has gone since the request came: record it once and let the
          // queue move on rather than fail at every tick.
          errors_.WriteErrorLog(places::kQueueTick, e);
          queue_.pop_front();
          return;
        }
      }
      Say(text);
      queue_.pop_front();
      return;
    }
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kQueueTick, e);
  }
}

void CallServer::OnPauseEnd() {
  timer1_.Start();
  timer2_.Stop();
}

void CallServer::OnCallSwitch() {
  if (command1_ == "语音播报(关)") {
    command1_ = "语音播报(开)";
    label2_ = "语音播报状态:关";
    callSwitch_ = false;
  } else {
    command1_ = "语音播报(关)";
    label2_ = "语音播报状态:开";
    callSwitch_ = true;
  }
  ShowSwitches();
}

void CallServer::OnServiceSwitch() {
  if (command5_ == "服务播报(关)") {
    command5_ = "服务播报(开)";
    label3_ = "服务播报状态:关";
    serviceSwitch_ = false;
  } else {
    command5_ = "服务播报(关)";
    label3_ = "服务播报状态:开";
    serviceSwitch_ = true;
  }
  ShowSwitches();
}

void CallServer::OnExitButton() {
  if (messages_.AskYesNo("您确定要退出么?", "提示信息")) view_.EndProgram();
}

void CallServer::OnTrayCommand(int id) {
  switch (id) {
    case 1: view_.HideWindow(); break;
    case 2: view_.ShowAndRaise(); break;
    case 4:
      if (messages_.AskYesNo("您确定要退出么?", "提示信息")) {
        titleBar_->DeleteIconFromTray();
        view_.EndProgram();
      }
      break;
    default: break;
  }
}

void CallServer::Unload() {
  if (bindRetry_) bindRetry_->Stop();
  music_->OnUnload();
  socket_.Close();
}

}  // namespace cafe::server
