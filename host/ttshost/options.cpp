/*
 * Turns the argument list into an Options structure and holds the usage text. One loop matches
 * each argument against a chain of names: flags come first, then a value is fetched, then the
 * options that need one are tried, with the preprocessor options handed to isPpFlag and
 * parsePpOption. Single values are checked as they are met, while rules that join several options
 * wait until the loop is over, so the order on the command line does not matter to them. The first
 * error stops parsing and leaves its text in the error string.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

// Printed on stdout for --help and on stderr after a command line error. The ranges and defaults
// quoted here are plain text, so a limit changed in parseOptions, parsePpOption or the option
// structures has to be changed here too.
const char* const kUsage =
    "usage: ttshost --config FILE --interface NAME [options]\n"
    "       ttshost --module FILE --entry FUNCTION [options]\n"
    "\n"
    "Opens one language module through the broker, fills a linguistic data record,\n"
    "calls the module's slots and prints the record's channels.\n"
    "\n"
    "  --config FILE        broker configuration (\"interface NAME FILE ENTRY\" and\n"
    "                       \"tag SECTION TAG VALUE\" lines)\n"
    "  --interface NAME     interface to open, e.g. pp/text_win936/mnc\n"
    "  --module FILE        open this module file directly, with --entry naming its\n"
    "  --entry FUNCTION     exported entry function (g2p_GetInterface, ...); the\n"
    "                       configuration is then optional\n"
    "  --kind g2p|pp|vf     ObjOpen convention of the module family (default g2p)\n"
    "  --version N          interface version given to the entry function (default 1)\n"
    "  --param KEY=VALUE    engine parameter in the parameter store (repeatable)\n"
    "  --text FILE          put the bytes of FILE into channel 6 (text)\n"
    "  --channel ID=FILE    put the bytes of FILE into channel ID (repeatable); ID\n"
    "                       here, in --print and in --element is a number or a\n"
    "                       name: text, phone, annotation, marker-count, marker,\n"
    "                       wide-text, unit, continuity, marker-string, segment\n"
    "  --chunk              complete channel 6 into one chunk: blank channel 10, an\n"
    "                       anchor marker in channel 18, channel 12 counted from it\n"
    "  --setparam ID,VALUE[,TEXT]  call slot 9 (SetParam) with this parameter record\n"
    "                       before the work slots (repeatable)\n"
    "  --slot N             call slot N with (object, record), in the order given\n"
    "  --input FILE         pp: the bytes the read-input function delivers\n"
    "  --messages           pp: call GetMessage (slot 12) until the input ends,\n"
    "                       printing the channels after every chunk\n"
    "  --piece N            pp: the read-input function delivers at most N bytes a\n"
    "                       call (1 to 1024, default 1024)\n"
    "  --no-input-at LIST   pp: answer these read-input calls (numbered from 1,\n"
    "                       comma-separated) with \"no input now\"\n"
    "  --input-kind 0|1     pp: read-input function of kind 0 (bytes) or 1 (bytes and\n"
    "                       host marker chains)\n"
    "  --host-markers FILE  pp, kind 1: host markers, \"POSITION TYPE VALUE [TEXT]\"\n"
    "                       lines, POSITION a byte offset of the input\n"
    "  --user-dict FILE     offer the named object \"WORD_DCTEG\": \"WORD<TAB>READING\"\n"
    "                       lines in the module's code page (\"+READING\": no brackets)\n"
    "  --inet               offer the named object \"INET\"\n"
    "  --audio-folder DIR   offer the named object \"AUDIO_FETCHER\"; it fetches only\n"
    "                       regular files inside DIR, named by relative paths\n"
    "  --front-end          pp: pass every chunk through the phonetic module's\n"
    "                       TranscribeTTS and print one phone string a chunk (with\n"
    "                       --codepage also the normalised text)\n"
    "  --phonetic NAME      interface of the phonetic module for --front-end\n"
    "                       (default g2p/phonetics_zh)\n"
    "  --wav FILE           speak through the voice font and our synthesizer into FILE\n"
    "                       (16 kHz, 16-bit mono): every chunk of --front-end, or the\n"
    "                       record after the slots of a phonetic module (--kind g2p)\n"
    "  --voice-font NAME    interface of the voice font for --wav (default\n"
    "                       vf/voicedata_zh)\n"
    "  --recording FILE     the recording the synthesizer reads (default: the\n"
    "                       build's synthetic voice)\n"
    "  --print IDS          comma-separated channel ids to print (default all)\n"
    "  --element ID=SIZE    element size of a channel made with an explicit size\n"
    "  --codepage NAME      show text decoded from windows-936 or windows-950\n"
    "  --log-level N        logger lines up to level N: 0 errors, 1 warnings\n"
    "                       (default), 3 trace\n"
    "  --help               this text\n"
    "\n"
    "Example: raw GB text read through the text normaliser into phone strings:\n"
    "  ttshost --config build/host/ttshost/modules.conf --interface pp/text_win936/mnc \\\n"
    "          --kind pp --input article.txt --front-end --codepage windows-936\n"
    "\n"
    "Example: run normalised text through the phonetic module's TranscribeTTS:\n"
    "  ttshost --module build/g2p/phonetics_zh.so --entry g2p_GetInterface --kind g2p \\\n"
    "          --text sentence.txt --chunk --slot 13 --codepage windows-936\n"
    "\n"
    "The build writes modules.conf beside ttshost, naming the modules it built\n"
    "(g2p/phonetics_zh, pp/text_win936/mnc, ...), for use with --config.\n"
    "\n"
    "Exit status: 0 success; 1 a module call failed; 2 bad command line or\n"
    "configuration; 3 the module left heap blocks, parameter or tag texts or\n"
    "interfaces behind.\n";

namespace {

// Accepts a whole string as a number from 0 to max. Base 0 lets strtoul read prefixes: "0x10" is
// 16 and "010" is 8. On failure *out keeps its old value.
bool number(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty()) return false;
  // strtoul reports overflow only through errno, which it does not clear on success, so an old
  // value has to go first.
  errno = 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // *end is non-zero when characters follow the digits, as in "12x". The minus sign needs its own
  // test because strtoul accepts it and wraps the value round.
  if (errno || *end || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

// A channel by id or by name.
bool channel(const std::string& text, int32_t* id) {
  unsigned long n = 0;
  // A number is tried before a name. The limit keeps the id non-negative when it is narrowed to
  // int32_t.
  if (number(text, 0x7FFFFFFF, &n)) {
    *id = int32_t(n);
    return true;
  }
  return host::channelId(text, id);
}

// Cuts at the first separator only: "K=a=b" gives "K" and "a=b". Either part may be empty, and
// without a separator both outputs stay untouched.
bool split(const std::string& text, char sep, std::string* a, std::string* b) {
  auto at = text.find(sep);
  if (at == std::string::npos) return false;
  *a = text.substr(0, at);
  *b = text.substr(at + 1);
  return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop does not look at it as an option. Because it takes any
    // next argument, a value may itself begin with "--".
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v, x, y;
    unsigned long n = 0, m = 0;
    int32_t ch = 0;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--chunk") {
      o->chunk = true;
    } else if (a == "--messages") {
      o->messages = true;
    } else if (isPpFlag(a, &o->pp)) {
    } else if (!value(&v)) {
      // Every branch after this one has its value in v already. The fetch also happens for names
      // nobody knows, so an unknown option at the very end is reported as needing a value, and one
      // with an argument after it as unknown.
      return fail(a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument " + a);
    } else if (a == "--config") {
      o->config = v;
    } else if (a == "--module") {
      o->module = v;
    } else if (a == "--entry") {
      o->entry = v;
    } else if (a == "--interface") {
      o->interface = v;
    } else if (a == "--kind") {
      if (!host::parseKind(v, &o->kind)) return fail("--kind must be g2p, pp or vf");
    } else if (a == "--version") {
      if (!number(v, 0xFFFFFFFFul, &n)) return fail("--version needs a number");
      o->version = uint32_t(n);
    } else if (a == "--log-level") {
      if (!number(v, 3, &n)) return fail("--log-level must be 0 to 3");
      o->logLevel = uint32_t(n);
    } else if (a == "--param") {
      // "KEY=" is allowed and sets an empty value; "=VALUE" is refused.
      if (!split(v, '=', &x, &y) || x.empty()) return fail("--param needs KEY=VALUE");
      o->params.emplace_back(x, y);
    } else if (a == "--text") {
      // Shorthand for --channel 6=FILE. The files are loaded in command line order.
      o->channelFiles.emplace_back(6, v);
    } else if (a == "--channel") {
      if (!split(v, '=', &x, &y) || !channel(x, &ch) || y.empty()) return fail("--channel needs ID=FILE");
      o->channelFiles.emplace_back(ch, y);
    } else if (a == "--element") {
      // Zero is refused here because run passes 0 for a channel without an explicit size.
      if (!split(v, '=', &x, &y) || !channel(x, &ch) || !number(y, 0xFFFE, &m) || !m)
        return fail("--element needs ID=SIZE");
      o->print.elementSize[ch] = uint16_t(m);
    } else if (a == "--setparam") {
      SetParamArg p;
      std::string rest;
      // The argument is cut twice from the left, so the text may contain commas: "5,3,a,b" gives
      // id 5 and rest "3,a,b", then value 3 and text "a,b".
      if (!split(v, ',', &x, &rest) || !number(x, 0xFFFFFFFFul, &n))
        return fail("--setparam needs ID,VALUE[,TEXT]");
      p.id = uint32_t(n);
      if (split(rest, ',', &x, &y)) {
        p.text = y;
        // Kept apart from the text itself: "5,3," passes an empty string to the module, while
        // "5,3" leaves the text pointer of the parameter null.
        p.hasText = true;
        // Leaves only the value in rest, so the check below serves both forms.
        rest = x;
      }
      if (!number(rest, 0xFFFF, &m)) return fail("--setparam needs ID,VALUE[,TEXT]");
      p.value = uint16_t(m);
      o->setParams.push_back(p);
    } else if (a == "--slot") {
      if (!number(v, 15, &n)) return fail("--slot must be 0 to 15");
      o->slots.push_back(unsigned(n));
    } else if (a == "--input") {
      o->inputFile = v;
    } else if (a == "--print") {
      // Adds no ids, and an empty set means that all channels are printed. It does not clear ids
      // given by an earlier --print.
      if (v == "all") continue;
      // The added comma ends the last item too, so the loop needs no extra step after it: "6,12"
      // becomes "6,12," and yields 6 and 12.
      std::string list = v + ",";
      size_t start = 0;
      for (size_t c = list.find(','); c != std::string::npos; start = c + 1, c = list.find(',', start)) {
        if (!channel(list.substr(start, c - start), &ch)) return fail("--print needs channel ids");
        o->print.only.insert(ch);
      }
    } else if (a == "--codepage") {
      if (v != "windows-936" && v != "windows-950") return fail("--codepage must be windows-936 or windows-950");
      o->print.codepage = v;
    } else if (int taken = parsePpOption(a, v, &o->pp, error)) {
      // A negative result means a bad value, with the message already in *error. Zero means the
      // name is not a preprocessor option and falls through to the unknown option branch.
      if (taken < 0) return false;
    } else {
      return fail("unknown option " + a);
    }
  }
  // Help skips the checks between options, so --help works alone. A malformed option elsewhere on
  // the line has still failed in the loop.
  if (o->help) return true;
  // True when exactly one of the two is given.
  if (o->module.empty() != o->entry.empty()) return fail("--module and --entry go together");
  if (!o->module.empty()) {
    // The module path then serves as the interface name, the key under which main registers the
    // module and run opens it.
    if (o->interface.empty()) o->interface = o->module;
  } else {
    if (o->config.empty()) return fail("--config is required");
    if (o->interface.empty()) return fail("--interface is required");
  }
  if (o->messages && o->kind != host::ModuleKind::Pp) return fail("--messages needs --kind pp");
  // The chunks come from the input file, and run reaches the front end only when there is one.
  if (o->pp.frontEnd && (o->kind != host::ModuleKind::Pp || o->inputFile.empty()))
    return fail("--front-end needs --kind pp and --input");
  return true;
}
