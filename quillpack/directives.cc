#include "quillpack/directives.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "common/byte_scan.h"
#include "common/command_line.h"
#include "common/cp437.h"
#include "common/directive_words.h"
#include "common/number.h"
#include "common/text.h"

namespace quill {
namespace {

// A word of the text, read as a directive where it is one.
struct Word {
  std::string_view text;                   // empty: no more words
  DirectiveKey key = DirectiveKey::kNone;  // kNone: a plain word
  std::string_view rest;                   // of a directive: what follows the separator
  // A plain word written like a directive (looks_like_directive).
  bool looks_like_directive = false;
};

// What a byte is to the words of a directive text: most are neither.
enum ByteKind : unsigned char { kWordByte, kBlank, kSeparator };
constexpr auto kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  kinds[' '] = kBlank;
  kinds[':'] = kSeparator;
  kinds['='] = kSeparator;
  return kinds;
}();

ByteKind kind_of(char c) { return kByteKinds[static_cast<unsigned char>(c)]; }

// The words of a text, each read once from its first byte to its last.
class Words {
 public:
  explicit Words(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  [[gnu::always_inline]] Word next() {
    Word word;
    while (at_ < end_ && *at_ == ' ') ++at_;
    if (at_ == end_) return word;
    const char* const begin = at_;
    while (at_ < end_ && kind_of(*at_) == kWordByte) ++at_;
    if (at_ == end_ || *at_ == ' ') {
      word.text = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
      return word;
    }
    // The first ":" decides; "=" only when there is no ":" at all.
    const char* separator = at_;
    if (*at_ == '=') {
      for (++at_; at_ < end_ && *at_ != ' '; ++at_) {
        if (*at_ == ':' && *separator == '=') separator = at_;
      }
    } else {
      while (at_ < end_ && *at_ != ' ') ++at_;
    }
    word.text = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
    const auto key_length = static_cast<std::size_t>(separator - begin);
    const std::string_view key = word.text.substr(0, key_length);
    word.key = directive_key(key);
    if (word.key != DirectiveKey::kNone) {
      word.rest = word.text.substr(key_length + 1);
    } else {
      word.looks_like_directive = looks_like_directive(word.text);
    }
    return word;
  }

 private:
  const char* at_;
  const char* end_;
};

// The value of a directive: its rest and the words after it up to the next
// directive, joined by single blanks; `word` is left holding the word that
// ended it. Where the text has single blanks between them the value is seen
// where it lies; otherwise it is put together in `storage`.
std::string_view collect_value(DirectiveKey key, std::string_view rest, Words& words, Word& word,
                               std::string& storage, DirectiveNotes& notes) {
  std::string_view value = rest;
  bool stored = false;
  for (;;) {
    word = words.next();
    if (word.text.empty() || word.key != DirectiveKey::kNone)
      return stored ? std::string_view(storage) : value;
    if (word.looks_like_directive)
      notes.unknown_keys.push_back({std::string(word.text), directive_name(key)});
    if (!stored && value.empty()) {
      value = word.text;
    } else if (!stored && word.text.data() == value.data() + value.size() + 1) {
      value = std::string_view(value.data(), value.size() + 1 + word.text.size());
    } else {
      if (!stored) storage.assign(value);
      stored = true;
      if (!storage.empty()) storage.push_back(' ');
      storage.append(word.text);
    }
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int16_t number_of(std::string_view text, Site site) {
  // The common number, a few digits and nothing else, is what parse_number
  // reads them as.
  if (!text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), is_digit)) {
    std::int16_t value = 0;
    for (const char c : text) value = static_cast<std::int16_t>(value * 10 + (c - '0'));
    return value;
  }
  return round_to_int16(parse_number(text, site), site);
}

// How the fields that are in upper case take their letters: a-z, and in a
// line converted from UTF-8 the other letters code page 437 has capitals
// for, as the user wrote them.
enum class Upper { kNo, kAscii, kCp437 };

char upper_by(Upper upper, char c) { return upper == Upper::kCp437 ? upper_cp437(c) : upper_ascii(c); }

// The whole value of a field that cuts it, in upper case where the field
// is.
[[gnu::noinline]] void note_cut(TextField which, std::string_view value, Upper upper, DirectiveNotes& notes) {
  notes.cut |= DirectiveNotes::bit(which);
  std::string& whole = notes.whole[static_cast<std::size_t>(which)];
  whole.assign(value);
  if (upper != Upper::kNo) {
    for (char& c : whole) c = upper_by(upper, c);
  }
}

// A text field set by the fixed-field rule, in upper case where the field
// is; its whole value noted when the field cuts it.
[[gnu::always_inline]] inline void set_text_field(MessageHeader& header, TextField which,
                                                  std::string_view value, Upper upper,
                                                  DirectiveNotes& notes) {
  const FieldSpot spot = spot_of(which);
  set_field(header, spot, value);
  const std::span<char> field = field_of(header.block, spot);
  if (upper == Upper::kAscii) {
    // All of it, blank fill too, which has nothing to change: a loop of a
    // fixed length is done a vector at a time.
    for (char& c : field) c = upper_ascii(c);
  } else if (upper == Upper::kCp437) {
    for (char& c : field.first(std::min(field.size(), value.size()))) c = upper_cp437(c);
  }
  notes.set |= DirectiveNotes::bit(which);
  if (value.size() <= static_cast<std::size_t>(spot.width)) {
    notes.cut &= ~DirectiveNotes::bit(which);
  } else {
    note_cut(which, value, upper, notes);
  }
}

// The CONF value as typed; one put together from its words is kept, as a
// view into the text is not.
[[gnu::noinline]] void keep_conference(std::string_view value, bool stored, DirectiveNotes& notes) {
  if (stored) {
    notes.conference_storage.assign(value);
    notes.conference = notes.conference_storage;
  } else {
    notes.conference = value;
  }
}

// Every header line with a CONF takes this, for a number of its type.
template <class Number>
[[gnu::always_inline]] inline void put_conference(MessageHeader& header, Number number) {
  encode_int16(field_of(header.block, header::kConferenceNumber),
               static_cast<std::int16_t>(static_cast<std::uint16_t>(number)));
  char digits[8];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  set_field(header, header::kConferenceText,
            std::string_view(digits, static_cast<std::size_t>(digits_end - digits)));
}

// The conference fields of a CONF value's first word: those made last when
// the word is the same, else made from its number (and kept when the word
// is short).
[[gnu::always_inline]] inline void take_conference(MessageHeader& header, std::string_view word,
                                                   DirectiveNotes::ConferenceMade& made) {
  char* const text = field_of(header.block, header::kConferenceText).data();
  char* const number = field_of(header.block, header::kConferenceNumber).data();
  const bool is_short = word.size() - 1 < sizeof made.word;  // and not empty
  bool same = is_short && word.size() == made.size;
  // A few bytes: a loop beats a call.
  for (std::size_t i = 0; same && i < word.size(); ++i) same = word[i] == made.word[i];
  if (same) {
    std::memcpy(text, made.text, sizeof made.text);
    std::memcpy(number, made.number, sizeof made.number);
    return;
  }
  put_conference(header, number_of(word, Site::kConferenceDirective));
  if (!is_short) return;
  made.size = static_cast<std::uint8_t>(word.size());
  std::copy(word.begin(), word.end(), made.word);
  std::memcpy(made.text, text, sizeof made.text);
  std::memcpy(made.number, number, sizeof made.number);
}

// What each directive does with its value: the one statement of it, for
// both ways a line is read. `stored`: the value was put together from its
// words, not seen in the text.
[[gnu::always_inline]] inline void apply_directive(DirectiveKey key, std::string_view value, bool stored,
                                                   MessageHeader& header, LineLimits& limits,
                                                   DirectiveNotes& notes, Upper upper) {
  switch (key) {
    case DirectiveKey::kConference: {
      if (notes.keeps_conference) keep_conference(value, stored, notes);
      // Both fields from one number, so that boards reading either agree,
      // and readers that take the text as a number can always parse it.
      std::string_view rest = value;
      take_conference(header, take_word(rest), notes.conference_made);
      break;
    }
    case DirectiveKey::kFrom: set_text_field(header, TextField::kFrom, value, upper, notes); break;
    case DirectiveKey::kLineCount: limits.max_lines = number_of(value, Site::kLineCountDirective); break;
    case DirectiveKey::kLineLength:
      limits.max_line_length = number_of(value, Site::kLineLengthDirective);
      break;
    case DirectiveKey::kReference:
      set_text_field(header, TextField::kReference,
                     !value.empty() && value.front() == '#' ? value.substr(1) : value, Upper::kNo, notes);
      break;
    case DirectiveKey::kSubject: set_text_field(header, TextField::kSubject, value, Upper::kNo, notes); break;
    case DirectiveKey::kTo: set_text_field(header, TextField::kTo, value, upper, notes); break;
    case DirectiveKey::kNone: break;
  }
}

// The common header line read in one pass over a map of its blanks and
// separators: no more than 64 bytes, its first word a directive, every word
// with a ":" a directive, no "=", and single blanks between words; a value
// that starts with a blank only where it is empty. Then each value lies as
// it is between its ":" and the blank before the next directive, as the
// complete reading below would join it. False for any other line, with
// nothing set.
bool parse_common_line(std::string_view text, MessageHeader& header, LineLimits& limits,
                       DirectiveNotes& notes, Upper upper) {
  const std::size_t size = text.size();
  if (size == 0 || size > 64) return false;
  char bytes[64 + 8];  // a key's packing reads 8 bytes from its start
  std::memset(bytes, 'x', sizeof bytes);
  std::memcpy(bytes, text.data(), size);
  const WordMarks marks = mark_words(bytes);
  const std::uint64_t in_text = size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
  const std::uint64_t blanks = marks.blanks & in_text;
  const std::uint64_t last_byte = std::uint64_t{1} << (size - 1);
  if ((marks.equals & in_text) != 0 || (blanks & (blanks >> 1)) != 0 || (blanks & (1 | last_byte)) != 0) {
    return false;
  }
  // A value lies from after its ":" to the blank before the next
  // directive's word; a blank first leaves it to the words after it.
  struct Found {
    DirectiveKey key;
    std::uint8_t from, to;  // the value's bytes
  };
  Found found[64 / 3 + 1];  // each filled before it is read
  std::size_t count = 0;
  unsigned word_start = 64;  // of the last directive's word
  const auto end_value = [&](unsigned end) {
    Found& last = found[count - 1];
    last.to = static_cast<std::uint8_t>(end);
    return end == last.from || bytes[last.from] != ' ';
  };
  for (std::uint64_t colons = marks.colons & in_text; colons != 0; colons &= colons - 1) {
    const auto at = static_cast<unsigned>(__builtin_ctzll(colons));
    const std::uint64_t before = blanks & ((std::uint64_t{1} << at) - 1);
    const unsigned start = before == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(before));
    if (start == word_start) continue;  // a ":" in the value of the word's own directive
    const DirectiveKey key = directive_key_in(bytes + start, at - start);
    if (key == DirectiveKey::kNone) return false;
    if (count == 0 ? start != 0 : !end_value(start - 1)) return false;
    found[count++] = {key, static_cast<std::uint8_t>(at + 1), 0};
    word_start = start;
  }
  if (count == 0 || !end_value(static_cast<unsigned>(size))) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view value(text.data() + found[i].from, found[i].to - found[i].from);
    apply_directive(found[i].key, value, false, header, limits, notes, upper);
  }
  return true;
}

}  // namespace

void set_conference(MessageHeader& header, long number) { put_conference(header, number); }

void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits, DirectiveNotes& notes,
                      bool cp437_capitals) {
  const Upper upper = cp437_capitals ? Upper::kCp437 : Upper::kAscii;
  notes.set = notes.cut = 0;
  notes.unknown_keys.clear();
  if (notes.keeps_conference) notes.conference = {};
  if (parse_common_line(text, header, limits, notes, upper)) return;
  std::string storage;
  Words words(text);
  Word word = words.next();
  if (equal_ignoring_case(word.text, "PVT")) {
    set_field(header, header::kStatus, "*");
    word = words.next();
  }
  while (!word.text.empty()) {
    if (word.key == DirectiveKey::kNone) {
      word = words.next();
      continue;
    }
    const DirectiveKey key = word.key;
    const std::string_view value = collect_value(key, word.rest, words, word, storage, notes);
    apply_directive(key, value, value.data() == storage.data(), header, limits, notes, upper);
  }
}

}  // namespace quill
