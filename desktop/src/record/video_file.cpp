#include "record/video_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/numtext.h"
#include "process/child.h"
#include "shell/files.h"

namespace vq {
namespace {

// A file read at offsets.
class FileAt {
 public:
  FileAt(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const { return size_; }
  // Fills `out` from the offset; false when the file ends first or cannot
  // be read.
  bool read(uint64_t at, uint8_t* out, size_t n) const {
    if (at > size_ || n > size_ - at) return false;
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

uint64_t big_endian(const uint8_t* b, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | b[i];
  return v;
}

uint32_t little_endian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// MP4, MOV, M4V: top-level boxes that fill the file exactly, "ftyp" first,
// and the index "moov" among them. A box of size 0 runs to the end of the
// file, which is how an unfinished "mdat" is left.
bool iso_media_whole(const FileAt& file) {
  uint64_t at = 0;
  bool index = false;
  for (bool first = true; at < file.size(); first = false) {
    uint8_t head[16];
    if (!file.read(at, head, 8)) return false;
    uint64_t size = big_endian(head, 4), header = 8;
    if (size == 1) {
      if (!file.read(at + 8, head + 8, 8)) return false;
      size = big_endian(head + 8, 8);
      header = 16;
    }
    if (size < header || size > file.size() - at) return false;
    std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (first && type != "ftyp") return false;
    if (type == "moov") index = true;
    at += size;
  }
  return index;
}

// The length of an EBML variable-size integer from its first byte (1 to 8),
// or 0 for a byte that starts none.
size_t ebml_length(uint8_t first) {
  for (size_t length = 1; length <= 8; ++length)
    if (first & (0x80 >> (length - 1))) return length;
  return 0;
}

// Matroska: top-level elements that fill the file exactly, the EBML header
// first and a segment among them; a segment of unknown size is one whose
// end was never written.
bool matroska_whole(const FileAt& file) {
  constexpr uint64_t kEbml = 0x1A45DFA3, kSegment = 0x18538067;
  uint64_t at = 0;
  bool segment = false;
  for (bool first = true; at < file.size(); first = false) {
    uint8_t head[12];
    if (!file.read(at, head, 1)) return false;
    size_t id_length = ebml_length(head[0]);
    if (id_length == 0 || id_length > 4 || !file.read(at, head, id_length + 1)) return false;
    size_t size_length = ebml_length(head[id_length]);
    if (size_length == 0 || !file.read(at, head, id_length + size_length)) return false;
    uint64_t id = big_endian(head, id_length);
    uint64_t size = head[id_length] & (0xFF >> size_length);
    bool unknown = size == (0xFFu >> size_length);
    for (size_t i = 1; i < size_length; ++i) {
      size = (size << 8) | head[id_length + i];
      unknown = unknown && head[id_length + i] == 0xFF;
    }
    uint64_t header = id_length + size_length;
    if (unknown || size > file.size() - at - header) return false;
    if (first && id != kEbml) return false;
    if (id == kSegment) segment = true;
    at += header + size;
  }
  return segment;
}

// AVI: RIFF chunks (each padded to an even size) that fill the file exactly,
// the first an "AVI " form; the sizes are written when the file is closed.
bool avi_whole(const FileAt& file) {
  uint64_t at = 0;
  for (bool first = true; at < file.size(); first = false) {
    uint8_t head[12];
    if (!file.read(at, head, 8)) return false;
    uint64_t size = little_endian32(head + 4);
    uint64_t chunk = 8 + size + (size & 1);
    if (chunk > file.size() - at) return false;
    if (first && (std::memcmp(head, "RIFF", 4) != 0 || !file.read(at, head, 12) ||
                  std::memcmp(head + 8, "AVI ", 4) != 0))
      return false;
    at += chunk;
  }
  return true;
}

// FLV: the header, then tags that fill the file exactly, each followed by
// its own size.
bool flv_whole(const FileAt& file) {
  uint8_t head[11];
  if (!file.read(0, head, 9) || std::memcmp(head, "FLV", 3) != 0) return false;
  uint64_t at = big_endian(head + 5, 4);
  if (!file.read(at, head, 4)) return false;
  at += 4;
  while (at < file.size()) {
    if (!file.read(at, head, 11)) return false;
    uint64_t tag = 11 + big_endian(head + 1, 3);
    uint8_t previous[4];
    if (!file.read(at + tag, previous, 4) || big_endian(previous, 4) != tag) return false;
    at += tag + 4;
  }
  return true;
}

// MPEG transport stream: whole packets of 188 bytes, each starting with its
// sync byte.
bool transport_stream_whole(const FileAt& file) {
  constexpr uint64_t kPacket = 188;
  if (file.size() % kPacket != 0) return false;
  std::array<uint8_t, kPacket * 256> block;
  for (uint64_t at = 0; at < file.size();) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), file.size() - at));
    if (!file.read(at, block.data(), n)) return false;
    for (size_t p = 0; p < n; p += kPacket)
      if (block[p] != 0x47) return false;
    at += n;
  }
  return true;
}

}  // namespace

std::optional<std::string> video_file_problem(const std::filesystem::path& video) {
  int fd = ::open(video.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("no video was made");
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::string("no video was made");
  }
  FileAt file(fd, static_cast<uint64_t>(st.st_size));
  std::string ext = video.extension().string();
  bool whole = true;
  if (file.size() == 0) {
    ::close(fd);
    return std::string("the video is empty");
  }
  if (equals_ascii_lower(ext, ".mp4") || equals_ascii_lower(ext, ".mov") || equals_ascii_lower(ext, ".m4v"))
    whole = iso_media_whole(file);
  else if (equals_ascii_lower(ext, ".mkv"))
    whole = matroska_whole(file);
  else if (equals_ascii_lower(ext, ".avi"))
    whole = avi_whole(file);
  else if (equals_ascii_lower(ext, ".flv"))
    whole = flv_whole(file);
  else if (equals_ascii_lower(ext, ".ts"))
    whole = transport_stream_whole(file);
  ::close(fd);
  if (!whole) return std::string("the video is incomplete");
  return std::nullopt;
}

std::string ffmpeg_cause(std::string_view errors, const std::filesystem::path& folder) {
  const std::string no_space = std::strerror(ENOSPC);
  std::string line = last_error_line(errors);
  if (line.find(no_space) != std::string::npos) return line;
  if (file_system_full(folder.empty() ? std::filesystem::path(".") : folder) ||
      lossy_utf8(errors).find(no_space) != std::string::npos)
    return no_space;
  return line;
}

std::string ffmpeg_file(const std::filesystem::path& path) { return "file:" + path.string(); }

}  // namespace vq
