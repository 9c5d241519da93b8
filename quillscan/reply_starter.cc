#include "quillscan/reply_starter.h"

#include <algorithm>

#include "common/body_top.h"
#include "common/cp437.h"
#include "common/directive_words.h"
#include "common/packet.h"
#include "common/text.h"

namespace quill {
namespace {

constexpr char kNoBreakSpace = static_cast<char>(0xFF);  // in code page 437

// A value or a line of the message as the reply text is to hold it: in
// code page 437 where it is written as UTF-8 (quillpack turns it back into
// code page 437, so that is what must survive), as the packet's bytes
// otherwise. `what` names it in warnings.
class Writing {
 public:
  Writing(const RepliedMessage& message, const StarterForm& form, std::vector<std::string>& warnings)
      : message_(message), form_(form), warnings_(warnings) {}

  // The bytes of `value` before they are put in the reply's form: what
  // quillpack will read back, with the bytes it could not take replaced. In
  // code page 437 where the reply is written in UTF-8.
  std::string taken(std::string_view value, std::string_view what) {
    std::string bytes(value);
    if (form_.utf8 && message_.utf8) {
      std::string converted;
      int unmapped = 0;
      if (utf8_line_to_cp437(value, converted, unmapped)) bytes = std::move(converted);
      if (unmapped > 0) warn(what, "holds characters code page 437 has no form for: written '?'");
    }
    bool line_end = false;
    bool separator = false;
    bool no_break_space = false;
    for (char& c : bytes) {
      // Each of these would end the line, or the text, or be dropped.
      if (c == '\r' || c == '\n' || c == '\0' || c == 0x1A) {
        c = '?';
        line_end = true;
      } else if (form_.utf8 && c == kLineSeparator) {
        // (Its character, pi, would end a line in the packet.)
        c = '?';
        separator = true;
      } else if (form_.utf8 && c == kNoBreakSpace) {
        c = ' ';
        no_break_space = true;
      }
    }
    if (line_end) warn(what, "holds a control byte that would end the line: written '?'");
    if (separator)
      warn(what, "holds the character of the byte 0xE3, which a packet cannot hold: written '?'");
    if (no_break_space) warn(what, "holds a no-break space, which quillpack takes as a blank: written so");
    return bytes;
  }

  // Bytes taken, in the reply's form.
  std::string written(std::string_view taken) const {
    return form_.utf8 ? cp437_as_utf8(taken) : std::string(taken);
  }
  std::string written(std::string_view value, std::string_view what) { return written(taken(value, what)); }

  // The characters of written bytes, a column each.
  std::size_t columns(std::string_view written) const {
    if (!form_.utf8) return written.size();
    return static_cast<std::size_t>(std::count_if(written.begin(), written.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

  void warn(std::string_view what, std::string_view how) {
    warnings_.push_back("the " + std::string(what) + " " + std::string(how));
  }

 private:
  const RepliedMessage& message_;
  const StarterForm& form_;
  std::vector<std::string>& warnings_;
};

// A directive's value as quillpack collects it back: words joined by single
// blanks, none of them a directive. What does not come back so is changed
// to the closest form that does.
std::string directive_value(Writing& writing, std::string_view value, std::string_view what) {
  const std::string bytes = writing.taken(value, what);
  const std::size_t last = bytes.find_last_not_of(' ');
  // (Blanks after the value are the field's fill all the same.)
  const std::string_view kept = std::string_view(bytes).substr(0, last == std::string::npos ? 0 : last + 1);
  if (kept.starts_with(' ') || kept.find("  ") != std::string_view::npos) {
    writing.warn(what, "has blanks that quillpack reads as one between its words: written so");
  }
  std::string out;
  std::string_view rest = kept;
  for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
    std::string written(word);
    if (word_directive(word) != DirectiveKey::kNone) {
      written.insert(key_separator(word), " ");
      writing.warn(what, "word " + quoted_value(word, false) + " would read as a directive: written " +
                             quoted_value(written, false));
    }
    if (!out.empty()) out.push_back(' ');
    out += written;
  }
  return writing.written(out);
}

bool starts_with_re(std::string_view subject) {
  return subject.size() >= 3 && equal_ignoring_case(subject.substr(0, 3), "RE:");
}

// The message's text as the quote gives it: without its tear and origin
// lines, and without empty lines at either end.
std::vector<std::string_view> quoted_text(const RepliedMessage& message) {
  std::vector<std::string_view> lines;
  bool after_tear = false;
  for (const std::string& line : message.lines) {
    const bool tear = is_tear_line(line);
    const bool origin = is_origin_line(line, after_tear);
    after_tear = tear;
    if (!tear && !origin) lines.push_back(line);
  }
  const auto blank = [](std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  lines.erase(lines.begin(), first);
  return lines;
}

// The quote, line by line: paragraphs of plain lines are wrapped together,
// a line quoted already is kept as it is, an indented one is wrapped on its
// own with its indent.
class Quote {
 public:
  Quote(const Writing& writing, const StarterForm& form, std::string prefix, std::string& out)
      : writing_(writing), form_(form), prefix_(std::move(prefix)), out_(out) {}

  // `line`, in the reply's form.
  void add(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      end_paragraph();
      // Runs of empty lines are one.
      if (!after_empty_) emit(prefix_.substr(0, prefix_.size() - 1));
      after_empty_ = true;
      return;
    }
    after_empty_ = false;
    if (is_quoted_line(line)) {
      end_paragraph();
      emit(line);
      return;
    }
    if (first > 0) {
      end_paragraph();
      indent_ = line.substr(0, first);
      wrap(line.substr(first));
      end_paragraph();
      return;
    }
    wrap(line);
  }

  void end_paragraph() {
    if (!words_.empty()) emit(prefix_ + indent_ + words_);
    words_.clear();
    indent_.clear();
  }

 private:
  void wrap(std::string_view line) {
    const std::size_t width = kQuoteWidth - std::min(kQuoteWidth - 1, prefix_.size() + indent_.size());
    std::string_view rest = line;
    for (std::string_view word = take_word(rest); !word.empty(); word = take_word(rest)) {
      const std::size_t columns = writing_.columns(word);
      if (!words_.empty() && columns_ + 1 + columns > width) {
        emit(prefix_ + indent_ + words_);
        words_.clear();
      }
      if (words_.empty()) {
        columns_ = 0;
      } else {
        words_.push_back(' ');
        ++columns_;
      }
      words_ += word;
      columns_ += columns;
    }
  }

  void emit(std::string_view line) {
    out_ += line;
    out_ += form_.line_end;
  }

  const Writing& writing_;
  const StarterForm& form_;
  const std::string prefix_;
  std::string& out_;
  std::string indent_;
  std::string words_;  // the line being filled, without prefix and indent
  std::size_t columns_ = 0;
  bool after_empty_ = false;
};

}  // namespace

std::string quote_prefix(std::string_view name) {
  std::string initials;
  std::string_view rest = name;
  while (initials.size() < 3) {
    const std::string_view word = take_word(rest);
    if (word.empty()) break;
    const char first = word.front();
    if ((first >= '0' && first <= '9') || (upper_ascii(first) >= 'A' && upper_ascii(first) <= 'Z')) {
      initials.push_back(upper_ascii(first));
    }
  }
  return " " + initials + "> ";
}

bool is_quoted_line(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  const std::size_t initials = at;
  while (at < line.size() && at - initials < 3 &&
         ((line[at] >= '0' && line[at] <= '9') ||
          (upper_ascii(line[at]) >= 'A' && upper_ascii(line[at]) <= 'Z'))) {
    ++at;
  }
  return at < line.size() && line[at] == '>';
}

ReplyStarter reply_starter(const RepliedMessage& message, const StarterForm& form) {
  ReplyStarter starter;
  Writing writing(message, form, starter.warnings);

  const std::string subject = starts_with_re(message.subject) ? message.subject : "Re: " + message.subject;
  if (message.from.find_first_not_of(' ') == std::string::npos) {
    writing.warn("message", "has no sender: the reply has no addressee (fill in its TO:)");
  }
  starter.to = directive_value(writing, message.from, "sender");
  starter.subject = directive_value(writing, subject, "subject");
  std::string& text = starter.text;
  text = "#";
  if (message.is_private) text += "PVT ";
  text += "TO:" + starter.to + " SUBJ:" + starter.subject + " CONF:" + std::to_string(message.conference);
  if (message.number) {
    text += " REF:" + std::to_string(*message.number);
  } else {
    writing.warn("message", "has no number: the reply refers to none (no REF:)");
  }
  text += form.line_end;

  const auto trimmed = [](std::string_view field) {
    const std::size_t end = field.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
  };
  text += "On " + writing.written(trimmed(message.date), "date") + " " +
          writing.written(trimmed(message.time), "time") + ", " + writing.written(message.from, "sender") +
          " wrote to " + writing.written(message.to, "addressee") + ":";
  text += form.line_end;
  Quote quote(writing, form, quote_prefix(message.from), text);
  for (const std::string_view line : quoted_text(message)) quote.add(writing.written(line, "quote"));
  quote.end_paragraph();
  text += form.line_end;

  // A warning is told once, however many lines it concerns.
  std::vector<std::string>& warnings = starter.warnings;
  std::vector<std::string> once;
  for (std::string& w : warnings) {
    if (std::find(once.begin(), once.end(), w) == once.end()) once.push_back(std::move(w));
  }
  warnings = std::move(once);
  return starter;
}

}  // namespace quill
