/*
 * Serves file, console and signal calls from in-process strings and maps, so tests can set up
 * input and inspect results directly. Opening a file resolves its name to a key in `files` and
 * appends an entry to `open_files_`; the returned handle is that entry's index. Entries are not
 * removed on closing, so handles stay stable and are not reused. Sequential reads move the entry's
 * position, while writes pass through the signal check and then the byte budget before touching
 * data. Durability marks are kept by file name, not by handle.
 */
#include "tests/memory_platform.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace quill {

long MemoryPlatform::read_input(char* buffer, std::size_t size) {
  // With 10 bytes of input, a chunk of 4 and a size of 8, successive calls give 4, 4, 2 and then 0
  // for the end.
  const std::size_t count = std::min({size, input_chunk, input.size() - input_position});
  std::memcpy(buffer, input.data() + input_position, count);
  input_position += count;
  return static_cast<long>(count);
}

namespace {

// Folds ASCII letters only; other bytes, accented ones included, must match exactly.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal would otherwise read past a shorter
  // `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

std::string MemoryPlatform::file_of(std::string_view name) const {
  const std::string typed(name);
  if (files.contains(typed)) return typed;
  std::string upper = typed;
  for (char& c : upper) c = fold(c);
  if (files.contains(upper)) return upper;
  // If `files` holds only "Data.txt", a request for "DATA.TXT" fails both lookups above and is
  // found here. Among several names differing only in case, the first in map order wins.
  for (const auto& entry : files) {
    if (same_ignoring_case(entry.first, typed)) return entry.first;
  }
  return typed;
}

int MemoryPlatform::open_file(std::string_view name, OpenMode mode, Site site) {
  const std::string key = file_of(name);
  // A scan rather than a map lookup, since the injected name may differ in case from the one asked
  // for.
  const auto failure = std::find_if(open_failures.begin(), open_failures.end(),
                                    [&](const auto& entry) { return same_ignoring_case(entry.first, name); });
  if (failure != open_failures.end()) {
    stop_run(failure->second, site);
  }
  // Must come before the switch, which empties the file for the write modes.
  if (locked_elsewhere.contains(key) &&
      (mode == OpenMode::kWriteText || mode == OpenMode::kWriteBlocks || mode == OpenMode::kAppendText))
    stop_run(Failure::kFileAlreadyOpen, site);
  switch (mode) {
    case OpenMode::kReadText:
    case OpenMode::kReadBlocks:
      if (!files.contains(key)) stop_run(Failure::kFileNotFound, site);
      break;
    case OpenMode::kWriteText:
    case OpenMode::kWriteBlocks: files[key].clear(); break;
    // The lookup alone creates an empty file when there is none and keeps existing contents.
    case OpenMode::kAppendText: files[key]; break;
  }
  // Position 0 suits appending too, because write_file adds at the end whatever the position.
  open_files_.push_back(OpenFile{key, 0, true});
  ++open_count;
  return static_cast<int>(open_files_.size()) - 1;
}

namespace {
constexpr const char* kStandardInput = "<standard input>";
constexpr const char* kStandardOutput = "<standard output>";
}  // namespace

int MemoryPlatform::open_standard_stream(OpenMode mode, Site) {
  const bool writing = mode == OpenMode::kWriteText;
  const std::string name = writing ? kStandardOutput : kStandardInput;
  // What is left of standard input is the file's, read as a pipe is.
  if (!writing) {
    // The min keeps substr from throwing if the position lies past the end.
    files[name] = input.substr(std::min(input_position, input.size()));
    // The rest of the input is used up, so read_input gives 0 from now on.
    input_position = input.size();
    streams.insert(name);
  }
  open_files_.push_back(OpenFile{name, 0, true});
  ++open_count;
  return static_cast<int>(open_files_.size()) - 1;
}

int MemoryPlatform::open_scratch_file(std::string_view beside, Site site) {
  if (scratch_failure) stop_run(*scratch_failure, site);
  // The number is taken before the list grows, so names run "<scratch 0>", "<scratch 1>" and stay
  // distinct after earlier ones are closed.
  const std::string name = "<scratch " + std::to_string(scratch_beside.size()) + ">";
  scratch_beside.emplace_back(beside);
  files[name].clear();
  open_files_.push_back(OpenFile{name, 0, true, true});
  ++open_count;
  return static_cast<int>(open_files_.size()) - 1;
}

int MemoryPlatform::lock_file(std::string_view name, Site site) {
  const std::string key = file_of(name);
  const auto failure = std::find_if(open_failures.begin(), open_failures.end(),
                                    [&](const auto& entry) { return same_ignoring_case(entry.first, name); });
  if (failure != open_failures.end()) stop_run(failure->second, site);
  // An absent file is reported by kNoFile and not created; an existing one keeps its contents,
  // unlike an open for writing.
  if (!files.contains(key)) return kNoFile;
  if (locked_elsewhere.contains(key)) stop_run(Failure::kFileAlreadyOpen, site);
  open_files_.push_back(OpenFile{key, 0, true});
  ++open_count;
  return static_cast<int>(open_files_.size()) - 1;
}

void MemoryPlatform::make_durable(int file, Site) {
  durable.insert(open_files_.at(static_cast<std::size_t>(file)).name);
}

void MemoryPlatform::rename_file(std::string_view from, std::string_view to, Site) {
  const std::string key = file_of(from);
  const std::string target = file_of(to);
  renames.push_back(Rename{key, target, durable.contains(key)});
  // Taking the bytes out before erasing lets a file be renamed to its own name without losing
  // them.
  std::string bytes = std::move(files[key]);
  files.erase(key);
  files[target] = std::move(bytes);
}

std::size_t MemoryPlatform::read_file(int file, char* buffer, std::size_t size, Site) {
  OpenFile& open = open_files_.at(static_cast<std::size_t>(file));
  const std::string& bytes = files[open.name];
  const std::size_t count = std::min(size, bytes.size() - std::min(open.position, bytes.size()));
  std::memcpy(buffer, bytes.data() + open.position, count);
  open.position += count;
  return count;
}

void MemoryPlatform::begin_deferred_termination() {
  // A repeated begin changes nothing, so a signal already noted is not forgotten.
  if (deferring_termination) return;
  deferring_termination = true;
  holding_termination = false;
  first_signal = 0;
}

void MemoryPlatform::end_deferred_termination() {
  if (!deferring_termination) return;
  deferring_termination = holding_termination = false;
  // Reports a signal that was noted while deferring, including one that held termination let
  // writes continue past.
  if (first_signal != 0) ended_by_signal = first_signal;
}

void MemoryPlatform::signals_before_write() {
  // The call number advances on each write, deferring or not. A signal keyed 2 meets the third
  // call.
  const auto arriving = signals_at_writes.find(write_calls++);
  // Outside deferring, a signal ends the process at once, as its default
  // action does; no test wants that.
  if (arriving != signals_at_writes.end() && deferring_termination && first_signal == 0) {
    first_signal = arriving->second;
  }
  // The noted signal stays set, so later writes also stop until termination is held or deferring
  // ends.
  if (deferring_termination && !holding_termination && first_signal != 0) throw SignalStop(first_signal);
}

std::size_t MemoryPlatform::affordable(std::size_t size) {
  if (write_budget < 0) return size;
  // With a budget of 100, two writes of 60 get 60 and then 40, leaving 0.
  const auto fits = static_cast<std::size_t>(std::min<long long>(write_budget, static_cast<long long>(size)));
  write_budget -= static_cast<long long>(fits);
  return fits;
}

void MemoryPlatform::write_file(int file, const char* bytes, std::size_t size, Site site) {
  signals_before_write();
  const std::size_t fits = affordable(size);
  const std::string& name = open_files_.at(static_cast<std::size_t>(file)).name;
  durable.erase(name);
  (name == kStandardOutput ? output : files[name]).append(bytes, fits);
  // Runs before the disk-full stop, so the callback also sees a partly written file.
  if (after_write) after_write(name);
  if (fits < size) stop_run(Failure::kDiskFull, site);
}

std::size_t MemoryPlatform::read_file_at(int file, std::uint64_t offset, char* buffer, std::size_t size,
                                         Site) {
  const std::string& bytes = files[open_files_.at(static_cast<std::size_t>(file)).name];
  // Also keeps the unsigned subtraction below from wrapping round.
  if (offset >= bytes.size()) return 0;
  const std::size_t count = std::min<std::size_t>(size, bytes.size() - offset);
  std::memcpy(buffer, bytes.data() + offset, count);
  return count;
}

void MemoryPlatform::write_file_at(int file, std::uint64_t offset, const char* bytes, std::size_t size,
                                   Site site) {
  signals_before_write();
  const std::size_t fits = affordable(size);
  durable.erase(open_files_.at(static_cast<std::size_t>(file)).name);
  std::string& contents = files[open_files_.at(static_cast<std::size_t>(file)).name];
  // A write past the end fills the gap with zero bytes: 128 bytes at offset 256 of a 128-byte file
  // make it 384 long.
  if (fits > 0 && contents.size() < offset + fits) contents.resize(offset + fits, '\0');
  std::memcpy(contents.data() + offset, bytes, fits);
  if (after_write) after_write(open_files_.at(static_cast<std::size_t>(file)).name);
  if (fits < size) stop_run(Failure::kDiskFull, site);
}

std::optional<std::uint64_t> MemoryPlatform::file_length(int file, Site) {
  const std::string& name = open_files_.at(static_cast<std::size_t>(file)).name;
  if (streams.contains(name)) return std::nullopt;
  return files[name].size();
}

void MemoryPlatform::truncate_file(int file, std::uint64_t length) {
  const std::string& name = open_files_.at(static_cast<std::size_t>(file)).name;
  std::string& contents = files[name];
  // Only shortens; a length at or beyond the end leaves both contents and durability mark alone.
  if (length < contents.size()) {
    contents.resize(length);
    durable.erase(name);
  }
}

bool MemoryPlatform::is_same_file(int file, std::string_view name) {
  return open_files_.at(static_cast<std::size_t>(file)).name == file_of(name);
}

bool MemoryPlatform::is_standard_output(std::string_view name) {
  // An unset name matches nothing, not even an empty `name`.
  return !standard_output_name.empty() && same_ignoring_case(standard_output_name, name);
}

bool MemoryPlatform::is_standard_error(std::string_view name) {
  return !standard_error_name.empty() && same_ignoring_case(standard_error_name, name);
}

void MemoryPlatform::close_file(int file) {
  OpenFile& open = open_files_.at(static_cast<std::size_t>(file));
  // The flag makes a second close harmless: the count drops once and a scratch file is erased
  // once.
  if (open.open) --open_count;
  if (open.open && open.scratch) files.erase(open.name);
  open.open = false;
}

}  // namespace quill
