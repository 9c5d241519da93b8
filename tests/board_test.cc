/*
 * Builds a small board in memory from the texts of its own files, then checks which conference a
 * typed value picks and which messages the board would refuse. Both tests work on the same four
 * conferences, 0, 1, 5 and 7, and the marks that lead to a refusal are added only on request.
 * Cases sit in tables, and a failing row is told by its value or its conference.
 */
#include "quillpack/board.h"

#include "tests/test_support.h"

namespace quill {
namespace {

Board home_board(bool with_toreader) {
  Board board;
  // The 3 before the conferences is one less than their count: four pairs of number and name
  // follow it. Keep the two in step when a conference is added.
  board.control = parse_control_dat(
      "HOME BBS\r\nTown\r\n555\r\nSam, Sysop\r\n1,HOME\r\n12-24-2026,21:15:30\r\nANN "
      "READER\r\n\r\n0\r\n9\r\n3\r\n"
      "0\r\nMain Board\r\n1\r\nGeneral\r\n5\r\nGeneral Chat\r\n7\r\nAnnouncements\r\n");
  if (with_toreader) board.toreader = parse_toreader_ext("AREA 7 R\r\nAREA 5 B\r\nAREA 1 P\r\nAREA 0 Oa\r\n");
  return board;
}

TEST(BoardTest, ConferencesByNumberOrName) {
  const Board board = home_board(false);
  static const struct {
    const char* value;
    // No number and no warning leaves the value as it was typed; no number with a warning means
    // that nothing, or more than one conference, matched.
    std::optional<std::uint16_t> number;
    const char* warning;
  } cases[] = {
      {"1", std::nullopt, ""},  // a number of the board's: the value's own, as always
      {"5 chat", std::nullopt, ""},
      {"3", std::nullopt, "the board has no conference 3"},
      {"99999", std::nullopt, "the board has no conference 99999"},
      {"general", 1, ""},  // a name, in any case, wins over the names it begins
      {"main", 0, ""},     // the start of one name
      {"Announce", 7, ""},
      {"Gen", std::nullopt, "'Gen' names several of the board's conferences: 1 'General', 5 'General Chat'"},
      {"Files", std::nullopt, "the board has no conference named 'Files'"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const ConferenceChoice choice = choose_conference(board, c.value);
    EXPECT_EQ(c.number, choice.number) << c.value;
    EXPECT_EQ(c.warning, choice.warning) << c.value;
  }
}

// R and B refuse whatever the message is, while P and O turn on is_private, so conferences 1 and 0
// are tried both ways.
TEST(BoardTest, WhatTheBoardRefuses) {
  static const struct {
    unsigned conference;
    bool is_private;
    const char* refusal;
  } cases[] = {
      {7, false, "conference 7 is read-only (R): the board will refuse the message"},
      {7, true, "conference 7 is read-only (R): the board will refuse the message"},
      {5, false, "conference 5 takes no replies (B): the board will refuse the message"},
      {1, false,
       "conference 1 takes private messages only (P): the board will refuse a public one; PVT makes it "
       "private"},
      {1, true, ""},
      {0, true, "conference 0 takes public messages only (O): the board will refuse a private one"},
      {0, false, ""},
      {3, false, ""},  // not marked
  };
  const Board board = home_board(true);
  for (const auto& c : cases) {
    EXPECT_EQ(c.refusal, refusal(board, c.conference, c.is_private)) << c.conference << " " << c.is_private;
    // A board without TOREADER.EXT says nothing of what it refuses.
    EXPECT_EQ("", refusal(home_board(false), c.conference, c.is_private));
  }
}

}  // namespace
}  // namespace quill
