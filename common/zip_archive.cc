#include "common/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace quill {
namespace {

// Bytes are read, inflated and deflated, and handed to the sink, this many at a time.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxShownName = 64;

// The records of the format (PKWARE's APPNOTE), each a signature and fixed fields.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A 32-bit field that says its value is in the zip64 extra field or record.
constexpr std::uint32_t kInZip64 = 0xFFFFFFFF;
constexpr std::uint16_t kEncrypted = 1 << 0;
constexpr std::uint16_t kHasDescriptor = 1 << 3;
constexpr std::uint16_t kStronglyEncrypted = 1 << 6;
// Version 2.0: what deflate needs, and what the writer claims to be.
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionStored = 10;
// A plain archive's offsets and sizes are 32 bits.
constexpr std::uint64_t kLargestPlain = 0xFFFFFFFE;

constexpr const char* kEmpty = "the archive is empty";
constexpr const char* kNoDirectory = "the archive has no readable central directory";
constexpr const char* kDamagedDirectory = "the archive's central directory is damaged";

// ---- Little-endian fields, byte by byte

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t get32(const char* p) { return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16; }
std::uint64_t get64(const char* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }

void put16(char* p, std::uint16_t value) {
  p[0] = static_cast<char>(static_cast<std::uint8_t>(value));
  p[1] = static_cast<char>(static_cast<std::uint8_t>(value >> 8));
}
void put32(char* p, std::uint32_t value) {
  put16(p, static_cast<std::uint16_t>(value));
  put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

ZipProblem tell(ZipProblem problem, std::string text, std::string& detail) {
  detail = std::move(text);
  return problem;
}

// Exactly `size` bytes at `offset`, or false where the source ends before them.
bool read_exactly(const ByteSource& source, std::uint64_t offset, char* out, std::size_t size) {
  if (offset > source.length || size > source.length - offset) return false;
  for (std::size_t done = 0; done < size;) {
    const std::size_t got = std::min(size - done, source.read(offset + done, out + done, size - done));
    if (got == 0) return false;
    done += got;
  }
  return true;
}

std::uint32_t crc_of(std::uint32_t crc, const char* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), size));
}

// ---- The central directory

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The directory read forward a chunk at a time, so that its small fields
// cost no call of the source each.
class DirectoryReader {
 public:
  DirectoryReader(const ByteSource& source, const Directory& directory)
      : source_(source), at_(directory.offset), end_(directory.offset + directory.size) {}

  // The next `size` bytes into `out`; false where the directory ends before them.
  bool take(char* out, std::size_t size) {
    if (size > end_ - at_) return false;
    while (size > 0) {
      if (at_ < buffer_offset_ || at_ >= buffer_offset_ + buffer_size_) {
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunk);
        buffer_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end_ - at_));
        buffer_offset_ = at_;
        if (!read_exactly(source_, at_, buffer_.get(), buffer_size_)) return false;
      }
      const auto in_buffer = static_cast<std::size_t>(at_ - buffer_offset_);
      const std::size_t now = std::min(size, buffer_size_ - in_buffer);
      std::memcpy(out, buffer_.get() + in_buffer, now);
      out += now;
      size -= now;
      at_ += now;
    }
    return true;
  }
  bool skip(std::size_t size) {
    if (size > end_ - at_) return false;
    at_ += size;
    return true;
  }
  std::uint64_t left() const { return end_ - at_; }

 private:
  const ByteSource& source_;
  std::uint64_t at_;
  std::uint64_t end_;
  std::unique_ptr<char[]> buffer_;
  std::uint64_t buffer_offset_ = 0;
  std::size_t buffer_size_ = 0;
};

// The zip64 end record that the locator before the end record at
// `end_offset` points to, where there is one: it takes the place of the
// end record's fields.
ZipProblem read_zip64_end(const ByteSource& source, std::uint64_t end_offset, Directory& directory,
                          std::uint64_t& directory_end, bool& several_disks, std::string& detail) {
  if (end_offset < kZip64LocatorSize) return ZipProblem::kNone;
  char locator[kZip64LocatorSize];
  if (!read_exactly(source, end_offset - kZip64LocatorSize, locator, sizeof locator) ||
      get32(locator) != kZip64LocatorSignature) {
    return ZipProblem::kNone;
  }
  const std::uint64_t locator_offset = end_offset - kZip64LocatorSize;
  const std::uint64_t record_offset = get64(locator + 8);
  char record[kZip64EndSize];
  if (locator_offset < kZip64EndSize || record_offset > locator_offset - kZip64EndSize ||
      !read_exactly(source, record_offset, record, sizeof record) || get32(record) != kZip64EndSignature) {
    return tell(ZipProblem::kDamaged, kDamagedDirectory, detail);
  }
  several_disks = several_disks || get32(locator + 4) != 0 || get32(locator + 16) > 1 ||
                  get32(record + 16) != 0 || get32(record + 20) != 0 ||
                  get64(record + 24) != get64(record + 32);
  directory.entries = get64(record + 32);
  directory.size = get64(record + 40);
  directory.offset = get64(record + 48);
  directory_end = record_offset;
  return ZipProblem::kNone;
}

// Finds the directory from the end record: the last one in the archive's
// last bytes whose comment fits after it.
ZipProblem find_directory(const ByteSource& source, Directory& directory, std::string& detail) {
  if (source.length == 0) return tell(ZipProblem::kDamaged, kEmpty, detail);
  const auto tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(source.length, kEndRecordSize + kLongestComment));
  if (tail_size < kEndRecordSize) return tell(ZipProblem::kDamaged, kNoDirectory, detail);
  const std::uint64_t tail_offset = source.length - tail_size;
  std::string tail(tail_size, '\0');
  if (!read_exactly(source, tail_offset, tail.data(), tail_size))
    return tell(ZipProblem::kDamaged, kNoDirectory, detail);
  std::size_t at = tail_size - kEndRecordSize + 1;
  const char* end = nullptr;
  while (end == nullptr && at-- > 0) {
    const char* candidate = tail.data() + at;
    if (get32(candidate) == kEndSignature && get16(candidate + 20) <= tail_size - at - kEndRecordSize)
      end = candidate;
  }
  if (end == nullptr) return tell(ZipProblem::kDamaged, kNoDirectory, detail);

  const std::uint64_t end_offset = tail_offset + at;
  bool several_disks = get16(end + 4) != 0 || get16(end + 6) != 0 || get16(end + 8) != get16(end + 10);
  directory.entries = get16(end + 10);
  directory.size = get32(end + 12);
  directory.offset = get32(end + 16);
  std::uint64_t directory_end = end_offset;
  if (const ZipProblem problem =
          read_zip64_end(source, end_offset, directory, directory_end, several_disks, detail);
      problem != ZipProblem::kNone) {
    return problem;
  }
  // The zip command writing zip64 to a pipe leaves the offset to a zip64
  // record that it does not write: the directory ends where the end
  // record begins.
  if (directory_end == end_offset && directory.offset == kInZip64 && directory.size <= end_offset)
    directory.offset = end_offset - directory.size;
  if (several_disks) return tell(ZipProblem::kUnsupported, "the archive spans several disks", detail);
  // The directory lies before its end, and each of its entries takes room in it.
  if (directory.offset > directory_end || directory.size > directory_end - directory.offset ||
      directory.entries > directory.size / kCentralHeaderSize) {
    return tell(ZipProblem::kDamaged, kDamagedDirectory, detail);
  }
  if (directory.entries > kMaxZipMembers) {
    return tell(ZipProblem::kUnsupported,
                "the archive holds more than " + std::to_string(kMaxZipMembers) + " members", detail);
  }
  if (directory.size > kMaxZipDirectoryBytes) {
    return tell(ZipProblem::kUnsupported,
                "the archive's central directory is larger than " +
                    std::to_string(kMaxZipDirectoryBytes >> 20) + " MiB",
                detail);
  }
  return ZipProblem::kNone;
}

// Takes the 64-bit values of the member's saturated fields from its zip64
// extra field, in the order the format gives them.
bool take_zip64_fields(std::string_view extra, ZipMember& member, bool size_in_zip64,
                       bool compressed_in_zip64, bool offset_in_zip64) {
  while (extra.size() >= 4) {
    const std::uint16_t id = get16(extra.data());
    const std::size_t length = get16(extra.data() + 2);
    extra.remove_prefix(4);
    if (length > extra.size()) return false;
    if (id == kZip64ExtraId) {
      std::string_view values = extra.substr(0, length);
      for (auto [in_zip64, field] :
           {std::pair{size_in_zip64, &member.size}, std::pair{compressed_in_zip64, &member.compressed_size},
            std::pair{offset_in_zip64, &member.local_header_offset}}) {
        if (!in_zip64) continue;
        if (values.size() < 8) return false;
        *field = get64(values.data());
        values.remove_prefix(8);
      }
      return true;
    }
    extra.remove_prefix(length);
  }
  return false;
}

// One entry of the directory; `extra` is room for its extra field.
bool read_entry(DirectoryReader& in, ZipMember& member, std::string& extra) {
  char fixed[kCentralHeaderSize];
  if (!in.take(fixed, sizeof fixed) || get32(fixed) != kCentralSignature) return false;
  member.flags = get16(fixed + 8);
  member.method = get16(fixed + 10);
  member.dos_time = get16(fixed + 12) | static_cast<std::uint32_t>(get16(fixed + 14)) << 16;
  member.crc = get32(fixed + 16);
  member.compressed_size = get32(fixed + 20);
  member.size = get32(fixed + 24);
  member.local_header_offset = get32(fixed + 42);
  const std::size_t name_length = get16(fixed + 28);
  const std::size_t extra_length = get16(fixed + 30);
  const std::size_t comment_length = get16(fixed + 32);
  if (name_length + extra_length + comment_length > in.left()) return false;
  member.name.resize(name_length);
  extra.resize(extra_length);
  if (!in.take(member.name.data(), name_length) || !in.take(extra.data(), extra_length) ||
      !in.skip(comment_length)) {
    return false;
  }
  const bool size_in_zip64 = get32(fixed + 24) == kInZip64;
  const bool compressed_in_zip64 = get32(fixed + 20) == kInZip64;
  const bool offset_in_zip64 = get32(fixed + 42) == kInZip64;
  if (!size_in_zip64 && !compressed_in_zip64 && !offset_in_zip64) return true;
  return take_zip64_fields(extra, member, size_in_zip64, compressed_in_zip64, offset_in_zip64);
}

// ---- A member read

// The data descriptor at `offset`, with or without its signature, with
// 32-bit or (zip64) 64-bit sizes: whether it says what the directory says.
bool descriptor_agrees(const ByteSource& source, std::uint64_t offset, const ZipMember& member) {
  char bytes[4 + 4 + 8 + 8];
  const std::size_t available =
      offset > source.length
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, source.length - offset));
  if (!read_exactly(source, offset, bytes, available)) return false;
  std::string_view rest(bytes, available);
  if (rest.size() >= 4 && get32(rest.data()) == kDescriptorSignature) rest.remove_prefix(4);
  if (rest.size() < 12 || get32(rest.data()) != member.crc) return false;
  if (get32(rest.data() + 4) == member.compressed_size && get32(rest.data() + 8) == member.size) return true;
  return rest.size() >= 20 && get64(rest.data() + 4) == member.compressed_size &&
         get64(rest.data() + 12) == member.size;
}

}  // namespace

struct ZipMemberStream::State {
  ByteSource source;
  ZipMember member;
  std::string shown;              // its name, for details
  std::uint64_t data_offset = 0;  // of its first stored or deflated byte in the archive
  std::uint64_t taken_in = 0;     // of those bytes, taken from the archive
  std::uint64_t given_out = 0;    // of the member's bytes
  std::uint32_t crc = 0;
  bool inflating = false;      // `z` is set up
  bool deflate_ended = false;  // inflate has met the end of the deflated data
  bool done = false;           // the end is checked: nothing more comes
  ZipProblem problem = ZipProblem::kNone;
  std::string detail;
  z_stream z{};
  std::unique_ptr<char[]> input;  // deflated bytes taken, waiting for inflate

  ~State() {
    if (inflating) inflateEnd(&z);
  }

  ZipProblem fail(std::string_view what, std::string& out) {
    problem = ZipProblem::kDamaged;
    detail = shown + " " + std::string(what);
    out = detail;
    return problem;
  }
  // At the member's end: its bytes against the CRC the directory gives.
  ZipProblem finish(std::string& out) {
    if (crc != member.crc) return fail("fails its CRC check", out);
    done = true;
    return ZipProblem::kNone;
  }
  ZipProblem read_stored(char* buffer, std::size_t size, std::size_t& got, std::string& out);
  ZipProblem read_deflated(char* buffer, std::size_t size, std::size_t& got, std::string& out);
};

ZipMemberStream::ZipMemberStream() = default;
ZipMemberStream::~ZipMemberStream() = default;
ZipMemberStream::ZipMemberStream(ZipMemberStream&&) noexcept = default;
ZipMemberStream& ZipMemberStream::operator=(ZipMemberStream&&) noexcept = default;

ZipProblem ZipMemberStream::State::read_stored(char* buffer, std::size_t size, std::size_t& got,
                                               std::string& out) {
  const std::uint64_t left = member.size - given_out;
  const std::uint64_t left_in = member.compressed_size - taken_in;
  if (left == 0) return left_in > 0 ? fail("is longer than its header says", out) : finish(out);
  if (left_in == 0) return fail("is shorter than its header says", out);
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>({size, left, left_in}));
  got = std::min(wanted, source.read(data_offset + taken_in, buffer, wanted));
  if (got == 0) return fail("runs past the end of the archive", out);
  crc = crc_of(crc, buffer, got);
  taken_in += got;
  given_out += got;
  return ZipProblem::kNone;
}

ZipProblem ZipMemberStream::State::read_deflated(char* buffer, std::size_t size, std::size_t& got,
                                                 std::string& out) {
  const std::uint64_t left = member.size - given_out;
  // At the member's length one byte more is asked for: the deflated data
  // must end there and give none.
  char beyond = 0;
  char* const to = left == 0 ? &beyond : buffer;
  const auto room = static_cast<uInt>(
      left == 0 ? 1 : std::min<std::uint64_t>({size, left, std::numeric_limits<uInt>::max()}));
  z.next_out = reinterpret_cast<Bytef*>(to);
  z.avail_out = room;
  while (z.avail_out == room && !deflate_ended) {
    const std::uint64_t left_in = member.compressed_size - taken_in;
    if (z.avail_in == 0 && left_in > 0) {
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, left_in));
      const std::size_t taken = std::min(wanted, source.read(data_offset + taken_in, input.get(), wanted));
      if (taken == 0) return fail("runs past the end of the archive", out);
      taken_in += taken;
      z.next_in = reinterpret_cast<Bytef*>(input.get());
      z.avail_in = static_cast<uInt>(taken);
    }
    // Inflate may hold bytes it could not give yet: it is asked again with
    // no input left, and only when it can make no progress does the
    // deflated data end too soon.
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      deflate_ended = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status == Z_BUF_ERROR) {
      if (z.avail_in == 0 && taken_in == member.compressed_size)
        return fail("has damaged compressed data", out);
    } else if (status != Z_OK) {
      return fail("has damaged compressed data", out);
    }
  }
  const std::size_t made = room - z.avail_out;
  if (left == 0) {
    if (made > 0) return fail("is longer than its header says", out);
    // The deflated data ends where the directory says it does.
    if (z.avail_in > 0 || taken_in < member.compressed_size) return fail("has damaged compressed data", out);
    return finish(out);
  }
  crc = crc_of(crc, buffer, made);
  given_out += made;
  got = made;
  if (deflate_ended && given_out < member.size) return fail("is shorter than its header says", out);
  return ZipProblem::kNone;
}

bool starts_like_zip(std::string_view first_bytes) {
  return first_bytes.substr(0, 4) == std::string_view("PK\3\4", 4);
}

std::string shown_zip_name(std::string_view name) {
  std::string shown(name.substr(0, kMaxShownName));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (name.size() > kMaxShownName) shown += "...";
  return shown;
}

ZipProblem list_zip_members(const ByteSource& archive, std::vector<ZipMember>& members, std::string& detail) {
  members.clear();
  detail.clear();
  Directory directory;
  if (const ZipProblem problem = find_directory(archive, directory, detail); problem != ZipProblem::kNone)
    return problem;
  std::vector<ZipMember> listed;
  listed.reserve(static_cast<std::size_t>(directory.entries));
  DirectoryReader in(archive, directory);
  std::string extra;
  for (std::uint64_t i = 0; i < directory.entries; ++i) {
    ZipMember& member = listed.emplace_back();
    if (!read_entry(in, member, extra)) return tell(ZipProblem::kDamaged, kDamagedDirectory, detail);
  }
  members = std::move(listed);
  return ZipProblem::kNone;
}

ZipProblem open_zip_member(ZipMemberStream& stream, const ByteSource& archive, const ZipMember& member,
                           std::string& detail) {
  stream.state.reset();
  detail.clear();
  const std::string shown = shown_zip_name(member.name);
  if ((member.flags & (kEncrypted | kStronglyEncrypted)) != 0)
    return tell(ZipProblem::kUnsupported, shown + " is encrypted", detail);
  if (member.method != kZipStored && member.method != kZipDeflated) {
    return tell(ZipProblem::kUnsupported,
                shown + " uses compression method " + std::to_string(member.method) + ", not deflate",
                detail);
  }
  char local[kLocalHeaderSize];
  if (!read_exactly(archive, member.local_header_offset, local, sizeof local) ||
      get32(local) != kLocalSignature || get16(local + 8) != member.method) {
    return tell(ZipProblem::kDamaged, shown + " has a damaged local header", detail);
  }
  const std::uint16_t local_flags = get16(local + 6);
  const bool has_descriptor = ((local_flags | member.flags) & kHasDescriptor) != 0;
  // Without a descriptor the local header gives what the directory gives;
  // its sizes may be left to a zip64 extra field.
  const auto agrees = [](std::uint32_t local_field, std::uint64_t value) {
    return local_field == kInZip64 || local_field == value;
  };
  if ((local_flags & kHasDescriptor) == 0 &&
      (get32(local + 14) != member.crc || !agrees(get32(local + 18), member.compressed_size) ||
       !agrees(get32(local + 22), member.size))) {
    return tell(ZipProblem::kDamaged, shown + " has a damaged local header", detail);
  }
  const std::uint64_t data_offset =
      member.local_header_offset + kLocalHeaderSize + get16(local + 26) + get16(local + 28);
  if (data_offset > archive.length || member.compressed_size > archive.length - data_offset)
    return tell(ZipProblem::kDamaged, shown + " runs past the end of the archive", detail);
  if (has_descriptor && !descriptor_agrees(archive, data_offset + member.compressed_size, member))
    return tell(ZipProblem::kDamaged, shown + " does not match its data descriptor", detail);

  auto state = std::make_unique<ZipMemberStream::State>();
  state->source = archive;
  state->member = member;
  state->shown = shown;
  state->data_offset = data_offset;
  state->crc = crc_of(0, nullptr, 0);
  if (member.method == kZipDeflated) {
    state->input = std::make_unique_for_overwrite<char[]>(kChunk);
    // A raw deflate stream, as zip members hold them (no zlib header).
    if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    state->inflating = true;
  }
  stream.state = std::move(state);
  return ZipProblem::kNone;
}

ZipProblem read_zip_member(ZipMemberStream& stream, char* buffer, std::size_t size, std::size_t& got,
                           std::string& detail) {
  got = 0;
  ZipMemberStream::State* const state = stream.state.get();
  if (state == nullptr || state->done || size == 0) return ZipProblem::kNone;
  if (state->problem != ZipProblem::kNone) {
    detail = state->detail;
    return state->problem;
  }
  return state->member.method == kZipStored ? state->read_stored(buffer, size, got, detail)
                                            : state->read_deflated(buffer, size, got, detail);
}

// ---- Writing

namespace {

std::uint32_t dos_date_time(const ZipTime& when) {
  const auto field = [](int value, int low, int high) {
    return static_cast<std::uint32_t>(std::clamp(value, low, high));
  };
  return (field(when.year, 1980, 2107) - 1980) << 25 | field(when.month, 1, 12) << 21 |
         field(when.day, 1, 31) << 16 | field(when.hour, 0, 23) << 11 | field(when.minute, 0, 59) << 5 |
         field(when.second, 0, 59) / 2;
}

class Deflater {
 public:
  Deflater() {
    // A raw deflate stream, as zip members hold them (no zlib header).
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

// What a member's data came to: its method, CRC and sizes.
struct Written {
  std::uint16_t method;
  std::uint32_t crc;
  std::uint64_t size;
  std::uint64_t compressed_size;
};

// Deflates the source into the sink at `at`, a chunk at a time; false,
// before the sink gets a byte past the source's length, as soon as the
// deflated data cannot come out smaller than the source.
bool write_deflated(const ByteSource& source, const ByteSink& sink, std::uint64_t at, Written& written) {
  Deflater deflater;
  z_stream& z = deflater.stream();
  const auto in = std::make_unique_for_overwrite<char[]>(kChunk);
  const auto out = std::make_unique_for_overwrite<char[]>(kChunk);
  written = Written{kZipDeflated, crc_of(0, nullptr, 0), 0, 0};
  z.next_out = reinterpret_cast<Bytef*>(out.get());
  z.avail_out = static_cast<uInt>(kChunk);
  for (bool last = false; !last;) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source.length - written.size));
    const std::size_t got = wanted == 0 ? 0 : std::min(wanted, source.read(written.size, in.get(), wanted));
    written.crc = crc_of(written.crc, in.get(), got);
    written.size += got;
    last = got < wanted || written.size == source.length;
    z.next_in = reinterpret_cast<Bytef*>(in.get());
    z.avail_in = static_cast<uInt>(got);
    for (;;) {
      const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const std::size_t pending = kChunk - z.avail_out;
      if (written.compressed_size + pending >= source.length) return false;
      const bool ended = status == Z_STREAM_END;
      if (z.avail_out != 0 && !ended) break;  // all input taken, more to come
      sink.write(at + written.compressed_size, out.get(), pending);
      written.compressed_size += pending;
      z.next_out = reinterpret_cast<Bytef*>(out.get());
      z.avail_out = static_cast<uInt>(kChunk);
      if (ended) break;
    }
  }
  return written.compressed_size < written.size;
}

// Copies the source into the sink at `at` as it is.
Written write_stored(const ByteSource& source, const ByteSink& sink, std::uint64_t at) {
  const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
  Written written{kZipStored, crc_of(0, nullptr, 0), 0, 0};
  while (written.size < source.length) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source.length - written.size));
    const std::size_t got = std::min(wanted, source.read(written.size, chunk.get(), wanted));
    sink.write(at + written.size, chunk.get(), got);
    written.crc = crc_of(written.crc, chunk.get(), got);
    written.size += got;
    if (got < wanted) break;
  }
  written.compressed_size = written.size;
  return written;
}

// The fields a member's local header and its directory entry share, from
// "version needed" to the extra field's length.
void put_common_fields(char* p, const ZipMember& member) {
  put16(p, member.method == kZipDeflated ? kVersionDeflate : kVersionStored);
  put16(p + 2, member.flags);
  put16(p + 4, member.method);
  put32(p + 6, member.dos_time);
  put32(p + 10, member.crc);
  put32(p + 14, static_cast<std::uint32_t>(member.compressed_size));
  put32(p + 18, static_cast<std::uint32_t>(member.size));
  put16(p + 22, static_cast<std::uint16_t>(member.name.size()));
  put16(p + 24, 0);
}

}  // namespace

void add_zip_member(ZipWriter& archive, std::string_view name, const ZipTime& when,
                    const ByteSource& source) {
  if (name.empty() || name.size() > 0xFFFF || name.find('\0') != std::string_view::npos)
    throw std::invalid_argument("zip member name: 1 to 65535 bytes, no NUL");
  if (archive.members.size() >= kMaxZipMembers - 1)
    throw std::invalid_argument("zip archive: fewer than 65535 members");
  const std::uint64_t header_offset = archive.length;
  if (header_offset > kLargestPlain || source.length > kLargestPlain - header_offset ||
      kLocalHeaderSize + name.size() > kLargestPlain - header_offset - source.length) {
    throw std::invalid_argument("zip archive: shorter than 4 GiB");
  }
  const std::uint64_t data_offset = header_offset + kLocalHeaderSize + name.size();
  Written written{};
  if (!write_deflated(source, archive.sink, data_offset, written))
    written = write_stored(source, archive.sink, data_offset);

  ZipMember member;
  member.name = std::string(name);
  member.method = written.method;
  member.crc = written.crc;
  member.size = written.size;
  member.compressed_size = written.compressed_size;
  member.dos_time = dos_date_time(when);
  member.local_header_offset = header_offset;
  std::string header(kLocalHeaderSize, '\0');
  put32(header.data(), kLocalSignature);
  put_common_fields(header.data() + 4, member);
  header += member.name;
  archive.sink.write(header_offset, header.data(), header.size());
  archive.length = data_offset + member.compressed_size;
  archive.members.push_back(std::move(member));
}

std::uint64_t finish_zip_archive(ZipWriter& archive) {
  const std::uint64_t directory_offset = archive.length;
  std::string run;  // entries waiting to be written, up to a chunk
  std::uint64_t at = directory_offset;
  const auto flush = [&] {
    archive.sink.write(at, run.data(), run.size());
    at += run.size();
    run.clear();
  };
  for (const ZipMember& member : archive.members) {
    char entry[kCentralHeaderSize] = {};
    put32(entry, kCentralSignature);
    put16(entry + 4, kVersionDeflate);  // made by: MS-DOS, version 2.0
    put_common_fields(entry + 6, member);
    // Comment, disk, attributes: none.
    put32(entry + 42, static_cast<std::uint32_t>(member.local_header_offset));
    run.append(entry, sizeof entry);
    run += member.name;
    if (run.size() >= kChunk) flush();
  }
  const std::uint64_t directory_size = at + run.size() - directory_offset;
  char end[kEndRecordSize] = {};
  put32(end, kEndSignature);
  put16(end + 8, static_cast<std::uint16_t>(archive.members.size()));
  put16(end + 10, static_cast<std::uint16_t>(archive.members.size()));
  put32(end + 12, static_cast<std::uint32_t>(directory_size));
  put32(end + 16, static_cast<std::uint32_t>(directory_offset));
  run.append(end, sizeof end);
  flush();
  archive.length = at;
  return at;
}

}  // namespace quill
