// Zip archives over the caller's own bytes: the members of an archive
// listed from its central directory and read as streams, and archives
// written a member at a time. It knows nothing of what the members hold.
//
// The module holds no file and stops no run: a failure of the caller's
// source or sink (thrown) goes through to the caller unchanged, after the
// module has let go of everything it took. Running out of memory is
// std::bad_alloc. What is wrong with an archive is returned as a ZipProblem
// and a detail: a few words for the line on standard error ("the archive's
// central directory is damaged", "HOME.MSG fails its CRC check"), where a
// name from the archive is shown by shown_zip_name.
//
// Archives are taken for what they are worth: no archive makes the reader
// hold more than its directory's members (at most kMaxZipMembers, from a
// directory of at most kMaxZipDirectoryBytes) and a few chunks per member
// read, nor claim a directory larger than the archive.
#ifndef QUILL_COMMON_ZIP_ARCHIVE_H_
#define QUILL_COMMON_ZIP_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Bytes read at an offset: up to `size` bytes at `offset`, fewer only at the end.
struct ByteSource {
  std::uint64_t length;
  std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)> read;
};

// Bytes written at an offset; a failure throws (the caller's own exception), which the module lets through.
struct ByteSink {
  std::function<void(std::uint64_t offset, const char* bytes, std::size_t size)> write;
};

// A local date and time; the archive keeps it as a DOS date and time.
struct ZipTime {
  int year, month, day, hour, minute, second;
};

inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;
inline constexpr std::size_t kMaxZipMembers = 65535;
inline constexpr std::uint64_t kMaxZipDirectoryBytes = std::uint64_t{16} << 20;

// A member as the central directory lists it, zip64 extra fields taken in.
struct ZipMember {
  std::string name;  // as the archive holds it, folders ("/") included
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint16_t method = kZipStored;
  std::uint16_t flags = 0;  // general purpose: bit 0 encrypted, bit 3 a data descriptor follows the data
  std::uint32_t crc = 0;
  std::uint32_t dos_time = 0;  // DOS date in the high 16 bits, time in the low
  std::uint64_t local_header_offset = 0;
};

enum class ZipProblem {
  kNone,
  kDamaged,      // not an archive, cut short, or its parts do not agree
  kUnsupported,  // sound, but not read here: encrypted, another method, several disks, too many members
};

// Whether `first_bytes` begin with the zip local-file signature "PK\3\4".
bool starts_like_zip(std::string_view first_bytes);

// A name from an archive as a detail shows it: its control bytes as "?",
// cut after 64 bytes, so that the line stays one harmless line.
std::string shown_zip_name(std::string_view name);

// ---- Reading

// Lists the members of the archive in `archive`, in the order of its
// central directory, which is found from the end record (and the zip64
// locator and end record, where there are). `members` holds them with
// kNone and nothing otherwise.
ZipProblem list_zip_members(const ByteSource& archive, std::vector<ZipMember>& members, std::string& detail);

// A member being read, its bytes in order. Each stream owns its state, so
// any number may be open at once, over one source or several.
struct ZipMemberStream {
  struct State;
  std::unique_ptr<State> state;  // none until opened

  ZipMemberStream();
  ~ZipMemberStream();
  ZipMemberStream(ZipMemberStream&&) noexcept;
  ZipMemberStream& operator=(ZipMemberStream&&) noexcept;
};

// Opens `member`, as listed from `archive`, for reading: its local header
// is checked against the directory, and so is its data descriptor, where
// its flags say one follows the data (a directory that gives zero sizes
// for such a member is damaged). An encrypted member, or one of a method
// other than stored or deflated, is kUnsupported. The stream keeps a copy
// of `archive` and of `member`.
ZipProblem open_zip_member(ZipMemberStream& stream, const ByteSource& archive, const ZipMember& member,
                           std::string& detail);
// Reads the member's next bytes, at most `size` (1 or more) of them, into `buffer`:
// `got` is how many, at least one until all `member.size` bytes are read.
// The call after the last of them checks the end (that the data ends where
// the directory says, that there is no more, and the CRC) and gives 0; a
// member that comes out shorter or longer, fails its CRC, or whose data
// does not inflate is kDamaged at the call that finds it. After a problem
// the stream gives nothing more.
ZipProblem read_zip_member(ZipMemberStream& stream, char* buffer, std::size_t size, std::size_t& got,
                           std::string& detail);

// ---- Writing

// An archive being written to `sink` from offset 0: its members one after
// another, then its central directory. It is in the plain form old board
// software reads: no data descriptor (a member's sizes and CRC go into its
// local header once known), no extra field (local or central), no zip64
// record and no comment. Memory stays a few chunks whatever the size.
struct ZipWriter {
  ByteSink sink;
  std::uint64_t length = 0;        // written so far, from offset 0
  std::vector<ZipMember> members;  // written so far, for the directory
};

// Adds a member named `name` holding all of `source`: deflated a chunk at a
// time, each chunk handed to the sink, or, when deflating does not make it
// smaller, written again stored, from the source. Its DOS date and time are
// `when`, to the even second below; a field outside its range takes the
// nearest value in it, years 1980 to 2107 included.
//
// `name` is 1 to 65535 bytes, none of them NUL; the archive holds fewer
// than 65535 members and stays below 4 GiB with this one stored; otherwise
// std::invalid_argument is thrown before anything is read or written.
void add_zip_member(ZipWriter& archive, std::string_view name, const ZipTime& when, const ByteSource& source);
// Writes the central directory and the end record; returns the archive's
// length, the end of all it wrote.
std::uint64_t finish_zip_archive(ZipWriter& archive);

}  // namespace quill

#endif  // QUILL_COMMON_ZIP_ARCHIVE_H_
