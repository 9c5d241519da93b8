// A reply started for a message of a board's download packet: the lines a
// user appends to a reply text, fills in and packs with quillpack.
//
//   #PVT TO:<its sender> SUBJ:Re: <its subject> CONF:<its conference> REF:<its number>
//   On <date> <time>, <sender> wrote to <addressee>:
//    AR> <its text, a paragraph at a time, wrapped at word boundaries to 78 columns>
//    ...
//   <an empty line, where the user writes>
//
// "PVT" only for a private message; "Re: " not doubled. Every value is
// written so that quillpack reads back exactly that field from it; where
// one cannot be (a word that would read as a directive, a run of blanks, a
// character the packet cannot hold), the closest form is written, and a
// warning says what changed. The quote leaves out the top of the body
// (given to it already apart), the tear line and the origin line; lines
// that are quoted already keep their own prefix, and are not wrapped into
// others.
#ifndef QUILL_QUILLSCAN_REPLY_STARTER_H_
#define QUILL_QUILLSCAN_REPLY_STARTER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The message replied to, as its packet gives it.
struct RepliedMessage {
  std::string from, to, subject;  // whole, trailing blanks dropped
  std::string date, time;         // its header's fields, as they are
  std::optional<long> number;
  unsigned conference = 0;
  bool is_private = false;
  bool utf8 = false;               // its fields and text in UTF-8, not code page 437
  std::vector<std::string> lines;  // its text: the body without the lines at its top
};

struct StarterForm {
  bool utf8 = true;                  // written in UTF-8 (quillpack turns it back), else as the packet's bytes
  std::string_view line_end = "\n";  // the reply text's own
};

struct ReplyStarter {
  std::string text;
  std::vector<std::string> warnings;  // what could not be written as it is, a short lower-case line each
  // The reply's addressee and subject as the header line gives them, for
  // the console, in the form written.
  std::string to, subject;
};

// The quote's lines fit this many columns, a character a column.
inline constexpr std::size_t kQuoteWidth = 78;

ReplyStarter reply_starter(const RepliedMessage& message, const StarterForm& form);

// The prefix a quote of `name`'s words takes: its words' initials (three at
// most), as in " AR> " for "Ann Reader".
std::string quote_prefix(std::string_view name);

// Whether a line is a quote already: a few blanks, up to three letters or
// digits (a writer's initials), then ">".
bool is_quoted_line(std::string_view line);

}  // namespace quill

#endif  // QUILL_QUILLSCAN_REPLY_STARTER_H_
