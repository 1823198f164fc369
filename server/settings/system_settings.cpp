/*
 * Moves the settings between the program folder, the registry and the running speech state. Load
 * fills values_ step by step and marks each field in set_ once it has been read; Save writes the
 * marked fields, so a value the load never reached is not overwritten with a default. The default
 * call text stands apart: it is read first and written by each save that passes the checks. Load
 * appends to the service and voice lists without clearing them, so it is meant to run once per
 * object.
 */
#include "server/settings/system_settings.h"

#include <algorithm>

#include "common/ini_ok.h"
#include "platform/core/convert.h"
#include "platform/core/error.h"
#include "platform/core/files.h"
#include "platform/core/ini.h"
#include "platform/core/textfile.h"
#include "platform/registry/regset.h"
#include "server/core/helpers.h"
#include "server/settings/data_file.h"
#include "server/settings/text_lines.h"

namespace cafe::server {
namespace fs = std::filesystem;

namespace {
constexpr const char* kSection = "系统设置";
// As SetIniValue, but a write that fails is an error: the window must not report a save
// that did not happen.
void WriteKey(const fs::path& ini, const char* key, const std::string& value) {
  std::string error;
  // An empty value goes out as one space. A key stored that way still counts as present for HasKey
  // and loads as empty text, so a cleared call text does not turn back into the design text.
  if (!ini::WritePrivateProfileString(kSection, key, value.empty() ? std::string(" ") : value, ini, &error))
    throw errors::PathAccess(error);
}
// Whether the section holds the key at all, blank or not.
bool HasKey(const fs::path& ini, const char* key) {
  constexpr const char* kAbsent = "\x01";  // no value read from a file is a lone control byte
  // The default comes back when the key is missing, while a blank key gives a different text; that
  // separates a cleared value from one never stored.
  return ini::GetPrivateProfileString(kSection, key, kAbsent, ini) != kAbsent;
}
}  // namespace

SystemSettings::SystemSettings(fs::path folder, std::string programName, const ErrorLog& errors,
                               SpeechComponent& speech)
    : folder_(std::move(folder)), programName_(std::move(programName)), errors_(errors), speech_(speech) {}

std::string SystemSettings::RunValue() const { return folder_.string() + "/" + programName_ + ".EXE"; }

void SystemSettings::Load(const SpeechState* running) {
  using F = SettingsField;
  const fs::path ini = FindNoCase(folder_, "SysTem.ini");
  // The call text does not depend on the numbers below: a broken one must not hide it. On a
  // first install the box keeps its design text, which the save then stores.
  MarkSet(F::kDefaultCall);
  try {
    if (HasKey(ini, "默认呼叫")) values_.defaultCall = GetIniValue(ini, kSection, "默认呼叫");
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kSettingsLoad, e);
    return;
  }
  try {
    const RegVariant run = GetRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName);
    const auto* text = std::get_if<std::string>(&run);
    // A search rather than an equality test, so a stored command with more text around the path
    // still counts as on. A missing value, or one that is not a string, counts as off.
    values_.startWithLogin = text && text->find(RunValue()) != std::string::npos;
    MarkSet(F::kStartWithLogin);

    if (const fs::path ad = FindNoCase(folder_, "Ad.txt"); IsFile(ad)) {
      TextReader in(ad);
      // Only the first line is used, without its surrounding blanks; an empty file gives empty
      // text.
      values_.adText = in.Eof() ? "" : TrimBlanks(in.LineInput());
    }
    MarkSet(F::kAdText);

    if (const fs::path sel = FindNoCase(folder_, "Client/Sel.txt"); IsFile(sel)) {
      TextReader in(sel);
      while (!in.Eof()) values_.services.push_back(in.LineInput());
    }
    MarkSet(F::kServices);

    // When the speech component cannot be created, the load ends here. Start value, advertisement
    // text and services are already marked; the fields below stay unmarked, and a save keeps what
    // is stored for them.
    speech_.Renew();
    auto& voice = speech_.Instance();
    // The component counts voices from 1, the vector from 0: voice 1 becomes voices[0], and
    // voiceIndex refers to the vector.
    for (int i = 1, n = voice.GetVoiceCount(); i <= n; ++i) values_.voices.push_back(voice.GetVoiceName(i));
    voicesListed_ = true;

    values_.adSwitch = GetIniValue(ini, kSection, "广告播报");
    MarkSet(F::kAdSwitch);
    values_.adInterval = GetIniValue(ini, kSection, "广告间隔");
    MarkSet(F::kAdInterval);
    values_.voiceIndex = ToInt16(LeadingNumber(GetIniValue(ini, kSection, "播 报 者")));
    if (values_.voiceIndex < -1 || values_.voiceIndex >= static_cast<int>(values_.voices.size()))
      values_.voiceIndex = -1;  // the combo shows no selection for an index it lacks
    MarkSet(F::kVoice);
    // With nothing stored (a first install) the combos show what the announcements use now.
    values_.speed = GetIniValue(ini, kSection, "播报速度");
    // Without a stored speed and without a running state the text stays empty.
    if (values_.speed.empty() && running) values_.speed = std::to_string(running->speed);
    MarkSet(F::kSpeed);
    const std::string volume = GetIniValue(ini, kSection, "播报音量");
    // The file and the speech state hold ten times the number shown: 70 is shown as "7", a running
    // 100 as "10". A text such as "abc" makes StrictNumber throw, so kVolume stays unmarked and
    // the next save leaves that text in the file.
    values_.volume = volume.empty() && running ? ShortestDecimal(running->volume / 10.0)
                                               : ShortestDecimal(StrictNumber(volume) / 10);
    MarkSet(F::kVolume);
  } catch (const std::exception& e) {
    errors_.WriteErrorLog(places::kSettingsLoad, e);
  }
}

SettingsMessage SystemSettings::AddService(std::string& text) {
  const std::string item = TrimBlanks(text);
  if (item.empty()) return {"请输入服务内容!", "错误", true};
  // Loaded lines keep their trailing spaces, so both sides are trimmed for the comparison: "饮料  "
  // in the list matches a typed "饮料".
  for (const std::string& s : values_.services)
    if (TrimBlanks(s) == item) {
      text.clear();
      return {"已经存在该服务内容了!", "错误", true};
    }
  values_.services.push_back(item);
  MarkSet(SettingsField::kServices);
  return {"添加服务内容成功!", "提示", false};
}

void SystemSettings::RemoveService(int index) {
  // An index outside the list, such as -1 for no selection, is ignored and does not mark the list
  // as set.
  if (index < 0 || index >= static_cast<int>(values_.services.size())) return;
  values_.services.erase(values_.services.begin() + index);
  MarkSet(SettingsField::kServices);
}

// Works in a fixed order: checks, registry, ini keys, speech state, then the two text files. A
// write that fails ends the save with false, but the steps before it stay done; since values_ is
// kept, calling Save again repeats them all.
bool SystemSettings::Save(SpeechState& state, SettingsMessage& failure) {
  using F = SettingsField;
  const std::string interval = TrimBlanks(values_.adInterval);
  // An empty interval and "关闭广告" carry no number and are let through by name. Otherwise the
  // leading number decides: "60分钟" passes as 60, "-30分钟" is refused.
  if (IsSet(F::kAdInterval) && !interval.empty() && interval != "关闭广告" && LeadingNumber(interval) <= 0) {
    failure = {"广告间隔必须是大于0的分钟数!", "错误", true};
    return false;
  }
  // Numbers are checked before anything is written, so a refused save changes nothing.
  double speed = 0, volume = 0;
  try {
    if (IsSet(F::kSpeed)) speed = StrictNumber(values_.speed);
    if (IsSet(F::kVolume)) volume = StrictNumber(values_.volume) * 10;
    // Called only for the exception: a number too large for 16 bits is refused here, so the same
    // conversions further down cannot fail after files have been written.
    if (IsSet(F::kSpeed)) ToInt16(speed);
    if (IsSet(F::kVolume)) ToInt16(volume);
  } catch (const RuntimeError&) {
    failure = {"请选择播报速度和播报音量!", "错误", true};
    return false;
  }
  try {
    if (IsSet(F::kStartWithLogin)) {
      if (values_.startWithLogin)
        SetRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName, RunValue(), 0);
      else
        DeleteRegValue(kHkeyLocalMachine, kRunKeyPath, kRunValueName);
    }
    const fs::path ini = FindNoCase(folder_, "SysTem.ini");
    const std::string callText = TrimBlanks(values_.defaultCall);
    if (IsSet(F::kAdSwitch)) WriteKey(ini, "广告播报", values_.adSwitch);
    // Written without an IsSet test, unlike its neighbours.
    WriteKey(ini, "默认呼叫", callText);
    if (IsSet(F::kAdInterval)) WriteKey(ini, "广告间隔", values_.adInterval);
    if (IsSet(F::kVoice)) WriteKey(ini, "播 报 者", std::to_string(values_.voiceIndex));
    if (IsSet(F::kSpeed)) WriteKey(ini, "播报速度", values_.speed);
    if (IsSet(F::kVolume)) WriteKey(ini, "播报音量", ShortestDecimal(volume));

    // Reached only when all ini writes have succeeded, so a failed key leaves the running
    // announcements as they were.
    state.defaultCallText = callText;
    if (IsSet(F::kVoice)) state.voice = std::to_string(values_.voiceIndex);
    if (IsSet(F::kSpeed)) state.speed = ToInt16(speed);
    if (IsSet(F::kVolume)) state.volume = ToInt16(volume);

    if (IsSet(F::kServices)) {
      const fs::path sel = FindNoCase(folder_, "Client/Sel.txt");
      // An empty list removes the file instead of leaving an empty one; Load takes a missing file
      // as no services.
      if (!values_.services.empty())
        ReplaceTextFile(sel, [&](TextWriter& out) {
          for (const std::string& s : values_.services) out.PrintLine(s);
        });
      else if (IsFile(sel))
        fs::remove(sel);
    }
    if (IsSet(F::kAdText)) {
      const fs::path ad = FindNoCase(folder_, "Ad.txt");
      // The blank test decides between writing and removing; the text itself is written with its
      // surrounding spaces, which the next load trims.
      if (!IsBlank(values_.adText))
        ReplaceTextFile(ad, [&](TextWriter& out) { out.PrintLine(values_.adText); });
      else if (IsFile(ad))
        fs::remove(ad);
    }
  } catch (const std::exception& e) {
    failure = {std::string("设置保存失败: ") + e.what(), "错误", true};
    return false;
  }
  return true;
}

}  // namespace cafe::server
