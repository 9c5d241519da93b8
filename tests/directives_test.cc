#include "quillpack/directives.h"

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
      {"SUBJECT is no key", "subject:x sub:Hello", {"", "", "", "Hello", "0", "0", 0, 95, 150}},
      {"the later value wins", "TO:A TO:B", {"", "B", "", "", "0", "0", 0, 95, 150}},
      {"an empty value", "TO:", {"", "", "", "", "0", "0", 0, 95, 150}},
      {"unknown keys join the value", "TO:All FOO:bar", {"", "ALL FOO:BAR", "", "", "0", "0", 0, 95, 150}},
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

TEST(DirectivesTest, Reference) {
  EXPECT_EQ("812", parse("REF:#812").reference);
  EXPECT_EQ("812", parse("REF:812").reference);
  EXPECT_EQ("#812", parse("REF:##812").reference);  // one "#" only
  EXPECT_EQ("", parse("REF:").reference);
  EXPECT_EQ("12345678", parse("REF:123456789").reference);
}

TEST(DirectivesTest, PvtOnlyAsTheFirstWord) {
  EXPECT_EQ("*", parse("pVt").status);
  EXPECT_EQ("", parse("TO:X PVT").status);
  EXPECT_EQ("", parse("x PVT").status);
  EXPECT_EQ("", parse("PVT:x").status);
  EXPECT_EQ("", parse("PVTX").status);
}

TEST(DirectivesTest, WordsInsideValuesCanStartDirectives) {
  const Parsed p = parse("SUBJ:send it to:me please");
  EXPECT_EQ("send it", p.subject);
  EXPECT_EQ("ME PLEASE", p.to);
  EXPECT_EQ("Meeting about the new bud", parse("SUBJ:Meeting about the new budget plan").subject);
}

TEST(DirectivesTest, WordsBeforeTheFirstDirectiveAreIgnored) {
  const Parsed p = parse("hello XYZ:1 =2 :3 to:a");
  EXPECT_EQ("A", p.to);
  EXPECT_EQ("", p.subject);
}

TEST(DirectivesTest, LineLimits) {
  const Parsed p = parse("LCX:20 LLX=72");
  EXPECT_EQ(20, p.max_lines);
  EXPECT_EQ(72, p.max_line_length);
  EXPECT_EQ(2, parse("LCX:2.5").max_lines);
  EXPECT_EQ(0, parse("LLX:none").max_line_length);
  EXPECT_EQ(-5, parse("LLX:-5").max_line_length);
  EXPECT_EQ(12, parse("LCX:1 2").max_lines);  // the value is "1 2": ignored blank
  const Parsed untouched = parse("TO:x");
  EXPECT_EQ(95, untouched.max_lines);
  EXPECT_EQ(150, untouched.max_line_length);
}

TEST(DirectivesTest, NumbersOutOfRangeStop) {
  EXPECT_STOPS_WITH(parse("CONF:40000"), Failure::kOverflow);
  EXPECT_STOPS_WITH(parse("LCX:32767.5"), Failure::kOverflow);
  EXPECT_STOPS_WITH(parse("LLX:1E400"), Failure::kOverflow);
  EXPECT_STOPS_WITH(parse("CONF:1.5%"), Failure::kTypeMismatch);
  EXPECT_STOPS_WITH(parse("LCX:99999%"), Failure::kTypeMismatch);
}

}  // namespace
}  // namespace quill
