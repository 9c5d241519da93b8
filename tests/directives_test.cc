#include "quillpack/directives.h"

#include <algorithm>

#include "tests/test_support.h"

namespace quill {
namespace {

// The fields a header line sets, read back trimmed for readability.
struct Parsed {
  std::string status, to, from, subject, reference, conference_text;
  int conference_number;
  int max_lines, max_line_length;
};

std::string trimmed(const MessageHeader& h, FieldSpot spot) {
  std::string text(field_text(h, spot));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

Parsed parse(std::string_view text) {
  MessageHeader h;
  for (FieldSpot spot : {header::kStatus, header::kTo, header::kFrom, header::kSubject}) {
    set_field(h, spot, "");
  }
  set_field(h, header::kReference, "0");
  set_field(h, header::kConferenceText, "0");
  LineLimits limits;
  parse_directives(text, h, limits);
  return Parsed{trimmed(h, header::kStatus),
                trimmed(h, header::kTo),
                trimmed(h, header::kFrom),
                trimmed(h, header::kSubject),
                trimmed(h, header::kReference),
                trimmed(h, header::kConferenceText),
                decode_int16(field_of(h.block, header::kConferenceNumber)),
                limits.max_lines,
                limits.max_line_length};
}

TEST(DirectivesTest, HeaderLines) {
  static const struct {
    const char* label;
    const char* text;
    Parsed want;
  } cases[] = {
      {"keys in any case, values after them",
       "pvt to:bob smith subj:Hi there",
       {"*", "BOB SMITH", "", "Hi there", "0", "0", 0, 95, 150}},
      {"every field",
       "PVT TO:John Smith FROM=Ann SUBJ:Meeting on Friday CONF:12 REF:#812",
       {"*", "JOHN SMITH", "ANN", "Meeting on Friday", "812", "12", 12, 95, 150}},
      {"the first \":\" decides: key SUBJ=RE", "SUBJ=Re: lunch", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"a \":\" in a value", "SUBJ:Re: lunch TO:ALL", {"", "ALL", "", "Re: lunch", "0", "0", 0, 95, 150}},
      {"an empty rest, then the value", "TO: BOB", {"", "BOB", "", "", "0", "0", 0, 95, 150}},
      {"runs of blanks become one", "to:bob    jones", {"", "BOB JONES", "", "", "0", "0", 0, 95, 150}},
      {"SUBJECT in full is SUBJ", "subject:x to:a", {"", "A", "", "x", "0", "0", 0, 95, 150}},
      {"SUBJECT= too", "SUBJECT=lunch", {"", "", "", "lunch", "0", "0", 0, 95, 150}},
      {"but no other long form", "SUBJECTS:x", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"the later value wins", "TO:A TO:B", {"", "B", "", "", "0", "0", 0, 95, 150}},
      {"an empty value", "TO:", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"unknown keys join the value", "TO:All FOO:bar", {"", "ALL FOO:BAR", "", "", "0", "0", 0, 95, 150}},
      {"words inside a value can start directives",
       "SUBJ:send it to:me please",
       {"", "ME PLEASE", "", "send it", "0", "0", 0, 95, 150}},
      {"a value cut at its field's width",
       "SUBJ:Meeting about the new budget plan",
       {"", "", "", "Meeting about the new bud", "0", "0", 0, 95, 150}},
      {"words before the first directive are ignored",
       "hello XYZ:1 =2 :3 to:a",
       {"", "A", "", "", "0", "0", 0, 95, 150}},
      // The reference.
      {"one \"#\" dropped", "REF:#812", {"", "", "", "", "812", "0", 0, 95, 150}},
      {"a plain reference", "REF:812", {"", "", "", "", "812", "0", 0, 95, 150}},
      {"only one \"#\" dropped", "REF:##812", {"", "", "", "", "#812", "0", 0, 95, 150}},
      {"an empty reference", "REF:", {"", "", "", "", "", "0", 0, 95, 150}},
      {"a reference cut at 8 bytes", "REF:123456789", {"", "", "", "", "12345678", "0", 0, 95, 150}},
      // PVT as the first word only.
      {"PVT alone, any case", "pVt", {"*", "", "", "", "0", "0", 0, 95, 150}},
      {"PVT after a directive is a word of its value",
       "TO:X PVT",
       {"", "X PVT", "", "", "0", "0", 0, 95, 150}},
      {"PVT after a word", "x PVT", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"PVT with a separator", "PVT:x", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"PVT inside a word", "PVTX", {"", "", "", "", "0", "0", 0, 95, 150}},
      // The line limits.
      {"both limits", "LCX:20 LLX=72", {"", "", "", "", "0", "0", 0, 20, 72}},
      {"a limit rounded", "LCX:2.5", {"", "", "", "", "0", "0", 0, 2, 150}},
      {"a limit that is no number", "LLX:none", {"", "", "", "", "0", "0", 0, 95, 0}},
      {"a negative limit", "LLX:-5", {"", "", "", "", "0", "0", 0, 95, -5}},
      {"blanks inside a limit's number are ignored", "LCX:1 2", {"", "", "", "", "0", "0", 0, 12, 150}},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.text);
    EXPECT_EQ(c.want.status, p.status) << c.label;
    EXPECT_EQ(c.want.to, p.to) << c.label;
    EXPECT_EQ(c.want.from, p.from) << c.label;
    EXPECT_EQ(c.want.subject, p.subject) << c.label;
    EXPECT_EQ(c.want.reference, p.reference) << c.label;
    EXPECT_EQ(c.want.conference_text, p.conference_text) << c.label;
    EXPECT_EQ(c.want.conference_number, p.conference_number) << c.label;
    EXPECT_EQ(c.want.max_lines, p.max_lines) << c.label;
    EXPECT_EQ(c.want.max_line_length, p.max_line_length) << c.label;
  }
}

TEST(DirectivesTest, ConferenceNumberAndTextComeFromTheFirstWord) {
  static const struct {
    const char* text;
    const char* field;  // bytes 1-7 of the header
    char low, high;     // bytes 123-124, little-endian
  } cases[] = {
      {"CONF:12 extra", "12     ", 12, 0},
      {"CONF: 12", "12     ", 12, 0},  // the value's first word, after the blank
      {"CONF:abc", "0      ", 0, 0},
      {"CONF:", "0      ", 0, 0},     // nothing at all
      {"CONF:2.5", "2      ", 2, 0},  // rounded, ties to even
      {"CNF=&H10", "16     ", 16, 0},
      {"CONF:-5", "-5     ", '\xFB', '\xFF'},
      {"CONF:007", "7      ", 7, 0},
      {"conf:300", "300    ", 44, 1},
      {"CONF:-32768", "-32768 ", 0, '\x80'},
      {"CONF:4 2", "4      ", 4, 0},  // blanks no longer join digits
  };
  for (const auto& c : cases) {
    MessageHeader h;
    h.block.fill('?');
    LineLimits limits;
    parse_directives(c.text, h, limits);
    EXPECT_EQ(c.field, std::string(h.block.data() + 1, 7)) << c.text;
    EXPECT_EQ(std::string({c.low, c.high}), std::string(h.block.data() + 123, 2)) << c.text;
  }
}

// What the header cannot hold is noted for the writer to tell: each text
// field set, whole where the field cuts it (upper case where the field is),
// and each word whose key is no directive's that joined a value.
TEST(DirectivesTest, NotesWhatTheHeaderDoesNotHold) {
  static const struct {
    const char* label;
    std::string text;
    std::vector<std::pair<TextField, std::string>> set;  // whole: "" when it fits
    std::vector<std::pair<std::string, std::string>> unknown;
  } cases[] = {
      {"values that fit",
       "TO:All FROM:Ann SUBJ:Hi REF:1",
       {{TextField::kTo, ""}, {TextField::kFrom, ""}, {TextField::kSubject, ""}, {TextField::kReference, ""}},
       {}},
      {"a subject of 25 bytes fits", "SUBJ:" + std::string(25, 's'), {{TextField::kSubject, ""}}, {}},
      {"one of 26 does not",
       "SUBJ:" + std::string(26, 's'),
       {{TextField::kSubject, std::string(26, 's')}},
       {}},
      {"whole, as the field is: upper case",
       "to:bob " + std::string(30, 'x'),
       {{TextField::kTo, "BOB " + std::string(30, 'X')}},
       {}},
      {"the reference without its #", "REF:#123456789", {{TextField::kReference, "123456789"}}, {}},
      {"unknown keys that joined values",
       "TO:Sysop SUBJECTS:Up FOO=1 LCX:5 bar:2",
       {{TextField::kTo, ""}},
       {{"SUBJECTS:Up", "TO"}, {"FOO=1", "TO"}, {"bar:2", "LCX"}}},
      {"a word that is no key", "SUBJ:Meet at 12:30 http", {{TextField::kSubject, ""}}, {}},
      {"keys followed by nothing, or by a link's //: plain text",
       "SUBJ:Re: Fwd: AW: http://x",
       {{TextField::kSubject, ""}},
       {}},
      {"keys followed by a value, a slash or a colon",
       "LCX:9 note:x http:/x mailto:a Re::",
       {},
       {{"note:x", "LCX"}, {"http:/x", "LCX"}, {"mailto:a", "LCX"}, {"Re::", "LCX"}}},
      {"words before the first directive join nothing", "FOO:1 TO:a", {{TextField::kTo, ""}}, {}},
      {"a value cut, then given again whole",
       "SUBJ:" + std::string(26, 's') + " SUBJ:x",
       {{TextField::kSubject, ""}},
       {}},
  };
  // One set of notes for every text, as the writer keeps it: each parse
  // starts it afresh.
  DirectiveNotes notes;
  {
    MessageHeader h = blank_header();
    LineLimits limits;
    parse_directives("TO:" + std::string(30, 't') + " FOO:1 FROM:" + std::string(30, 'f'), h, limits, notes);
    ASSERT_EQ(DirectiveNotes::bit(TextField::kTo) | DirectiveNotes::bit(TextField::kFrom), notes.cut);
  }
  for (const auto& c : cases) {
    MessageHeader h = blank_header();
    LineLimits limits;
    parse_directives(c.text, h, limits, notes);
    for (const TextField field : kTextFields) {
      const auto want =
          std::find_if(c.set.begin(), c.set.end(), [&](const auto& p) { return p.first == field; });
      EXPECT_EQ(want != c.set.end(), notes.was_set(field)) << c.label << " " << static_cast<int>(field);
      EXPECT_EQ(want != c.set.end() ? want->second : "", notes.whole_value(field)) << c.label;
    }
    ASSERT_EQ(c.unknown.size(), notes.unknown_keys.size()) << c.label;
    for (std::size_t i = 0; i < c.unknown.size(); ++i) {
      EXPECT_EQ(c.unknown[i].first, notes.unknown_keys[i].word) << c.label;
      EXPECT_EQ(c.unknown[i].second, notes.unknown_keys[i].directive) << c.label;
    }
  }
}

// A line read by the one pass over its map sets what the complete reading
// of the same words sets; a blank in front sends a line to the complete
// reading, which skips it.
TEST(DirectivesTest, CommonLinesReadAsTheCompleteReadingDoes) {
  static const std::string kLines[] = {
      "TO:All FROM:Bench SUBJ:Bench message 1 CONF:1",
      "to:bob fr:ann sub:lunch at noon cnf:7 lcx:40 llx:70 ref:#12",
      "SUBJ:" + std::string(26, 's') + " TO:x",
      "TO:",
      "TO: SUBJ:x",
      "TO: x",
      "SUBJ:a:b:c TO:x",
      "SUBJ:Re: lunch TO:x",
      "TO:bob FOO:1",
      "note TO:x",
      "PVT TO:x",
      "TO:\x81"
      "ber FROM:\xE9",
      "TO:a SUBJ:" + std::string(54, 'y'),  // 64 bytes
      "TO:a SUBJ:" + std::string(55, 'y'),  // 65 bytes
      "CONF:1 CONF:2 TO:a TO:b",
  };
  for (const std::string& line : kLines) {
    for (const bool capitals : {false, true}) {
      MessageHeader common = blank_header();
      MessageHeader complete = blank_header();
      LineLimits common_limits;
      LineLimits complete_limits;
      DirectiveNotes common_notes;
      DirectiveNotes complete_notes;
      common_notes.keeps_conference = complete_notes.keeps_conference = true;
      parse_directives(line, common, common_limits, common_notes, capitals);
      const std::string padded = " " + line;  // the notes see into the text
      parse_directives(padded, complete, complete_limits, complete_notes, capitals);
      EXPECT_EQ(std::string_view(complete.block.data(), kBlockSize),
                std::string_view(common.block.data(), kBlockSize))
          << line;
      EXPECT_EQ(complete_limits.max_lines, common_limits.max_lines) << line;
      EXPECT_EQ(complete_limits.max_line_length, common_limits.max_line_length) << line;
      EXPECT_EQ(complete_notes.set, common_notes.set) << line;
      EXPECT_EQ(complete_notes.cut, common_notes.cut) << line;
      for (const TextField field : kTextFields) {
        EXPECT_EQ(complete_notes.whole_value(field), common_notes.whole_value(field)) << line;
      }
      EXPECT_EQ(complete_notes.unknown_keys.size(), common_notes.unknown_keys.size()) << line;
      EXPECT_EQ(complete_notes.conference, common_notes.conference) << line;
    }
  }
}

// The CONF value as typed, for a board that reads it as a name: its words
// joined by single blanks, wherever the text holds them so or not.
TEST(DirectivesTest, NotesTheConferenceAsTyped) {
  static const struct {
    const char* text;
    const char* conference;
  } cases[] = {
      {"TO:x CONF:General Chat SUBJ:y", "General Chat"},
      {"CONF:general   chat  ", "general chat"},
      {"CNF=5 main", "5 main"},
      {"CONF:1 TO:x CONF:Sysop", "Sysop"},
      {"TO:x SUBJ:y", ""},
  };
  DirectiveNotes notes;
  notes.keeps_conference = true;
  for (const auto& c : cases) {
    MessageHeader h = blank_header();
    LineLimits limits;
    const std::string text = c.text;
    parse_directives(text, h, limits, notes);
    EXPECT_EQ(c.conference, notes.conference) << c.text;
  }
}

// Header lines read one after another with one set of notes, as the
// writer reads them, each into a blank header: each conference is the one
// its own CONF gives, the same as the last or not.
TEST(DirectivesTest, ConferencesOfLinesInTurn) {
  static const struct {
    const char* text;
    const char* conference_text;
    int conference_number;
  } cases[] = {
      {"TO:a CONF:1", "1      ", 1},     // made
      {"TO:a CONF:1", "1      ", 1},     // the same word
      {"CONF:01 TO:a", "1      ", 1},    // another word for the same number
      {"TO:a", "       ", 0},            // none: the header as it was
      {"CONF:1 main", "1      ", 1},     // the first word only
      {"CONF:12", "12     ", 12},        // another
      {"CONF:1", "1      ", 1},          // back
      {"CONF:-5", "-5     ", -5},        // a sign
      {"CONF:12345", "12345  ", 12345},  // too long a word to keep
      {"CONF:-5", "-5     ", -5},        // the one kept before it
      {"CONF:abc", "0      ", 0},        // no number
      {"CONF:2.5", "2      ", 2},        // rounded
      {"CONF:abc", "0      ", 0},        // no number again
      {"CONF:", "0      ", 0},           // nothing
      {"CONF:", "0      ", 0},           // nothing again
      {"CONF:12", "12     ", 12},        // a number after nothing
  };
  DirectiveNotes notes;
  for (const auto& c : cases) {
    MessageHeader h = blank_header();
    LineLimits limits;
    parse_directives(c.text, h, limits, notes);
    EXPECT_EQ(c.conference_text, field_text(h, header::kConferenceText)) << c.text;
    EXPECT_EQ(c.conference_number, decode_int16(field_of(h.block, header::kConferenceNumber))) << c.text;
  }
}

TEST(DirectivesTest, NumbersOutOfRangeStop) {
  // Each directive stops at a place of its own.
  EXPECT_STOPS_AT(parse("CONF:40000"), Failure::kOverflow, Site::kConferenceDirective);
  EXPECT_STOPS_AT(parse("LCX:32767.5"), Failure::kOverflow, Site::kLineCountDirective);
  EXPECT_STOPS_AT(parse("LLX:1E400"), Failure::kOverflow, Site::kLineLengthDirective);
  EXPECT_STOPS_AT(parse("CONF:1.5%"), Failure::kTypeMismatch, Site::kConferenceDirective);
  EXPECT_STOPS_AT(parse("LCX:99999%"), Failure::kTypeMismatch, Site::kLineCountDirective);
}

}  // namespace
}  // namespace quill
