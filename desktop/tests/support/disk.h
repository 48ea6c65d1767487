#pragma once
// Test support: a small file system of a test's own (a tmpfs, or a ramfs,
// which counts no blocks, mounted on a fresh folder), to fill up or to make
// read-only. Mounting needs the right to; where the test may not mount,
// `skip_reason` says why and the test is skipped.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "process.h"

namespace vq::testing {

class SmallDisk {
 public:
  // `options` as mount(8) takes them for the type: "size=2m", "ro", ...
  explicit SmallDisk(const std::string& options, const std::string& type = "tmpfs") {
    if (folder_.path().empty()) {
      skip_reason_ = "no temporary folder";
      return;
    }
    if (::mount(type.c_str(), folder_.path().c_str(), type.c_str(), 0, options.c_str()) != 0) {
      skip_reason_ = "cannot mount a " + type + " here (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  const std::filesystem::path& path() const { return folder_.path(); }

  // Fills the disk with a file of its own until no more than `room` bytes
  // are left free.
  void fill_leaving(uint64_t room) const {
    std::filesystem::path filler = path() / ".filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string block(4096, 'x');
    while (std::filesystem::space(path()).available > room)
      if (::write(fd, block.data(), block.size()) <= 0) break;
    ::close(fd);
  }

 private:
  TempFolder folder_;
  bool mounted_ = false;
  std::string skip_reason_;
};

}  // namespace vq::testing
