#!/usr/bin/env python3
"""Builds the readable sources of the text normaliser's four lexicons for one code page.

Inputs are packaged data: the word readings of the pinyin npm data package (read
straight from its tarball), Unihan kMandarin for characters no word entry covers,
OpenCC s2tw for the traditional word list, and our own hand-written tables. The
outputs are lexc sources (UTF-8; lexc converts them to the code page):

  word.tsv    word -> syllables with tone digits ("hang2zhang3")
  char.tsv    character or symbol -> syllable, "#n" or the no-reading byte 0xAC
  zhuyin.tsv  zhuyin symbols of a syllable -> the syllable without tone
  spell.tsv   4 hex digits of a character + its syllable -> a word that holds it

and, for measuring the readers, heldout.tsv: the package's phrases of five or more
characters (a phrase, position of a polyphonic character in it, its reading), which the
measurement reads with the phrase itself taken out of the word lexicon.

Every reading written is a syllable of the phonetic module's syllable table with a
tone digit 1-5 (5 neutral). A summary with the counted omissions goes to stdout.
"""

import argparse
import bz2
import collections
import json
import os
import subprocess
import sys
import tarfile
import unicodedata

EXPANSION_ROOM = 46  # bytes of one expanded lexicon output

BUILDS = {
    # code page, longest word in characters that the segmenter can ever match
    "gb": {"codepage": "CP936", "max_word": 7},
    "big5": {"codepage": "CP950", "max_word": 4},
}

TONE_MARKS = {"\u0304": "1", "\u0301": "2", "\u030c": "3", "\u0300": "4"}


def load_syllables(path):
    out = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            out.add(line.split("\t", 1)[0])
    return out


def to_digits(syllable, known):
    """A pinyin syllable with tone marks as ours: letters, "v" for u-umlaut, tone digit."""
    tone = "5"
    base = ""
    for ch in unicodedata.normalize("NFD", syllable.strip().lower()):
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
        elif ch == "\u0308" and base.endswith("u"):
            base = base[:-1] + "v"
        elif "a" <= ch <= "z":
            base += ch
        else:
            return None
    return base + tone if base in known else None


def reading_of(text, chars, known):
    """The syllables of a space-separated reading, one per character, or None."""
    parts = text.split()
    if len(parts) != chars:
        return None
    out = [to_digits(p, known) for p in parts]
    return None if None in out else out


def iconv_map(chars, codepage):
    """Code-page bytes of each character, through iconv as the runtime converts them."""
    chars = sorted(chars)
    data = "\n".join(chars).encode("utf-8") + b"\n"
    res = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", codepage], input=data,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    lines = res.stdout.split(b"\n")
    if len(lines) < len(chars):
        sys.exit("lexsrc: iconv gave %d lines for %d characters" % (len(lines), len(chars)))
    return {c: b for c, b in zip(chars, lines) if b and b != b"?" and len(b) == 2}


def opencc(words, tool, config):
    data = ("\n".join(words) + "\n").encode("utf-8")
    res = subprocess.run([tool, "-c", config], input=data, stdout=subprocess.PIPE, check=True)
    out = res.stdout.decode("utf-8").split("\n")
    if len(out) < len(words):
        sys.exit("lexsrc: opencc gave %d lines for %d words" % (len(out), len(words)))
    return out[: len(words)]


def read_table(path, known, what):
    """Hand-written "text<TAB>reading" lines; readings are syllables with digits."""
    out = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                sys.exit("%s:%d: expected text<TAB>%s" % (path, n, what))
            out.append((fields[0], fields[1], n))
    return out


def check_syllables(reading, known, where):
    syls = split_syllables(reading)
    if syls is None or any(s[:-1] not in known for s in syls):
        sys.exit("%s: \"%s\" is not made of known syllables with tone digits" % (where, reading))
    return syls


def split_syllables(text):
    out, cur = [], ""
    for ch in text:
        cur += ch
        if ch in "12345":
            if len(cur) < 2:
                return None
            out.append(cur)
            cur = ""
        elif not ("a" <= ch <= "z"):
            return None
    return out if not cur and out else None


# Zhuyin spelling of a syllable from its initial and final.
ZY_INITIALS = {
    "b": "ㄅ", "p": "ㄆ", "m": "ㄇ", "f": "ㄈ", "d": "ㄉ", "t": "ㄊ", "n": "ㄋ", "l": "ㄌ",
    "g": "ㄍ", "k": "ㄎ", "h": "ㄏ", "j": "ㄐ", "q": "ㄑ", "x": "ㄒ", "zh": "ㄓ", "ch": "ㄔ",
    "sh": "ㄕ", "r": "ㄖ", "z": "ㄗ", "c": "ㄘ", "s": "ㄙ",
}
ZY_FINALS = {
    "a": "ㄚ", "o": "ㄛ", "e": "ㄜ", "ai": "ㄞ", "ei": "ㄟ", "ao": "ㄠ", "ou": "ㄡ", "an": "ㄢ",
    "en": "ㄣ", "ang": "ㄤ", "eng": "ㄥ", "er": "ㄦ", "ong": "ㄨㄥ",
    "i": "ㄧ", "ia": "ㄧㄚ", "io": "ㄧㄛ", "ie": "ㄧㄝ", "iao": "ㄧㄠ", "iu": "ㄧㄡ", "ian": "ㄧㄢ",
    "in": "ㄧㄣ", "iang": "ㄧㄤ", "ing": "ㄧㄥ", "iong": "ㄩㄥ",
    "u": "ㄨ", "ua": "ㄨㄚ", "uo": "ㄨㄛ", "uai": "ㄨㄞ", "ui": "ㄨㄟ", "uan": "ㄨㄢ", "un": "ㄨㄣ",
    "uang": "ㄨㄤ", "ueng": "ㄨㄥ",
    "v": "ㄩ", "ve": "ㄩㄝ", "van": "ㄩㄢ", "vn": "ㄩㄣ",
}
# Spellings with y and w stand for a final without initial.
ZY_YW = {
    "yi": "i", "ya": "ia", "yo": "io", "ye": "ie", "yao": "iao", "you": "iu", "yan": "ian",
    "yin": "in", "yang": "iang", "ying": "ing", "yong": "iong", "yu": "v", "yue": "ve",
    "yuan": "van", "yun": "vn", "wu": "u", "wa": "ua", "wo": "uo", "wai": "uai", "wei": "ui",
    "wan": "uan", "wen": "un", "wang": "uang", "weng": "ueng",
}
ZY_SYLLABIC = {"m": "ㄇ", "n": "ㄋ", "ng": "ㄫ", "hm": "ㄏㄇ", "hng": "ㄏㄫ"}


def zhuyin_of(syl):
    if syl in ZY_SYLLABIC:
        return ZY_SYLLABIC[syl]
    if syl in ZY_YW:
        return ZY_FINALS[ZY_YW[syl]]
    for ini in ("zh", "ch", "sh") + tuple("bpmfdtnlgkhjqxrzcs"):
        if syl.startswith(ini):
            fin = syl[len(ini):]
            if ini in ("j", "q", "x") and fin.startswith("u"):
                fin = "v" + fin[1:]  # ju, que, xuan spell u-umlaut as u
            if fin == "i" and ini in ("zh", "ch", "sh", "r", "z", "c", "s"):
                return ZY_INITIALS[ini]  # the empty rime
            return ZY_INITIALS[ini] + ZY_FINALS[fin] if fin in ZY_FINALS else None
    return ZY_FINALS.get(syl)


HELD_OUT_MIN = 5  # characters of a held-out phrase
# Tone changes of 一 and 不 are written into the package's readings; they are no polyphones.
NOT_POLYPHONES = set("一不")


def polyphones(words):
    """Characters with two or more readings (neutral tone aside) that each take at least a
    tenth of the character's words, counted over words of at least three such uses."""
    uses = collections.defaultdict(collections.Counter)
    for w, (syls, _) in words.items():
        for c, syl in zip(w, syls):
            if not syl.endswith("5"):
                uses[c][syl] += 1
    out = set()
    for c, cnt in uses.items():
        total = sum(cnt.values())
        if c in NOT_POLYPHONES or total < 3:
            continue
        if sum(1 for n in cnt.values() if n * 10 >= total) >= 2:
            out.add(c)
    return out


def held_out(data, words, known):
    """(phrase, position, reading) for each polyphonic character of a held-out phrase whose
    reading there is not the neutral tone."""
    poly = polyphones(words)
    items = []
    for text, (pinyin, _) in sorted(data.items()):
        if len(text) < HELD_OUT_MIN:
            continue
        syls = reading_of(pinyin, len(text), known)
        if syls is None:
            continue
        for i, c in enumerate(text):
            if c in poly and not syls[i].endswith("5"):
                items.append((text, i, syls[i]))
    return items


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t")


def write_tsv(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        for key, out in rows:
            f.write("%s\t%s\n" % (key, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", choices=sorted(BUILDS), required=True)
    ap.add_argument("--pinyin", required=True, help="tarball of the pinyin data package")
    ap.add_argument("--unihan", required=True, help="Unihan_Readings.txt(.bz2)")
    ap.add_argument("--syllables", required=True)
    ap.add_argument("--symbols", required=True)
    ap.add_argument("--words", required=True, help="hand-written words read before the package's")
    ap.add_argument("--chars", required=True, help="hand-written character readings that win")
    ap.add_argument("--opencc", default="opencc")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    build = BUILDS[a.build]
    known = load_syllables(a.syllables)
    log = collections.Counter()
    cap = "words whose reading passes %d bytes" % EXPANSION_ROOM
    log[cap] = 0  # always reported

    with tarfile.open(a.pinyin) as tar:
        member = tar.getmember("package/json/complete.json")
        data = json.load(tar.extractfile(member))

    # Simplified words and single characters with their readings and frequencies.
    words = {}   # word -> (syllables, frequency)
    single = {}  # character -> (syllable, frequency)
    for text, syls, _ in read_table(a.words, known, "syllables"):
        syls = syls.split()
        for s in syls:
            check_syllables(s, known, a.words)
        if len(syls) != len(text):
            sys.exit("%s: \"%s\" needs one syllable per character" % (a.words, text))
        words[text] = (syls, 1.0)  # hand-written words win over the package's
    for text, (pinyin, freq) in data.items():
        if text in words:
            continue
        syls = reading_of(pinyin, len(text), known)
        if syls is None:
            log["package entries with a syllable we do not know"] += 1
            continue
        if len(text) == 1:
            single[text] = (syls[0], freq)
        else:
            words[text] = (syls, freq)

    unihan = {}
    opener = bz2.open if a.unihan.endswith(".bz2") else open
    with opener(a.unihan, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field != "kMandarin":
                continue
            s = to_digits(value.split()[0], known)
            if s:
                unihan[chr(int(code[2:], 16))] = s
    overrides = {}
    for ch, syl, n in read_table(a.chars, known, "syllable"):
        check_syllables(syl, known, "%s:%d" % (a.chars, n))
        overrides[ch] = syl

    heldout = held_out(data, words, known)

    # The word list of this build's script.
    if a.build == "big5":
        simp = sorted(w for w in words if len(w) <= build["max_word"])
        trad = opencc(simp, a.opencc, "s2tw")
        built = {}
        for s, t in zip(simp, trad):
            if len(t) != len(s):
                log["words whose traditional form has another length"] += 1
                continue
            if t not in built or words[s][1] > built[t][1]:
                built[t] = words[s]
        # Traditional texts also write words in forms that the conversion changes (了解 as
        # well as 瞭解): a word's own form is kept where no converted word has it.
        for s in simp:
            if s not in built:
                built[s] = words[s]
                log["words kept in their own form as well, before the code-page test"] += 1
        words = built
        # A traditional character without an entry of its own is read as its most
        # frequent simplified source.
        singles = sorted(single)
        from_simp = {}
        for s, t in zip(singles, opencc(singles, a.opencc, "s2tw")):
            if len(t) == 1 and t not in single and (t not in from_simp or single[s][1] > from_simp[t][1]):
                from_simp[t] = single[s]
        single.update(from_simp)
        chars = sorted(overrides)
        overrides = {t: overrides[s] for s, t in zip(chars, opencc(chars, a.opencc, "s2tw")) if len(t) == 1}
        phrases = sorted({p for p, _, _ in heldout})
        trad = dict(zip(phrases, opencc(phrases, a.opencc, "s2tw")))
        heldout = [(trad[p], i, syl) for p, i, syl in heldout if len(trad[p]) == len(p)]

    symbols = read_table(a.symbols, known, "output")
    alphabet = set()
    for w in words:
        alphabet.update(w)
    alphabet.update(single)
    alphabet.update(unihan)
    alphabet.update(overrides)
    alphabet.update(ch for sym, _, _ in symbols for ch in sym)
    alphabet.update(ch for p, _, _ in heldout for ch in p)
    zy = {s: zhuyin_of(s) for s in known}
    for z in zy.values():
        if z:
            alphabet.update(z)
    cp = iconv_map(alphabet, build["codepage"])

    # Word lexicon.
    word_rows = []
    for w in sorted(words):
        syls = words[w][0]
        if len(w) > build["max_word"]:
            log["words longer than the segmenter matches"] += 1
            continue
        if any(c not in cp for c in w):
            log["words that do not encode in " + build["codepage"]] += 1
            continue
        out = "".join(syls)
        if len(out) > EXPANSION_ROOM:
            log[cap] += 1
            continue
        word_rows.append((w, out))

    # Character lexicon: symbols, then hand-written readings, single-character
    # entries of the package and Unihan for the rest.
    char_rows = {}
    for sym, out, n in symbols:
        if len(sym) != 1:
            sys.exit("%s:%d: one symbol per line" % (a.symbols, n))
        if sym not in cp:
            log["symbols that do not encode in " + build["codepage"]] += 1
            continue
        if not (out.startswith("#") and out[1:].isdigit()) and out != "\\xAC":
            check_syllables(out, known, "%s:%d" % (a.symbols, n))
        char_rows[sym] = out
    for source in (overrides, {c: v[0] for c, v in single.items()}, unihan):
        for ch, syl in source.items():
            if ch in cp and ch not in char_rows:
                char_rows[ch] = syl
    log["characters read from Unihan"] = sum(
        1 for c in char_rows if c in unihan and c not in single and c not in overrides)

    # Zhuyin lexicon.
    zy_rows = []
    for syl in sorted(known):
        z = zy[syl]
        if z is None:
            log["syllables without a zhuyin spelling"] += 1
        elif any(c not in cp for c in z):
            log["zhuyin spellings that do not encode in " + build["codepage"]] += 1
        else:
            zy_rows.append((z, syl))
    if len({z for z, _ in zy_rows}) != len(zy_rows):
        sys.exit("lexsrc: two syllables share a zhuyin spelling")

    # Spell lexicon: for each character and reading, the most frequent two-character
    # word in which the character has that reading.
    best = {}
    for w, (syls, freq) in words.items():
        if len(w) != 2 or any(c not in cp for c in w):
            continue
        for c, s in zip(w, syls):
            key = cp[c].hex() + s
            if key not in best or freq > best[key][0]:
                best[key] = (freq, "".join(syls) + "de5" + s)
    spell_rows = sorted((k, v[1]) for k, v in best.items() if len(v[1]) <= EXPANSION_ROOM)

    os.makedirs(a.out, exist_ok=True)
    write_tsv(os.path.join(a.out, "word.tsv"), word_rows)
    write_tsv(os.path.join(a.out, "char.tsv"),
              sorted((escape(k), v) for k, v in char_rows.items()))
    write_tsv(os.path.join(a.out, "zhuyin.tsv"), zy_rows)
    write_tsv(os.path.join(a.out, "spell.tsv"), spell_rows)
    heldout = [h for h in heldout if all(c in cp for c in h[0])]
    with open(os.path.join(a.out, "heldout.tsv"), "w", encoding="utf-8") as f:
        for phrase, i, syl in heldout:
            f.write("%s\t%d\t%s\n" % (phrase, i, syl))
    print("lexsrc %s: %d words, %d characters, %d zhuyin syllables, %d spell keys, "
          "%d held-out polyphone uses" %
          (a.build, len(word_rows), len(char_rows), len(zy_rows), len(spell_rows), len(heldout)))
    for what, n in sorted(log.items()):
        print("lexsrc %s: %d %s" % (a.build, n, what))


if __name__ == "__main__":
    main()
