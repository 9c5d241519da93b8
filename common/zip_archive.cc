#include "common/zip_archive.h"

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/text.h"

namespace quill {
namespace {

// Bytes are read and deflated, and handed to the sink, this many at a time.
constexpr std::size_t kChunk = 64 * 1024;
// Beyond this a member would need zip64 records.
constexpr std::uint64_t kMaxMemberLength = 0xFFFFFFFEu;
constexpr std::size_t kMaxShownName = 64;

// minizip reads and writes through callbacks. No exception may cross its C
// frames (it would skip the frees on its way out), so a failure of the
// caller's source or sink is kept here, minizip is told of a short read or
// write and winds down, and the failure is thrown again once minizip has let
// go of the archive.
struct Stream {
  std::uint64_t position = 0;
  std::uint64_t length = 0;  // of the source; of what was written so far
  std::exception_ptr failure;

  template <typename Step>
  bool keep_failure(Step step) {
    try {
      step();
      return true;
    } catch (...) {
      failure = std::current_exception();
      return false;
    }
  }
  void throw_failure() const {
    if (failure) std::rethrow_exception(failure);
  }
};

struct ReadStream : Stream {
  const ByteSource* source = nullptr;
  // minizip takes a field's bytes one at a time, and a byte missing at the
  // end for a byte read, unless the error hook says otherwise: a header cut
  // short would be read as whole. No read of a sound archive comes up short.
  bool came_up_short = false;
  // Those small reads are served from a window of the source, so that the
  // caller's file layer sees reads of whole chunks.
  std::string window;
  std::uint64_t window_offset = 0;

  std::size_t take(char* buffer, std::size_t wanted) {
    if (wanted >= kChunk) return std::min(wanted, source->read(position, buffer, wanted));
    if (position < window_offset || position + wanted > window_offset + window.size()) {
      window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - position)));
      window.resize(std::min(window.size(), source->read(position, window.data(), window.size())));
      window_offset = position;
    }
    const std::size_t got =
        std::min(wanted, static_cast<std::size_t>(window_offset + window.size() - position));
    std::memcpy(buffer, window.data() + (position - window_offset), got);
    return got;
  }
};

// minizip writes its headers a few bytes at a time; they reach the sink in
// runs of adjacent bytes, so that the caller's file layer sees few writes.
struct WriteStream : Stream {
  const ByteSink* sink = nullptr;
  std::string run;
  std::uint64_t run_offset = 0;
  bool dropping = false;  // after a failure, nothing more reaches the sink

  void put(const char* bytes, std::size_t size) {
    if (!run.empty() && position != run_offset + run.size()) flush();
    if (run.empty()) run_offset = position;
    run.append(bytes, size);
    if (run.size() >= kChunk) flush();
  }
  void flush() {
    if (run.empty()) return;
    sink->write(run_offset, run.data(), run.size());
    run.clear();
  }
};

voidpf open_stream(voidpf opaque, const void*, int) { return opaque; }
int close_stream(voidpf, voidpf) { return 0; }
int stream_error(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->failure ? 1 : 0; }
int read_error(voidpf, voidpf stream) {
  const ReadStream& s = *static_cast<ReadStream*>(stream);
  return s.failure || s.came_up_short ? 1 : 0;
}
ZPOS64_T tell_stream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->position; }

long seek_stream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  Stream& s = *static_cast<Stream*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s.position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s.length; break;
    default: return -1;
  }
  if (offset > std::numeric_limits<std::uint64_t>::max() - base) return -1;
  s.position = base + offset;
  return 0;
}

uLong read_stream(voidpf, voidpf stream, void* buffer, uLong size) {
  ReadStream& s = *static_cast<ReadStream*>(stream);
  const std::size_t wanted =
      s.position >= s.length ? 0
                             : static_cast<std::size_t>(std::min<std::uint64_t>(size, s.length - s.position));
  std::size_t got = 0;
  if (!s.failure && wanted > 0) s.keep_failure([&] { got = s.take(static_cast<char*>(buffer), wanted); });
  if (got < size) s.came_up_short = true;
  s.position += got;
  return static_cast<uLong>(got);
}

uLong write_stream(voidpf, voidpf stream, const void* bytes, uLong size) {
  WriteStream& s = *static_cast<WriteStream*>(stream);
  if (s.failure || s.dropping) return 0;
  if (!s.keep_failure([&] { s.put(static_cast<const char*>(bytes), size); })) return 0;
  s.position += size;
  s.length = std::max(s.length, s.position);
  return size;
}

zlib_filefunc64_def functions_over(Stream& stream, bool writing) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = open_stream;
  // The other direction is never taken; it answers as a stream at its end.
  functions.zread_file = writing ? [](voidpf, voidpf, void*, uLong) -> uLong { return 0; } : read_stream;
  functions.zwrite_file =
      writing ? write_stream : [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
  functions.ztell64_file = tell_stream;
  functions.zseek64_file = seek_stream;
  functions.zclose_file = close_stream;
  functions.zerror_file = writing ? stream_error : read_error;
  functions.opaque = &stream;
  return functions;
}

// ---- Writing

struct Member {
  int method;
  std::string data;  // as it goes into the archive
  std::uint64_t length;
  uLong crc;
};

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

  // Deflates `size` bytes onto the end of `out`; with `last`, ends the stream.
  void deflate_onto(const char* bytes, std::size_t size, bool last, std::string& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const std::size_t at = out.size();
      out.resize(at + kChunk);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + at);
      stream_.avail_out = static_cast<uInt>(kChunk);
      const int status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      out.resize(at + kChunk - stream_.avail_out);
      if (status == Z_STREAM_END || (!last && stream_.avail_out != 0)) return;
    }
  }

 private:
  z_stream stream_{};
};

// The source deflated, or nothing as soon as that is no smaller than the source.
std::optional<Member> deflated_member(const ByteSource& source) {
  Deflater deflater;
  Member member{Z_DEFLATED, std::string(), 0, crc32(0, Z_NULL, 0)};
  std::vector<char> chunk(kChunk);
  for (;;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source.length - member.length));
    const std::size_t got =
        wanted == 0 ? 0 : std::min(wanted, source.read(member.length, chunk.data(), wanted));
    member.crc = crc32_z(member.crc, reinterpret_cast<const Bytef*>(chunk.data()), got);
    member.length += got;
    const bool last = got < wanted || member.length == source.length;
    deflater.deflate_onto(chunk.data(), got, last, member.data);
    if (member.data.size() >= source.length) return std::nullopt;
    if (last) break;
  }
  if (member.data.size() >= member.length) return std::nullopt;
  return member;
}

Member stored_member(const ByteSource& source) {
  Member member{0, std::string(), 0, 0};
  member.data.reserve(static_cast<std::size_t>(source.length));
  while (member.length < source.length) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, source.length - member.length));
    const std::size_t at = member.data.size();
    member.data.resize(at + wanted);
    const std::size_t got = std::min(wanted, source.read(member.length, member.data.data() + at, wanted));
    member.data.resize(at + got);
    member.length += got;
    if (got < wanted) break;
  }
  member.crc =
      crc32_z(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(member.data.data()), member.data.size());
  return member;
}

uLong dos_date_time(const ZipTime& when) {
  const auto field = [](int value, int low, int high) {
    return static_cast<uLong>(std::clamp(value, low, high));
  };
  return (field(when.year, 1980, 2107) - 1980) << 25 | field(when.month, 1, 12) << 21 |
         field(when.day, 1, 31) << 16 | field(when.hour, 0, 23) << 11 | field(when.minute, 0, 59) << 5 |
         field(when.second, 0, 59) / 2;
}

// ---- Reading

bool is_packet_name(std::string_view name) {
  return name.size() >= 4 && equal_ignoring_case(name.substr(name.size() - 4), ".MSG");
}

std::string_view without_folders(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string shown_name(std::string_view name) {
  std::string shown(name.substr(0, kMaxShownName));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (name.size() > kMaxShownName) shown += "...";
  return shown;
}

struct CloseUnzip {
  void operator()(void* archive) const { unzClose(archive); }
};
using UnzipHandle = std::unique_ptr<void, CloseUnzip>;

struct Candidate {
  unz64_file_pos position;
  std::string name;
};

ZipProblem tell(ZipProblem problem, std::string text, std::string& detail) {
  detail = std::move(text);
  return problem;
}

// minizip's answers that mean memory ran out rather than a bad archive.
void throw_if_out_of_memory(int status) {
  if (status == Z_MEM_ERROR || status == UNZ_INTERNALERROR) throw std::bad_alloc();
}

// The packet member, by the rules of read_packet_member; the directory is
// walked once, and of the .MSG members only the first and those of the
// board's name are kept.
ZipProblem find_packet_member(unzFile archive, const ReadStream& in, std::string_view base_name,
                              Candidate& chosen, std::string& detail) {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive, &global) == UNZ_OK && global.number_entry == 0) {
    return tell(ZipProblem::kNoPacketMember, "the archive holds no .MSG member", detail);
  }
  std::vector<char> name_buffer(0x10000 + 1);
  std::size_t packet_members = 0;
  std::size_t named_members = 0;
  std::optional<Candidate> first;
  std::optional<Candidate> named;
  const std::string wanted_name = std::string(base_name) + ".MSG";
  int status = unzGoToFirstFile(archive);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    status = unzGetCurrentFileInfo64(archive, &info, name_buffer.data(), name_buffer.size(), nullptr, 0,
                                     nullptr, 0);
    if (status != UNZ_OK) break;
    const std::string_view name(name_buffer.data(),
                                std::min<std::size_t>(info.size_filename, name_buffer.size()));
    if (is_packet_name(name)) {
      Candidate candidate{{}, std::string(name)};
      status = unzGetFilePos64(archive, &candidate.position);
      if (status != UNZ_OK) break;
      ++packet_members;
      const bool is_named = !base_name.empty() && equal_ignoring_case(without_folders(name), wanted_name);
      if (is_named && ++named_members == 1) named = candidate;
      if (!first) first = std::move(candidate);
    }
    status = unzGoToNextFile(archive);
  }
  in.throw_failure();
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    return tell(ZipProblem::kDamaged, "the archive's central directory is damaged", detail);
  }

  if (packet_members == 0)
    return tell(ZipProblem::kNoPacketMember, "the archive holds no .MSG member", detail);
  if (packet_members == 1) {
    chosen = std::move(*first);
    return ZipProblem::kNone;
  }
  const std::string several = "the archive holds " + std::to_string(packet_members) + " .MSG members";
  if (base_name.empty()) return tell(ZipProblem::kSeveralPacketMembers, several, detail);
  const std::string wanted = shown_name(wanted_name);
  if (named_members == 0)
    return tell(ZipProblem::kSeveralPacketMembers, several + ", none " + wanted, detail);
  if (named_members > 1) {
    return tell(ZipProblem::kSeveralPacketMembers,
                several + ", " + std::to_string(named_members) + " of them " + wanted, detail);
  }
  chosen = std::move(*named);
  return ZipProblem::kNone;
}

// The member's bytes, checked against what its headers state.
ZipProblem read_member(unzFile archive, const ReadStream& in, const Candidate& member, std::size_t max_bytes,
                       std::string& bytes, std::string& detail) {
  const std::string shown = shown_name(member.name);
  unz64_file_pos position = member.position;
  unz_file_info64 info{};
  int status = unzGoToFilePos64(archive, &position);
  if (status == UNZ_OK) status = unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  in.throw_failure();
  if (status != UNZ_OK)
    return tell(ZipProblem::kDamaged, "the archive's central directory is damaged", detail);
  if ((info.flag & 1) != 0) return tell(ZipProblem::kDamaged, shown + " is encrypted", detail);
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    return tell(
        ZipProblem::kDamaged,
        shown + " uses compression method " + std::to_string(info.compression_method) + ", not deflate",
        detail);
  }
  if (info.uncompressed_size > max_bytes) {
    return tell(ZipProblem::kTooLarge, shown + " holds more than " + std::to_string(max_bytes) + " bytes",
                detail);
  }

  status = unzOpenCurrentFile(archive);
  in.throw_failure();
  throw_if_out_of_memory(status);
  if (status != UNZ_OK) return tell(ZipProblem::kDamaged, shown + " has a damaged local header", detail);
  // minizip gives no more than the length the directory states, which is
  // at most max_bytes.
  std::string out;
  int got = 0;
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + kChunk);
    got = unzReadCurrentFile(archive, out.data() + at, static_cast<unsigned>(kChunk));
    out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
    if (got <= 0) break;
  }
  // minizip checks the CRC of a member read to its end as it closes it.
  const int closed = unzCloseCurrentFile(archive);
  in.throw_failure();
  throw_if_out_of_memory(got);
  if (got == UNZ_ERRNO)
    return tell(ZipProblem::kDamaged, shown + " runs past the end of the archive", detail);
  if (got < 0) return tell(ZipProblem::kDamaged, shown + " has damaged compressed data", detail);
  if (out.size() != info.uncompressed_size) {
    return tell(ZipProblem::kDamaged, shown + " is shorter than its header says", detail);
  }
  if (closed == UNZ_CRCERROR) return tell(ZipProblem::kDamaged, shown + " fails its CRC check", detail);

  bytes = std::move(out);
  detail = shown;
  return ZipProblem::kNone;
}

}  // namespace

std::uint64_t write_zip_archive(const ByteSource& source, std::string_view member_name, const ZipTime& when,
                                const ByteSink& sink) {
  if (member_name.empty() || member_name.size() > 0xFFFF ||
      member_name.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("zip member name: 1 to 65535 bytes, no NUL");
  }
  if (source.length > kMaxMemberLength) throw std::invalid_argument("zip member: shorter than 4 GiB");

  std::optional<Member> deflated = deflated_member(source);
  const Member member = deflated ? std::move(*deflated) : stored_member(source);
  deflated.reset();

  WriteStream out;
  out.sink = &sink;
  zlib_filefunc64_def functions = functions_over(out, true);
  zipFile archive = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
  if (archive == nullptr) throw std::bad_alloc();  // nothing is written before it is open

  zip_fileinfo info{};
  info.dosDate = dos_date_time(when);
  const std::string name(member_name);
  // Raw: the bytes go in as they are, deflated above when that pays, so
  // that nothing is compressed twice; the level only sets the header's flags.
  const int level = member.method == Z_DEFLATED ? Z_DEFAULT_COMPRESSION : 0;
  int status = zipOpenNewFileInZip2(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    member.method, level, 1);
  for (std::size_t at = 0; status == ZIP_OK && at < member.data.size(); at += kChunk) {
    const std::size_t size = std::min(kChunk, member.data.size() - at);
    status = zipWriteInFileInZip(archive, member.data.data() + at, static_cast<unsigned>(size));
  }
  if (status == ZIP_OK) status = zipCloseFileInZipRaw(archive, static_cast<uLong>(member.length), member.crc);
  // What zipClose writes after a failure would be an archive of the wrong
  // member, or of none.
  if (status != ZIP_OK) out.dropping = true;
  const int closed = zipClose(archive, nullptr);
  out.throw_failure();
  // With the sink's failures told above, only memory can have failed.
  if (status != ZIP_OK || closed != ZIP_OK) throw std::bad_alloc();
  out.flush();
  return out.length;
}

bool starts_like_zip(std::string_view first_bytes) {
  return first_bytes.substr(0, 4) == std::string_view("PK\3\4", 4);
}

ZipProblem read_packet_member(const ByteSource& source, std::string_view base_name, std::size_t max_bytes,
                              std::string& bytes, std::string& detail) {
  bytes.clear();
  detail.clear();
  if (source.length == 0) return tell(ZipProblem::kDamaged, "the archive is empty", detail);

  ReadStream in;
  in.source = &source;
  in.length = source.length;
  zlib_filefunc64_def functions = functions_over(in, false);
  const UnzipHandle archive(unzOpen2_64("", &functions));
  in.throw_failure();
  if (!archive) return tell(ZipProblem::kDamaged, "the archive has no readable central directory", detail);

  Candidate chosen;
  const ZipProblem found = find_packet_member(archive.get(), in, base_name, chosen, detail);
  if (found != ZipProblem::kNone) return found;
  return read_member(archive.get(), in, chosen, max_bytes, bytes, detail);
}

}  // namespace quill
