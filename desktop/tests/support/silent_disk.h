#pragma once
// Test support: a file system of the test's own that it can make stop
// answering, as a network file system does whose server has gone: a FUSE
// file system served by a thread of the test, mounted on a folder the test
// names (which must be empty), holding one empty file, "file". While it is
// silent, whatever looks at it waits (a look at a file's status, a folder
// opened); once the object goes, the file system is cut off (every wait
// ends in an error) and unmounted. Mounting needs root, and the system's
// FUSE; where the test may not mount, `skip_reason` says why.
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vq::testing {

class SilentDisk {
 public:
  // Mounts it on the folder, answering (or, `answering` false, silent from
  // the first request on: nothing that looks at it is ever answered).
  SilentDisk(const std::filesystem::path& folder, bool answering) : folder_(folder), answering_(answering) {
    if (::geteuid() != 0) {
      skip_reason_ = "only root mounts a FUSE file system";
      return;
    }
    fuse_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
      skip_reason_ = "no FUSE here (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    const std::string options =
        "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("velqor-test", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      skip_reason_ = "cannot mount a FUSE file system here (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    mounted_ = true;
    server_ = std::thread([this] { serve(); });
  }
  ~SilentDisk() {
    if (server_.joinable()) {
      stopping_ = true;
      (void)!::write(wake_[1], "", 1);
      server_.join();
    }
    // Closing the device cuts the file system off: every request waiting
    // for an answer ends in an error.
    if (fuse_ >= 0) ::close(fuse_);
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
  }
  SilentDisk(const SilentDisk&) = delete;
  SilentDisk& operator=(const SilentDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  std::filesystem::path file() const { return folder_ / "file"; }

  // From now on, nothing is answered.
  void fall_silent() { answering_ = false; }
  // From now on, everything is answered again (what waits, and what ends:
  // a process that held a file there waits for it as it ends).
  void answer_again() { answering_ = true; }

 private:
  static constexpr uint64_t kRoot = FUSE_ROOT_ID, kFile = 2;

  void serve() {
    std::vector<char> request(1 << 20);
    while (!stopping_) {
      pollfd polled[2] = {{fuse_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Silent, it takes no request: each waits in the kernel.
      const int ready = ::poll(answering_ ? polled : polled + 1, answering_ ? 2 : 1, 100);
      if (ready <= 0 || !answering_ || polled[0].revents == 0) continue;
      const ssize_t got = ::read(fuse_, request.data(), request.size());
      if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) {
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != ENOENT) return;
        continue;
      }
      answer(request.data());
    }
  }

  void reply(const fuse_in_header& in, int error, const void* body = nullptr, size_t size = 0) {
    fuse_out_header out{};
    out.len = static_cast<uint32_t>(sizeof out + size);
    out.error = -error;
    out.unique = in.unique;
    std::vector<char> bytes(sizeof out + size);
    std::memcpy(bytes.data(), &out, sizeof out);
    if (size > 0) std::memcpy(bytes.data() + sizeof out, body, size);
    (void)!::write(fuse_, bytes.data(), bytes.size());
  }

  // Its two entries' status, never kept by the kernel (every look asks).
  static fuse_attr attributes(uint64_t node) {
    fuse_attr attr{};
    attr.ino = node;
    attr.mode = node == kRoot ? (S_IFDIR | 0755) : (S_IFREG | 0666);
    attr.nlink = node == kRoot ? 2 : 1;
    attr.blksize = 4096;
    return attr;
  }

  void answer(const char* bytes) {
    fuse_in_header in;
    std::memcpy(&in, bytes, sizeof in);
    const char* arg = bytes + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_write = 4096;
        out.max_readahead = 4096;
        reply(in, 0, &out, sizeof out);
        return;
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != kRoot || std::strcmp(arg, "file") != 0) return reply(in, ENOENT);
        fuse_entry_out out{};
        out.nodeid = kFile;
        out.attr = attributes(kFile);
        return reply(in, 0, &out, sizeof out);
      }
      case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attributes(in.nodeid);
        return reply(in, 0, &out, sizeof out);
      }
      case FUSE_OPEN:
      case FUSE_OPENDIR: {
        fuse_open_out out{};
        return reply(in, 0, &out, sizeof out);
      }
      case FUSE_READ:
      case FUSE_READDIR:
        return reply(in, 0);
      case FUSE_RELEASE:
      case FUSE_RELEASEDIR:
      case FUSE_FLUSH:
      case FUSE_ACCESS:
      case FUSE_DESTROY:
        return reply(in, 0);
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        return;
      default:
        return reply(in, ENOSYS);
    }
  }

  std::filesystem::path folder_;
  std::atomic<bool> answering_;
  std::atomic<bool> stopping_{false};
  int fuse_ = -1;
  int wake_[2] = {-1, -1};
  bool mounted_ = false;
  std::string skip_reason_;
  std::thread server_;
};

}  // namespace vq::testing
