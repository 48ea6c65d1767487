#pragma once
// Test support: a small file system of a test's own (a tmpfs, or a ramfs,
// which counts no blocks, mounted on a fresh folder), to fill up or to make
// read-only; or an ext2 one on a loop device, with few inodes. Mounting
// needs the right to; where the test may not mount, `skip_reason` says why
// and the test is skipped.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// An ext2 file system of 4 MiB with 64 inodes, made in a file of the test's
// own and mounted through a loop device on a fresh folder (0755): ext2
// gives a new file the lowest inode number that is free, so that a number
// freed comes round to the next file made.
class LoopDisk {
 public:
  LoopDisk() {
    if (::geteuid() != 0) {
      skip_reason_ = "only root mounts a file system";
      return;
    }
    const std::filesystem::path image = folder_.path() / "image";
    std::filesystem::create_directories(mount_);
    ::chmod(folder_.path().c_str(), 0755);
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, 4 << 20) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) {
      skip_reason_ = "no file for the image (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    ProcessResult made = run_process("/usr/sbin/mkfs.ext2", {"-q", "-F", "-N", "64", "-m", "0", image.string()});
    if (made.exit_code != 0) {
      skip_reason_ = "mkfs.ext2 cannot make one here: " + made.err;
      return;
    }
    ProcessResult mounted = run_process("/usr/bin/mount", {"-o", "loop", image.string(), mount_.string()});
    if (mounted.exit_code != 0) {
      skip_reason_ = "cannot mount one through a loop device here: " + mounted.err;
      return;
    }
    mounted_ = true;
    ::chmod(mount_.c_str(), 0755);
  }
  ~LoopDisk() {
    // The loop device goes with the last use of the file system.
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  const std::filesystem::path& path() const { return mount_; }

 private:
  TempFolder folder_;
  std::filesystem::path mount_ = folder_.path() / "disk";
  bool mounted_ = false;
  std::string skip_reason_;
};

}  // namespace vq::testing
