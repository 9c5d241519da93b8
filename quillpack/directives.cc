#include "quillpack/directives.h"

#include <array>

#include "common/command_line.h"
#include "common/number.h"
#include "common/text.h"

namespace quill {
namespace {

// Whether `written` is the upper-case word `upper` in any case.
bool is_in_any_case(std::string_view written, std::string_view upper) {
  if (written.size() != upper.size()) return false;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (upper_ascii(written[i]) != upper[i]) return false;
  }
  return true;
}

// The key a written key stands for, long forms folded; empty when it is no key.
std::string_view folded_key(std::string_view written) {
  static constexpr std::array<std::array<std::string_view, 2>, 10> kSpellings = {{
      {"CONF", "CNF"}, {"CNF", "CNF"}, {"FROM", "FR"}, {"FR", "FR"},   {"SUBJ", "SUB"},
      {"SUB", "SUB"},  {"LCX", "LCX"}, {"LLX", "LLX"}, {"REF", "REF"}, {"TO", "TO"},
  }};
  for (const auto& [spelling, key] : kSpellings) {
    if (is_in_any_case(written, spelling)) return key;
  }
  return {};
}

std::int16_t number_of(std::string_view text, Site site) {
  return round_to_int16(parse_number(text, site), site);
}

}  // namespace

Token next_token(std::string_view& text) {
  Token token;
  token.word = take_word(text);
  if (token.word.empty()) return token;
  // The first ":" decides; "=" only when there is no ":" at all.
  std::size_t separator = token.word.find(':');
  if (separator == std::string_view::npos) separator = token.word.find('=');
  if (separator == std::string_view::npos) return token;
  const std::string_view key = folded_key(token.word.substr(0, separator));
  if (key.empty()) return token;
  token.is_directive = true;
  token.key = key;
  token.rest = token.word.substr(separator + 1);
  return token;
}

std::string collect_value(std::string_view rest, std::string_view& text, Token& token) {
  std::string value(rest);
  for (;;) {
    token = next_token(text);
    if (token.word.empty() || token.is_directive) return value;
    if (!value.empty()) value.push_back(' ');
    value.append(token.word);
  }
}

void parse_directives(std::string_view text, MessageHeader& header, LineLimits& limits) {
  Token token = next_token(text);
  if (is_in_any_case(token.word, "PVT")) {
    set_field(header, header::kStatus, "*");
    token = next_token(text);
  }
  while (!token.word.empty()) {
    if (!token.is_directive) {
      token = next_token(text);
      continue;
    }
    const std::string_view key = token.key;
    const std::string_view rest = token.rest;
    if (key == "CNF") {
      // Both fields from one number, so that boards reading either agree,
      // and readers that take the text as a number can always parse it.
      const std::string value = collect_value(rest, text, token);
      std::string_view words = value;
      const std::int16_t number = number_of(take_word(words), Site::kConferenceDirective);
      encode_int16(field_of(header.block, header::kConferenceNumber), number);
      set_field(header, header::kConferenceText, decimal_text(number));
    } else if (key == "FR") {
      set_field(header, header::kFrom, upper_ascii(collect_value(rest, text, token)));
    } else if (key == "LCX") {
      limits.max_lines = number_of(collect_value(rest, text, token), Site::kLineCountDirective);
    } else if (key == "LLX") {
      limits.max_line_length = number_of(collect_value(rest, text, token), Site::kLineLengthDirective);
    } else if (key == "REF") {
      std::string value = collect_value(rest, text, token);
      if (!value.empty() && value.front() == '#') value.erase(0, 1);
      set_field(header, header::kReference, value);
    } else if (key == "SUB") {
      set_field(header, header::kSubject, collect_value(rest, text, token));
    } else {  // "TO"
      set_field(header, header::kTo, upper_ascii(collect_value(rest, text, token)));
    }
  }
}

}  // namespace quill
