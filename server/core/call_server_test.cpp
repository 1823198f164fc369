/*
 * Drives CallServer through its window events and checks what comes out of the fakes: log lines,
 * spoken texts, timers, message boxes and the error log file. The data files are real ones in a
 * temporary folder, so parsing and reloading are covered too. A typical test calls Load, sends
 * datagrams, then ticks: a datagram shows at once as a log line and a queue entry, and speech
 * follows only at a tick. Time moves only when a test sets clock_, and each test has its own
 * fixture, so no state passes between tests.
 */
#include "server/core/call_server.h"

#include <gtest/gtest.h>

#include "common/endpoints.h"
#include "common/ini_ok.h"
#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/test_support.h"
#include "server/core/test_fakes.h"

namespace cafe::server {
namespace {

using namespace cafe::server::testing;
using cafe::testing::ReadBytes;
using cafe::testing::TempDir;
using cafe::testing::WriteBytes;

// Log line colours by kind of request: brown for a call, green for a service, blue for a purchase.
const Rgb kBrown{156, 88, 0}, kGreen{50, 100, 0}, kBlue{0, 0, 255};

// One loaded-on-demand server with its fakes and data folder. The server keeps references to the
// fakes, so server_ has to stay the last member: it is built after them and destroyed before them.
class CallServerTest : public ::testing::Test {
 protected:
  // Runs after server_ has been constructed, so the files appear only now. The tests therefore
  // rely on the server reading its settings in Load or later, not in its constructor.
  CallServerTest() {
    std::filesystem::create_directory(dir_ / "Client");
    WriteBytes(dir_ / "Client" / "Client.INI",
               FromUtf8("[呼号设置]\r\n\r\n127.0.0.1=5号\r\n192.168.0.7=7号\r\n"));
    // A service is named by its line, counted from 0: BUY|0 is 需要饮料 and BUY|1 is 加钟.
    WriteBytes(dir_ / "Client" / "Sel.txt", FromUtf8("需要饮料\r\n加钟\r\n"));
    // Advertisements are off here, so a tick speaks only queued requests unless a test sets an
    // interval of its own.
    WriteBytes(dir_ / "SysTem.ini",
               FromUtf8("[系统设置]\r\n默认呼叫=号机器,需要网管帮助\r\n播 报 者=1\r\n"
                        "播报速度=6\r\n播报音量=80\r\n广告间隔=关闭广告\r\n"));
  }

  // Drops the log lines written by loading, so that tests count only those of their own datagrams.
  // Tests about loading itself call server_.Load() directly.
  void Load() {
    server_.Load();
    log_.lines.clear();
  }
  // From the address that the datagram names, as a client sends it.
  void Send(const std::string& utf8) {
    const auto bar = utf8.rfind('|');
    server_.OnDatagram(FromUtf8(utf8), bar == std::string::npos ? "" : utf8.substr(bar + 1));
  }
  // Texts in the order they were spoken, without volume, speed or voice.
  std::vector<std::string> Spoken() const {
    std::vector<std::string> texts;
    for (const auto& call : speech_.spoken) texts.push_back(call.text);
    return texts;
  }
  // A log that was not created reads as "", so comparing with "" means that no error was recorded.
  std::string ErrorLogText() const {
    const auto file = dir_ / "HalvioLog.txt";
    return std::filesystem::exists(file) ? ToUtf8(ReadBytes(file)) : "";
  }
  void SetSystem(const std::string& key, const std::string& value) {
    SetIniValue(dir_ / "SysTem.ini", "系统设置", key, value);
  }
  // The tick, as the running Timer1 would fire it.
  void Tick() {
    // Calling OnQueueTick without this check would serve the queue even during the pause after an
    // advertisement.
    if (timer1_.running) server_.OnQueueTick();
  }

  TempDir dir_;
  FakeClock clock_;
  FakeTimer timer1_{true}, timer2_;
  FakeLogView log_;
  FakeView view_;
  FakeMessages messages_;
  FakeSocket socket_;
  SpeechRecord speech_;
  SpeechComponent component_{FakeSpeechFactory(speech_)};
  // The braces fill CallServerParts in order. bindRetry is left null, so this server does not
  // retry a failed bind; the test for that builds its own server.
  CallServer server_{{dir_.path(), clock_, timer1_, timer2_, log_, view_, messages_, socket_,
                      component_}};
};

// The tray has to be set before Load, which adds the items to whichever title bar is set at that
// moment.
TEST_F(CallServerTest, LoadReadsSettingsBindsAndAddsTrayItems) {
  RecordingTitleBar tray;
  server_.SetTitleBar(tray);
  server_.Load();
  EXPECT_EQ(socket_.boundPort, cafe::ServerPort());
  EXPECT_EQ(speech_.created, 1);
  EXPECT_EQ(server_.Speech().speed, 6);
  // Speed and volume become numbers, while the voice is kept as the text "1" and turned into a
  // number only when something is spoken.
  EXPECT_EQ(server_.Speech().volume, 80);
  EXPECT_EQ(server_.Speech().voice, "1");
  EXPECT_EQ(server_.Speech().defaultCallText, "号机器,需要网管帮助");
  EXPECT_EQ(view_.label2, "语音播报状态:开");
  EXPECT_EQ(view_.command1, "语音播报(关)");
  // The first field is the id that OnTrayCommand receives: 1 hides the window, 2 shows it, 3 is
  // the separator and 4 asks to exit.
  const std::vector<RecordingTitleBar::Item> items = {
      {1, "隐藏界面", false}, {2, "显示界面", false}, {3, "-", false}, {4, "退出程序", true}};
  EXPECT_EQ(tray.items, items);
  EXPECT_EQ(ErrorLogText(), "");
}

// A missing SysTem.ini leaves speed 5 and volume 100 and one type mismatch in the error log, but
// must not keep the rest of Load from running: the port, the speech object and the tray items are
// still checked.
TEST_F(CallServerTest, FirstInstallWithoutSettingsStillServes) {
  std::filesystem::remove(dir_ / "SysTem.ini");
  server_.Load();
  EXPECT_EQ(server_.Speech().speed, 5);
  EXPECT_EQ(server_.Speech().volume, 100);
  EXPECT_EQ(socket_.boundPort, cafe::ServerPort());
  EXPECT_EQ(speech_.created, 1);
  EXPECT_EQ(dynamic_cast<RecordingTitleBar&>(server_.TitleBar()).items.size(), 4u);
  const std::string log = ErrorLogText();
  EXPECT_NE(log.find("错误位置:主界面载入\r\n错误原因:类型不匹配\r\n错误码为: 13\r\n"),
            std::string::npos);
}

TEST_F(CallServerTest, APortThatCannotBeBoundIsReportedAndTriedAgain) {
  FakeTimer retry;
  // The box is modal: shown before the rest of the load, it would hold it up.
  struct Box : FakeMessages {
    // Notes how many speech objects existed when the box was shown. The start value -1 makes the
    // later check fail if the box did not appear at all.
    explicit Box(const SpeechRecord& r) : record(r) {}
    void Show(const std::string& text, const std::string& title, Icon icon) override {
      createdBefore = record.created;
      FakeMessages::Show(text, title, icon);
    }
    const SpeechRecord& record;
    int createdBefore = -1;
  } box{speech_};
  // Shares the fixture's fakes. The fixture's own server_ is not loaded here, so whatever is
  // bound, logged or created comes from this one.
  CallServer server{{dir_.path(), clock_, timer1_, timer2_, log_, view_, box, socket_,
                     component_, &retry}};
  socket_.failBind = true;
  server.Load();
  // The failed attempt must leave the port at 0, which the successful retry below then replaces.
  EXPECT_EQ(socket_.boundPort, 0);
  EXPECT_NE(ErrorLogText().find("错误位置:主界面载入\r\n错误原因:地址已被使用\r\n错误码为: 10048"),
            std::string::npos)
      << ErrorLogText();
  const std::string port = std::to_string(cafe::ServerPort());
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0],
            "错误提示: 地址已被使用\n服务端收不到客户端的请求, 每 10 秒重试绑定一次.");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].text,
            "[2026-12-18 10:00:50] 端口 " + port + " 无法绑定, 收不到客户端的请求; 每 10 秒重试一次.");
  EXPECT_EQ(log_.lines[0].colour, (Rgb{255, 0, 0}));
  // The rest of the load is done, so the server serves once it hears.
  EXPECT_EQ(box.createdBefore, 1);
  EXPECT_EQ(speech_.created, 1);
  EXPECT_EQ(dynamic_cast<RecordingTitleBar&>(server.TitleBar()).items.size(), 4u);
  ASSERT_TRUE(retry.running);

  server.OnBindRetry();  // still taken: nothing more is said
  EXPECT_TRUE(retry.running);
  EXPECT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(box.shown.size(), 1u);
  // With the port free, one retry is enough: it binds, stops the retry timer and adds the line
  // that tells the operator that requests arrive again.
  socket_.failBind = false;
  server.OnBindRetry();
  EXPECT_EQ(socket_.boundPort, cafe::ServerPort());
  EXPECT_FALSE(retry.running);
  EXPECT_EQ(log_.lines.back().text,
            "[2026-12-18 10:00:50] 端口 " + port + " 已绑定, 开始接收客户端的请求.");
}

// Speech creation fails during Load, which must record it and still finish. The request is queued
// as usual, and the tick creates the object before speaking.
TEST_F(CallServerTest, FailedCreationIsRetriedAtTheNextAnnouncement) {
  speech_.failCreation = true;
  Load();
  EXPECT_NE(ErrorLogText().find("部件不能创建对象"), std::string::npos);
  EXPECT_EQ(dynamic_cast<RecordingTitleBar&>(server_.TitleBar()).items.size(), 4u);
  Send("CALL|127.0.0.1");
  speech_.failCreation = false;
  Tick();
  // The text is the prefix, the call number and the default call text: "请注意." + "5号" +
  // "号机器,需要网管帮助". The doubled 号 is expected, because both the number and the setting contain it.
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.5号号机器,需要网管帮助"});
}

TEST_F(CallServerTest, CallThenServiceAreSpokenOnConsecutiveTicks) {
  Load();
  // Set before sending, because a log line carries the time at which its datagram arrived.
  clock_.now = MakeLocalTime(2026, 12, 18, 10, 1, 2);
  Send("CALL|127.0.0.1");
  Send("BUY|1|192.168.0.7");
  ASSERT_EQ(log_.lines.size(), 2u);
  EXPECT_EQ(log_.lines[0].text, "[2026-12-18 10:01:02] 收到来自 5号 的呼叫信息.");
  EXPECT_EQ(log_.lines[0].colour, kBrown);
  EXPECT_EQ(log_.lines[1].text,
            "[2026-12-18 10:01:02] 收到来自 7号 的服务请求.\r\n服务内容: 7号加钟");
  EXPECT_EQ(log_.lines[1].colour, kGreen);
  EXPECT_EQ(view_.shown, 0);  // both switches on: the window is left as it is
  Tick();
  ASSERT_EQ(Spoken(), std::vector<std::string>{"请注意.5号号机器,需要网管帮助"});
  // The values come from SysTem.ini by way of the speech state; the voice text "1" arrives as the
  // number 1.
  const auto& call = speech_.spoken[0];
  EXPECT_EQ(call.flag, 1);
  EXPECT_EQ(call.volume, 80);
  EXPECT_EQ(call.speed, 6);
  EXPECT_EQ(call.voice, 1);
  Tick();
  EXPECT_EQ(Spoken().back(), "请注意.7号加钟");
  // An empty queue makes the tick silent; the last request is not repeated.
  Tick();
  EXPECT_EQ(speech_.spoken.size(), 2u);
  EXPECT_TRUE(server_.Queue().empty());
}

TEST_F(CallServerTest, SwitchedOffCallIsRemovedUnspokenInTheSameTick) {
  Load();
  // The button names what the next click does, the label names the present state, so switching off
  // gives (开) on the button and 关 on the label.
  server_.OnCallSwitch();
  EXPECT_EQ(view_.command1, "语音播报(开)");
  EXPECT_EQ(view_.label2, "语音播报状态:关");
  view_.visible = false;
  Send("CALL|127.0.0.1");
  EXPECT_EQ(log_.lines.size(), 1u);
  EXPECT_TRUE(view_.visible);  // a request brings the window up while a switch is off
  Send("BUY|0|192.168.0.7");
  // One tick has to pass over the silent call and reach the service behind it; otherwise each
  // switched-off request would cost ten seconds of silence.
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.7号需要饮料"});
  EXPECT_TRUE(server_.Queue().empty());
  server_.OnCallSwitch();
  EXPECT_EQ(view_.command1, "语音播报(关)");
  EXPECT_TRUE(server_.CallSwitchOn());
  server_.OnServiceSwitch();
  EXPECT_EQ(view_.command5, "服务播报(开)");
  EXPECT_EQ(view_.label3, "服务播报状态:关");
  // Now the service switch is the one that is off. The count stays at 1 and the queue still
  // empties, so requests do not pile up to be spoken later.
  Send("BUY|0|192.168.0.7");
  Tick();
  EXPECT_EQ(speech_.spoken.size(), 1u);
  EXPECT_TRUE(server_.Queue().empty());
}

// Send makes source and named address agree, so the missing entry in Client.INI is the only reason
// for dropping these. That is not an error, and the error log stays empty as well.
TEST_F(CallServerTest, UnknownSenderLeavesNoTrace) {
  Load();
  view_.visible = false;
  server_.OnCallSwitch();  // even with a switch off the window stays hidden
  for (const char* datagram : {"CALL|192.168.0.9", "BUY|0|10.9.9.9", "PAY|可乐X1/|10.9.9.9"})
    Send(datagram);
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(server_.Queue().empty());
  EXPECT_FALSE(view_.visible);
  EXPECT_EQ(ErrorLogText(), "");
}

TEST_F(CallServerTest, RequestNamingAnotherAddressIsDropped) {
  Load();
  // Both addresses have call numbers, so only their disagreement can cause the drop. OnDatagram is
  // called directly because Send would take the source from the text.
  for (const char* datagram : {"CALL|127.0.0.1", "BUY|0|127.0.0.1", "PAY|x|127.0.0.1"})
    server_.OnDatagram(datagram, "192.168.0.7");
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(server_.Queue().empty());
}

TEST_F(CallServerTest, PurchaseIsLoggedInBlueAndNeverSpoken) {
  Load();
  clock_.now = MakeLocalTime(2026, 12, 18, 10, 1, 2);
  // The goods text is everything between the first and the last separator here, and its slashes,
  // brackets and colon must reach the log unchanged.
  Send("PAY|可乐X2/薯片X1/(共计:8元)|127.0.0.1");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].text,
            "[2026-12-18 10:01:02] 收到来自 5号 的购买请求.\r\n所购商品:可乐X2/薯片X1/(共计:8元)");
  EXPECT_EQ(log_.lines[0].colour, kBlue);
  EXPECT_TRUE(server_.Queue().empty());
  Tick();
  EXPECT_TRUE(speech_.spoken.empty());
}

// Handling code-page bytes as ASCII would cut this call number in two. The spoken text shows that
// it survives the INI file, the queue and the announcement whole.
TEST_F(CallServerTest, GbCallNumberWithTrailBytesThatLookLikeSeparators) {
  // 亅 is 0x81 0x7C ("|"), 昞 is 0x95 0x5C ("\").
  WriteBytes(dir_ / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n127.0.0.1=亅昞\r\n"));
  Load();
  Send("CALL|127.0.0.1");
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.亅昞号机器,需要网管帮助"});
}

TEST_F(CallServerTest, TheQueueHoldsParsedRequestsOncePerClientAndKind) {
  Load();
  Send(std::string(3000, 'x') + "CALL|127.0.0.1");  // padded: only the request is kept
  Send("CALL|127.0.0.1");                            // again while queued: logged only
  Send("BUY|1|127.0.0.1");
  Send("BUY|1|127.0.0.1");
  Send("BUY|0|127.0.0.1");
  Send("CALL|192.168.0.7");
  EXPECT_EQ(log_.lines.size(), 6u);
  // Six log lines but four entries: the repeated CALL and the repeated BUY|1 are left out, while
  // BUY|0 from the same client counts as a different request.
  const std::deque<std::string> queued = {"CALL|127.0.0.1", "BUY|1|127.0.0.1", "BUY|0|127.0.0.1",
                                          "CALL|192.168.0.7"};
  EXPECT_EQ(server_.Queue(), queued);
  EXPECT_EQ(ErrorLogText(), "");

  // Longer than any request: one error record, no log line, nothing queued.
  Send(std::string(kMaxDatagramBytes, 'x') + "CALL|192.168.0.7");
  EXPECT_EQ(log_.lines.size(), 6u);
  EXPECT_EQ(server_.Queue(), queued);
  EXPECT_NE(ErrorLogText().find("错误原因:数据包过长 (8208 字节), 已丢弃"), std::string::npos)
      << ErrorLogText();

  Tick();  // once spoken, the client's next call is queued again
  Send("CALL|127.0.0.1");
  EXPECT_EQ(server_.Queue().back(), "CALL|127.0.0.1");
  // The tick took the first of the four entries, and the new call fills the place again.
  EXPECT_EQ(server_.Queue().size(), 4u);
}

TEST_F(CallServerTest, AFullQueueRefusesNewRequestsWithOneErrorRecord) {
  std::string rules = "[呼号设置]\r\n";
  // Twenty clients more than the queue holds. Each needs its own address, since a second call from
  // one client would not be queued anyway.
  const std::size_t clients = kMaxQueuedRequests + 20;
  for (std::size_t i = 0; i < clients; ++i)
    rules += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "=" +
             std::to_string(i) + "号\r\n";
  WriteBytes(dir_ / "Client" / "Client.INI", FromUtf8(rules));
  Load();
  for (std::size_t i = 0; i < clients; ++i)
    Send("CALL|10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
  EXPECT_EQ(server_.Queue().size(), kMaxQueuedRequests);
  ASSERT_FALSE(log_.lines.empty());  // every request is still logged
  EXPECT_NE(log_.lines.back().text.find("收到来自 519号 的呼叫信息."), std::string::npos);
  const std::string log = ErrorLogText();
  const auto first = log.find("呼叫队列已满");
  ASSERT_NE(first, std::string::npos) << log;
  // Twenty requests were refused, yet the record may appear only once.
  EXPECT_EQ(log.find("呼叫队列已满", first + 1), std::string::npos) << log;
  Tick();
  // This client was among those refused above; one served entry is enough to let it in.
  Send("CALL|10.0.2.20");  // room again
  EXPECT_EQ(server_.Queue().back(), "CALL|10.0.2.20");
}

TEST_F(CallServerTest, BadServiceIndexIsDroppedWithAnErrorRecord) {
  Load();
  // Sel.txt has two lines, so 2 is the first index past the end. The others cover a negative
  // number, a letter, a leading space and a large number.
  for (const char* datagram : {"BUY|2|127.0.0.1", "BUY|-1|127.0.0.1", "BUY|x|127.0.0.1",
                               "BUY| 1|127.0.0.1", "BUY|99999|127.0.0.1"}) {
    SCOPED_TRACE(datagram);
    const std::size_t before = ErrorLogText().size();
    // Without this step a repeated error would only be counted, the file would not grow, and the
    // check below would fail.
    clock_.now += kErrorRepeatInterval;  // the same error within it is only counted
    Send(datagram);
    EXPECT_GT(ErrorLogText().size(), before);
  }
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_TRUE(server_.Queue().empty());
  EXPECT_NE(ErrorLogText().find("错误位置:Winsock数据触发"), std::string::npos);
  // Passed directly, as the raw byte must not go through FromUtf8.
  server_.OnDatagram("CALL|\xFF", "127.0.0.1");  // not GB text
  EXPECT_TRUE(server_.Queue().empty());
}

// The index was good when the request was queued, but the file is one line shorter at its turn.
// The failing entry must leave the queue, or it would block everything behind it at each tick.
TEST_F(CallServerTest, QueuedServiceWhoseLineHasGoneIsRemovedOnce) {
  Load();
  Send("BUY|1|127.0.0.1");
  Send("CALL|192.168.0.7");
  WriteBytes(dir_ / "Client" / "Sel.txt", FromUtf8("需要饮料\r\n"));
  Tick();
  EXPECT_TRUE(speech_.spoken.empty());
  // The error ends this tick, so the call behind it waits for the next one. A switched-off
  // request, by contrast, lets the same tick go on.
  EXPECT_EQ(server_.Queue().size(), 1u);
  EXPECT_NE(ErrorLogText().find("错误位置:1号定时器\r\n错误原因:输入超出文件尾"), std::string::npos);
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.7号号机器,需要网管帮助"});
}

// The number is looked up again at the tick, not only on arrival. A client without one costs no
// tick: the next request is spoken at once.
TEST_F(CallServerTest, ClientThatLostItsNumberIsSkippedAtItsTurn) {
  Load();
  Send("CALL|192.168.0.7");
  Send("CALL|127.0.0.1");
  WriteBytes(dir_ / "Client" / "Client.INI", FromUtf8("[呼号设置]\r\n127.0.0.1=5号\r\n"));
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.5号号机器,需要网管帮助"});
}

TEST_F(CallServerTest, AnEditOfClientIniOrSelTxtCountsFromTheNextDatagram) {
  Load();
  // Makes the server read both files, so that the edits below have to replace contents already
  // held.
  Send("BUY|1|127.0.0.1");
  EXPECT_EQ(log_.lines.back().text.substr(log_.lines.back().text.find("服务内容")),
            "服务内容: 5号加钟");
  struct Edit {
    const char* name;
    bool replace;  // as the settings windows write it (a new file of the same size), else in place
    const char* rules;
    const char* services;
    const char* expected;
  };
  // In the first case the sizes stay equal, so size alone cannot reveal the edit. In the second,
  // Sel.txt again keeps its 16 bytes and is written in place, which leaves the modification time
  // to tell the two apart.
  for (const Edit& e : {Edit{"replaced", true, "[呼号设置]\r\n\r\n127.0.0.1=6号\r\n192.168.0.7=7号\r\n",
                             "需要饮料\r\n续费\r\n", "服务内容: 6号续费"},
                        Edit{"in place", false, "[呼号设置]\r\n127.0.0.1=8号\r\n",
                             "打印\r\n需要打印\r\n", "服务内容: 8号需要打印"}}) {
    SCOPED_TRACE(e.name);
    if (e.replace) {
      ASSERT_TRUE(ReplaceFile(dir_ / "Client" / "Client.INI", FromUtf8(e.rules)));
      ASSERT_TRUE(ReplaceFile(dir_ / "Client" / "Sel.txt", FromUtf8(e.services)));
    } else {
      WriteBytes(dir_ / "Client" / "Client.INI", FromUtf8(e.rules));
      WriteBytes(dir_ / "Client" / "Sel.txt", FromUtf8(e.services));
    }
    Send("BUY|1|127.0.0.1");
    const std::string& text = log_.lines.back().text;
    EXPECT_EQ(text.substr(text.find("服务内容")), e.expected);
  }
  // With the file gone, the numbers read earlier must not live on: the client becomes unknown and
  // is dropped without an error record.
  std::filesystem::remove(dir_ / "Client" / "Client.INI");
  const std::size_t lines = log_.lines.size();
  Send("CALL|127.0.0.1");
  EXPECT_EQ(log_.lines.size(), lines);
  EXPECT_EQ(ErrorLogText(), "");
}

TEST_F(CallServerTest, AClientIniThatIsNotGbTextIsRecordedOncePerChange) {
  const auto rules = dir_ / "Client" / "Client.INI";
  struct Case {
    const char* name;
    std::string bytes;
    const char* record;
  };
  // The first case is the literal's own UTF-8 bytes, without FromUtf8, so the section name is not
  // found. In the second the section is readable and one line in it is not.
  const Case cases[] = {
      {"saved as UTF-8", "[呼号设置]\r\n127.0.0.1=5号\r\n", "Client.INI 是 UTF-8 文字"},
      {"one line not GB", FromUtf8("[呼号设置]\r\n") + "127.0.0.1=\xFF\xFF\r\n",
       "Client.INI 有 1 行不是 GB 代码页的文字"},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the error log, so that each case is judged by its own records.
    WriteBytes(dir_ / "HalvioLog.txt", "");
    WriteBytes(rules, c.bytes);
    Send("CALL|127.0.0.1");
    // The second datagram finds the file unchanged and must not record the fault again.
    Send("CALL|127.0.0.1");
    EXPECT_TRUE(log_.lines.empty());
    const std::string log = ErrorLogText();
    EXPECT_NE(log.find("错误位置:Winsock数据触发\r\n错误原因:" + std::string(c.record)),
              std::string::npos)
        << log;
    // The first record's heading stands at position 0, so a search from 1 finds only a second one.
    EXPECT_EQ(log.find("Halvio运行时出现错误", 1), std::string::npos) << log;  // once
  }
  WriteBytes(rules, FromUtf8("[呼号设置]\r\n127.0.0.1=5号\r\n"));  // mended
  Send("CALL|127.0.0.1");
  EXPECT_EQ(log_.lines.size(), 1u);
}

TEST_F(CallServerTest, AdvertisementIsDueByMinuteBoundariesThenTheQueueRests) {
  SetSystem("广告间隔", "30分钟");
  WriteBytes(dir_ / "Ad.txt", FromUtf8("本店新到饮料\r\n第二行\r\n"));
  Load();  // last advertisement: 10:00:50
  Send("CALL|127.0.0.1");
  // From 10:00:50 to 10:29:59 is 29 minute boundaries, one short of the interval, so the queued
  // call is spoken.
  clock_.now = MakeLocalTime(2026, 12, 18, 10, 29, 59);
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.5号号机器,需要网管帮助"});
  Send("CALL|127.0.0.1");
  // The thirtieth boundary, though only 29 minutes and 10 seconds have passed since loading. The
  // advertisement goes before the waiting call, and only the first line of Ad.txt is spoken.
  clock_.now = MakeLocalTime(2026, 12, 18, 10, 30, 0);
  Tick();
  EXPECT_EQ(Spoken().back(), "本店新到饮料");
  EXPECT_FALSE(timer1_.running);
  EXPECT_TRUE(timer2_.running);
  EXPECT_EQ(server_.LastAdvertisement(), clock_.now);
  clock_.now += std::chrono::seconds(50);
  Tick();  // Timer1 is stopped: nothing is served during the pause
  EXPECT_EQ(speech_.spoken.size(), 2u);
  // Called by hand, as no real timer runs. It swaps the two timers back, and the call that waited
  // through the pause is still there.
  server_.OnPauseEnd();
  EXPECT_TRUE(timer1_.running);
  EXPECT_FALSE(timer2_.running);
  Tick();
  EXPECT_EQ(Spoken().back(), "请注意.5号号机器,需要网管帮助");
}

TEST_F(CallServerTest, AnUnreadableAdvertisementIsRecordedOnceAndTheQueueIsServed) {
  SetSystem("广告间隔", "1");
  WriteBytes(dir_ / "Ad.txt", "\xFF\xFF not GB text\r\n");
  Load();
  Send("CALL|127.0.0.1");
  Send("CALL|192.168.0.7");
  // Five minutes against an interval of one, so the advertisement is due at each of the ticks
  // below.
  clock_.now += std::chrono::minutes(5);
  Tick();
  Tick();
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"请注意.5号号机器,需要网管帮助",
                                                "请注意.7号号机器,需要网管帮助"}));
  const std::string log = ErrorLogText();
  const auto first = log.find("错误位置:1号定时器");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("错误位置:1号定时器", first + 1), std::string::npos) << log;
  // Mended, it is spoken at the next tick.
  WriteBytes(dir_ / "Ad.txt", FromUtf8("本店新到饮料\r\n"));
  // The clock has not moved since the failures. Had a failed try counted as an advertisement, none
  // would be due now.
  Tick();
  EXPECT_EQ(Spoken().back(), "本店新到饮料");
}

TEST_F(CallServerTest, NoAdvertisementWhenSwitchedOffUnsetOrWithoutText) {
  struct Case {
    const char* interval;  // nullptr: key missing
    bool adFile;
    const char* adText = "广告\r\n";
  };
  // In turn: switched off, key missing, no Ad.txt, an interval that is not a number, and an empty
  // Ad.txt.
  for (const Case c : {Case{"关闭广告", true}, Case{nullptr, true}, Case{"30分钟", false},
                       Case{"abc", true}, Case{"30分钟", true, ""}}) {
    SCOPED_TRACE(c.interval ? c.interval : "(missing)");
    // Written without 默认呼叫, which is why the announcement below ends after the call number.
    WriteBytes(dir_ / "SysTem.ini", FromUtf8("[系统设置]\r\n播报速度=6\r\n播报音量=80\r\n"));
    if (c.interval) SetSystem("广告间隔", c.interval);
    std::filesystem::remove(dir_ / "Ad.txt");
    if (c.adFile) WriteBytes(dir_ / "Ad.txt", FromUtf8(c.adText));
    speech_.spoken.clear();
    Load();
    Send("CALL|127.0.0.1");
    // 1440 minutes, far beyond 30, so the silence comes from the case and not from the time.
    clock_.now += std::chrono::hours(24);
    Tick();
    EXPECT_EQ(Spoken(), std::vector<std::string>{"请注意.5号"});
    EXPECT_TRUE(timer1_.running);
    EXPECT_EQ(ErrorLogText(), "");
  }
}

TEST_F(CallServerTest, TypedIntervalWithoutUnitCountsInMinutes) {
  SetSystem("广告间隔", "45");
  WriteBytes(dir_ / "Ad.txt", FromUtf8("广告\r\n"));
  Load();
  // 44 whole minutes give 44 boundaries, one too few; the next minute makes it 45.
  clock_.now += std::chrono::minutes(44);
  Tick();
  EXPECT_TRUE(speech_.spoken.empty());
  clock_.now += std::chrono::minutes(1);
  Tick();
  EXPECT_EQ(Spoken(), std::vector<std::string>{"广告"});
}

TEST_F(CallServerTest, ExitAsksFirstAndTrayExitRemovesTheIcon) {
  Load();
  // The answer is no, so both ways out must ask and then leave the program running.
  messages_.answer = false;
  server_.OnExitButton();
  server_.OnTrayCommand(4);
  EXPECT_FALSE(view_.ended);
  EXPECT_EQ(messages_.asked, (std::vector<std::string>{"提示信息: 您确定要退出么?",
                                                       "提示信息: 您确定要退出么?"}));
  server_.OnTrayCommand(1);
  EXPECT_FALSE(view_.visible);
  server_.OnTrayCommand(2);
  EXPECT_TRUE(view_.visible);
  // The separator's id does nothing: with the answer still no and no further question expected,
  // the window stays.
  server_.OnTrayCommand(3);
  messages_.answer = true;
  server_.OnTrayCommand(4);
  EXPECT_TRUE(view_.ended);
  EXPECT_TRUE(dynamic_cast<RecordingTitleBar&>(server_.TitleBar()).iconDeleted);
  // Ending the view does not by itself unload the server here; the test calls Unload, which closes
  // the socket.
  server_.Unload();
  EXPECT_TRUE(socket_.closed);
}

TEST_F(CallServerTest, MusicStepsRunAtLoadTickAndUnload) {
  struct Steps : IMusicSteps {
    void OnLoad() override { order += "load;"; }
    void OnTick() override { order += "tick;"; }
    void OnUnload() override { order += "unload;"; }
    std::string order;
  } steps;
  // Set before Load, or the load step would go to the built-in steps that do nothing.
  server_.SetMusicSteps(steps);
  Load();
  // The queue is empty, so the tick step must run even when there is nothing to announce.
  Tick();
  server_.Unload();
  EXPECT_EQ(steps.order, "load;tick;unload;");
}

}  // namespace
}  // namespace cafe::server
