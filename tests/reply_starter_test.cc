/*
 * Checks the text that starts a reply: a header line of # directives, a line saying who wrote to
 * whom and when, and the quoted body. The tests change a sample message, run reply_starter on it
 * and compare the text, and where it matters the warnings, byte for byte. The last test closes the
 * circle: it hands the text to run_quillpack on a platform in memory and reads the fields back
 * from the packet, so a change on one side that the other does not follow shows up there.
 */
#include "quillscan/reply_starter.h"

#include "common/packet.h"
#include "quillpack/writer.h"
#include "tests/memory_platform.h"
#include "tests/test_support.h"

namespace quill {
namespace {

// Each call makes a new message, so what one case changes cannot reach the next. Privacy and the
// character form are left as RepliedMessage sets them; the headers expected without #PVT need
// is_private to start as false.
RepliedMessage message_from_bob() {
  RepliedMessage m;
  m.from = "BOB SMITH";
  m.to = "ANN READER";
  m.subject = "Lunch on Friday";
  m.date = "12-24-26";
  m.time = "21:00";
  m.number = 345;
  m.conference = 12;
  m.lines = {"Shall we meet at noon?"};
  return m;
}

// Without a line end, find gives npos and the whole text comes back. The '\n' is dropped, but a
// '\r' before it would stay.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The subject gets "Re: " unless it begins so already, in either case and with or without the
// blank. A word that quillpack would take for a directive gets a blank before its ':' or '=':
// "ref=5" becomes "ref =5". "Fwd:" and "10:30" stay, since their keys are no directives.
TEST(ReplyStarterTest, TheHeaderLineGivesTheOriginalsFields) {
  static const struct {
    const char* label;
    // A lambda without captures converts to this plain pointer, so a case can carry its change as
    // data.
    void (*change)(RepliedMessage&);
    const char* header;
    // Compared as a whole and in order: an unexpected warning fails a case just as a lacking one
    // does, and {} demands silence.
    std::vector<std::string> warnings;
  } cases[] = {
      {"as most are", [](RepliedMessage&) {}, "#TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12 REF:345", {}},
      {"private",
       [](RepliedMessage& m) { m.is_private = true; },
       "#PVT TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12 REF:345",
       {}},
      {"Re: not doubled",
       [](RepliedMessage& m) { m.subject = "RE: lunch"; },
       "#TO:BOB SMITH SUBJ:RE: lunch CONF:12 REF:345",
       {}},
      {"Re: without its blank",
       [](RepliedMessage& m) { m.subject = "Re:lunch"; },
       "#TO:BOB SMITH SUBJ:Re:lunch CONF:12 REF:345",
       {}},
      {"no subject",
       [](RepliedMessage& m) { m.subject.clear(); },
       "#TO:BOB SMITH SUBJ:Re: CONF:12 REF:345",
       {}},
      {"a word that reads as a directive",
       [](RepliedMessage& m) { m.subject = "Meet TO:discuss"; },
       "#TO:BOB SMITH SUBJ:Re: Meet TO :discuss CONF:12 REF:345",
       {"the subject word 'TO:discuss' would read as a directive: written 'TO :discuss'"}},
      {"one with =",
       [](RepliedMessage& m) { m.from = "A ref=5"; },
       "#TO:A ref =5 SUBJ:Re: Lunch on Friday CONF:12 REF:345",
       {"the sender word 'ref=5' would read as a directive: written 'ref =5'"}},
      {"words with other keys stay",
       [](RepliedMessage& m) { m.subject = "Fwd: 10:30 http://x"; },
       "#TO:BOB SMITH SUBJ:Re: Fwd: 10:30 http://x CONF:12 REF:345",
       {}},
      {"blanks in a run",
       [](RepliedMessage& m) { m.from = "BOB  SMITH"; },
       "#TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12 REF:345",
       {"the sender has blanks that quillpack reads as one between its words: written so"}},
      {"a line end in a field",
       [](RepliedMessage& m) { m.subject = "a\rb"; },
       "#TO:BOB SMITH SUBJ:Re: a?b CONF:12 REF:345",
       {"the subject holds a control byte that would end the line: written '?'"}},
      {"no number",
       [](RepliedMessage& m) { m.number.reset(); },
       "#TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12",
       {"the message has no number: the reply refers to none (no REF:)"}},
      {"no sender",
       [](RepliedMessage& m) { m.from.clear(); },
       "#TO: SUBJ:Re: Lunch on Friday CONF:12 REF:345",
       {"the message has no sender: the reply has no addressee (fill in its TO:)"}},
  };
  for (const auto& c : cases) {
    RepliedMessage m = message_from_bob();
    c.change(m);
    const ReplyStarter starter = reply_starter(m, {});
    EXPECT_EQ(c.header, first_line(starter.text)) << c.label;
    EXPECT_EQ(c.warnings, starter.warnings) << c.label;
  }
}

// Code page 437 is written as UTF-8, which quillpack turns back; what it
// cannot turn back is changed, with a word.
TEST(ReplyStarterTest, CharactersInTheReplysForm) {
  RepliedMessage m = message_from_bob();
  // A hex escape runs on over every hex digit that follows, so these work only because R, r, y and
  // a blank are none. Before a letter from A to F the literal would have to be split.
  m.from = "J\x81RGEN";            // ü
  m.subject = "\xE3r\xFD x\xFFy";  // πr² and a no-break space
  m.lines = {"Gr\x81\xE1 dich"};   // Grüß
  ReplyStarter starter = reply_starter(m, {});
  // Byte 0x81 becomes the two bytes C3 BC and 0xFD becomes C2 B2. Byte 0xE3 ends a line in a QWK
  // message, so it cannot stay a character and turns into '?'; 0xFF turns into a plain blank.
  EXPECT_EQ("#TO:J\xC3\xBCRGEN SUBJ:Re: ?r\xC2\xB2 x y CONF:12 REF:345", first_line(starter.text));
  // The body is converted as the header is, and a sender of one word gives a prefix of one letter.
  EXPECT_NE(std::string::npos, starter.text.find(" J> Gr\xC3\xBC\xC3\x9F dich\n"));
  EXPECT_EQ((std::vector<std::string>{
                "the subject holds the character of the byte 0xE3, which a packet cannot hold: written '?'",
                "the subject holds a no-break space, which quillpack takes as a blank: written so"}),
            starter.warnings);
  // As the packet's bytes, nothing needs changing but the line ends.
  starter = reply_starter(m, {.utf8 = false});
  EXPECT_EQ("#TO:J\x81RGEN SUBJ:Re: \xE3r\xFD x\xFFy CONF:12 REF:345", first_line(starter.text));
  EXPECT_TRUE(starter.warnings.empty());
  // A message in UTF-8 is written so, its characters beyond code page 437 as
  // quillpack will make them.
  m.utf8 = true;
  m.subject = "caf\xC3\xA9 \xE2\x98\x95";  // café ☕
  starter = reply_starter(m, {});
  m.from = "J\xC3\xBCRGEN";
  starter = reply_starter(m, {});
  // The é has a place in code page 437 and stays; the three bytes of ☕ become one '?', not three,
  // with one warning.
  EXPECT_EQ("#TO:J\xC3\xBCRGEN SUBJ:Re: caf\xC3\xA9 ? CONF:12 REF:345", first_line(starter.text));
  EXPECT_EQ(
      std::vector<std::string>{"the subject holds characters code page 437 has no form for: written '?'"},
      starter.warnings);
}

// Empty lines at the start are dropped and a run of them becomes one. The tear line "---" and the
// Origin line are left out. Lines already quoted keep their own prefix and length, and an indented
// line is neither joined to its neighbours nor stripped of its blanks.
TEST(ReplyStarterTest, TheQuoteIsWrappedAndKeepsWhatIsQuotedAlready) {
  RepliedMessage m = message_from_bob();
  m.lines = {
      "",
      "The new file area works fine from here, and the downloads are quick even at",
      "night. Thanks for setting it up.",
      "",
      "",
      " AR> what I asked before, quoted by Bob, is a long line that stays as long as it is written",
      "  - an indented line stands on its own",
      "Bob",
      "---",
      " * Origin: Home Sweet Home (1:2/3)",
  };
  // The first quoted line is 77 characters long with its prefix; "at" would make it 80, so it
  // moves down and is joined with "night.". The prefix of an empty line loses its last blank, and
  // the empty line at the end parts the quote from the answer.
  EXPECT_EQ(
      "#TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12 REF:345\n"
      "On 12-24-26 21:00, BOB SMITH wrote to ANN READER:\n"
      " BS> The new file area works fine from here, and the downloads are quick even\n"
      " BS> at night. Thanks for setting it up.\n"
      " BS>\n"
      " AR> what I asked before, quoted by Bob, is a long line that stays as long as it is written\n"
      " BS>   - an indented line stands on its own\n"
      " BS> Bob\n"
      "\n",
      reply_starter(m, {}).text);
  // The line ends of the text it goes into; a word longer than a line is
  // not split.
  m.lines = {std::string(100, 'x')};
  // The prefix and the word make 105 characters on one line.
  EXPECT_EQ(
      "#TO:BOB SMITH SUBJ:Re: Lunch on Friday CONF:12 REF:345\r\n"
      "On 12-24-26 21:00, BOB SMITH wrote to ANN READER:\r\n"
      " BS> " +
          std::string(100, 'x') + "\r\n\r\n",
      reply_starter(m, {.line_end = "\r\n"}).text);
}

TEST(ReplyStarterTest, PrefixesAndQuotedLines) {
  // The prefix takes the first letters of at most three words, in upper case: the fourth word,
  // "smith", adds nothing below. "(droid)" adds nothing either, as it does not begin with a
  // letter.
  EXPECT_EQ(" AR> ", quote_prefix("Ann Reader"));
  EXPECT_EQ(" AMR> ", quote_prefix("ann marie reader smith"));
  EXPECT_EQ(" S> ", quote_prefix("SYSOP"));
  EXPECT_EQ(" RD> ", quote_prefix("R2 D2 (droid)"));
  EXPECT_EQ(" > ", quote_prefix(""));
  // A quoted line has at most three blanks, then at most three characters, then '>'. Four blanks
  // or "ABCD" are too many, and in "a > b" a blank stands before the '>'. Nothing need follow it.
  static const struct {
    const char* line;
    bool quoted;
  } lines[] = {{" AR> x", true},     {"AR>x", true},     {"> x", true},    {">", true},  {"   BS> x", true},
               {"    BS> x", false}, {"ABCD> x", false}, {"a > b", false}, {"x", false}, {"", false}};
  for (const auto& c : lines) EXPECT_EQ(c.quoted, is_quoted_line(c.line)) << c.line;
}

// What the starter writes, quillpack packs back into the original's fields,
// without a word.
TEST(ReplyStarterTest, QuillpackReadsTheFieldsBack) {
  static const struct {
    const char* label;
    void (*change)(RepliedMessage&);
  } cases[] = {
      {"as most are", [](RepliedMessage&) {}},
      {"private, in another conference",
       [](RepliedMessage& m) {
         m.is_private = true;
         m.conference = 7;
       }},
      {"characters beyond ASCII",
       [](RepliedMessage& m) {
         m.from = "J\x9ARGEN M\x9ALLER";
         m.subject = "Caf\x82 \xAB\xBB \xC9\xCD\xBB";
       }},
      {"Re: already", [](RepliedMessage& m) { m.subject = "Re: x"; }},
  };
  for (const auto& c : cases) {
    RepliedMessage m = message_from_bob();
    c.change(m);
    // A platform for each case, so that no packet of an earlier one can be read by mistake.
    MemoryPlatform platform;
    platform.files["REPLIES.TXT"] = reply_starter(m, {}).text + "my answer\n";
    // Stops the test on failure, since the checks below read the packet this run writes.
    ASSERT_EQ(0, run_quillpack(platform, {"replies.txt", "home.msg"})) << c.label;
    EXPECT_EQ("", platform.errors) << c.label;
    MessageHeader h;
    const std::string packet = platform.file("home.msg");
    ASSERT_GE(packet.size(), 256u) << c.label;
    // The packet's first 128 bytes are a block of their own; the header of the first message is
    // the next block, bytes 128 to 255. The size check above keeps the copy inside the packet.
    std::copy(packet.begin() + 128, packet.begin() + 256, h.block.begin());
    const std::string subject = m.subject.starts_with("Re:") ? m.subject : "Re: " + m.subject;
    std::string to = m.from;
    // Fields are filled with blanks to their full width, so the expected value is too.
    to.resize(25, ' ');
    std::string subject_field = subject;
    subject_field.resize(25, ' ');
    EXPECT_EQ(to, field_text(h, header::kTo)) << c.label;
    EXPECT_EQ(subject_field, field_text(h, header::kSubject)) << c.label;
    EXPECT_EQ(m.is_private ? "*" : " ", field_text(h, header::kStatus)) << c.label;
    EXPECT_EQ(static_cast<long>(m.conference), number_field_value(field_text(h, header::kConferenceText)))
        << c.label;
    // The header holds the conference twice, as text and as a binary number, and the two must
    // agree.
    EXPECT_EQ(m.conference, decode_uint16(field_of(h.block, header::kConferenceNumber))) << c.label;
    EXPECT_EQ("345     ", field_text(h, header::kReference)) << c.label;
  }
}

}  // namespace
}  // namespace quill
