/*
 * Turns a mail header name into its numeric token by a linear, case-blind prefix search of a
 * constant table. The caller passes a pointer and a length, and the search reads no byte beyond
 * that length. A matching prefix is not enough by itself: headerToken also weighs what follows it
 * before it accepts the entry. There is no mutable state, so calls are independent of each other.
 */
#include "header_names.h"

#include <cstring>

namespace em::scan {
namespace {

struct Keyword {
  const char* text;   // lower case, with its colon ("x-" has none and matches every x- name)
  // A HeaderToken value written as a number. Several spellings share one: "bcc:" gives 261 just as
  // "cc:" does, and "betreff:" gives 259 like "subject:".
  int token;
};

// Searched in this order; the first match wins.
const Keyword kKeywords[] = {
    {"--:", 265}, {"$additionalheaders:", 265}, {"$links:", 265}, {"$revisions:", 265},
    {"$updatedby:", 265}, {"*bcc:", 261}, {"*cc:", 261}, {"*to:", 260}, {"a1-type:", 265},
    {"alternate-recipient:", 265}, {"apparently-to:", 260}, {"approved-by:", 265},
    {"approved:", 265}, {"article-i.d.:", 265}, {"article:", 265}, {"assunto:", 259},
    {"asunto:", 259}, {"author:", 257}, {"bcc:", 261}, {"betreff:", 259}, {"blindcopyto:", 261},
    {"categories:", 265}, {"cc:", 261}, {"composeddate:", 265}, {"confidencialidad:", 265},
    {"content-description:", 265}, {"content-disposition:", 265}, {"content-id:", 265},
    {"content-length:", 265}, {"content-transfer-encoding:", 265}, {"content-type:", 265},
    {"contents:", 265}, {"copyto:", 261}, {"data:", 258}, {"date:", 258}, {"de:", 257},
    {"delivereddate:", 265}, {"deliverypriority:", 265}, {"deliveryreport:", 265},
    {"disclose-recipients:", 265}, {"displaysubject:", 265}, {"distribution:", 265},
    {"encoding:", 265}, {"enviado:", 258}, {"errors-to:", 265}, {"expires:", 265},
    {"followup-to:", 265}, {"forwarding:", 265}, {"from:", 257}, {"fromcategories:", 265},
    {"gesendet:", 258}, {"hop-count:", 265}, {"importance:", 265}, {"importancia:", 265},
    {"in-reply-to:", 265}, {"inreplyto:", 265}, {"intendedrecipient:", 265}, {"internet:", 265},
    {"keywords:", 265}, {"lines:", 265}, {"message-id:", 265}, {"message:", 265},
    {"mime-version:", 265}, {"mr-received:", 265}, {"msg-id:", 265}, {"newsgroups:", 269},
    {"nntp-posting-host:", 265}, {"nntp-posting-user:", 265}, {"organisation:", 265},
    {"organization:", 265}, {"original-cc:", 261}, {"original-to:", 260}, {"originator:", 265},
    {"para:", 260}, {"path:", 265}, {"posted-date:", 265}, {"posteddate:", 265},
    {"posting-date:", 265}, {"precedence:", 265}, {"prioridade:", 265}, {"priority:", 265},
    {"received-date:", 265}, {"received:", 265}, {"recipients:", 265}, {"references:", 265},
    {"reply-to:", 265}, {"resent-bcc:", 265}, {"resent-cc:", 265}, {"resent-date:", 265},
    {"resent-from:", 265}, {"resent-message-id:", 265}, {"resent-reply-to:", 265},
    {"resent-sender:", 265}, {"resent-to:", 265}, {"return-path:", 265},
    {"return-receipt-to:", 265}, {"returnpath:", 265}, {"returnreceipt:", 265},
    {"routeservers:", 265}, {"routetimes:", 265}, {"see-also:", 265}, {"sender:", 268},
    {"sendto:", 260}, {"sensitivity:", 265}, {"smtpheaders:", 265}, {"smtporiginator:", 265},
    {"subj:", 259}, {"subject:", 259}, {"summary:", 265}, {"supersedes:", 265}, {"to:", 260},
    {"ua-content-id:", 265}, {"via:", 265}, {"von:", 257}, {"watermark:", 265}, {"x-", 265},
    {"x400-content-type:", 265}, {"x400-mts-identifier:", 265}, {"x400-originator:", 265},
    {"x400-recipients:", 265}, {"xdisclaimer:", 265}, {"xref:", 269},
};
// Adding or removing an entry stops the build until this count is changed too.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 122);

// Folds ASCII letters only, whatever the locale; bytes above 127 pass unchanged, even where char
// is signed.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only s is folded, so a key holding a capital letter could never match.
bool startsWithNoCase(const char* s, size_t n, const char* key, size_t k) {
  // Keeps the loop inside s, which needs no terminating zero.
  if (n < k) return false;
  for (size_t i = 0; i < k; ++i)
    if (lower(s[i]) != key[i]) return false;
  return true;
}

}  // namespace

int headerToken(const char* name, size_t len) {
  // Looked up once over the whole name, since the answer is the same for every entry.
  bool blank = std::memchr(name, ' ', len) || std::memchr(name, '\t', len);
  for (const Keyword& k : kKeywords) {
    size_t kl = std::strlen(k.text);
    if (!startsWithNoCase(name, len, k.text, kl)) continue;
    // An exact match always counts; a longer name counts only without blanks. "X-Mailer:" (9
    // bytes, key 2) gives 265 and "subject:hello" gives 259, but "Subject: hello" (14 bytes, key
    // 8) is refused and the search runs on to kHdrUnknown.
    if (kl == len || !blank) return k.token;
  }
  // Also the answer for an empty name, as no key has length 0.
  return kHdrUnknown;
}

}  // namespace em::scan
