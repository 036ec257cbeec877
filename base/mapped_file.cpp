// Read-only mappings and the SIGBUS guard over them.
//
// The guard keeps the live mappings in a fixed table that the signal
// handler reads without a lock (atomic bounds; a slot is filled before its
// mapping is handed out and emptied before it is unmapped, when nobody
// reads it any more). Putting a page of zeros in with mmap from a signal
// handler is what the systemd journal does for the files it maps: the
// call is a plain system call, and the read that faulted is simply
// restarted on the new page.
#include "base/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

#include "base/errno_text.h"
#include "base/limits.h"
#include "base/read_file.h"

namespace ofd::base {
namespace {

struct GuardedRegion {
  std::atomic<std::uintptr_t> begin{0};  // 0: the slot is free
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

std::array<GuardedRegion, kMaxGuardedMappings> g_regions;
std::mutex g_slots_mutex;  // taking and giving back slots; the handler takes no lock
struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedRegion& region : g_regions) {
    const std::uintptr_t begin = region.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= region.end.load(std::memory_order_acquire))
      continue;
    void* page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
    if (::mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      break;
    region.cut.store(true, std::memory_order_release);
    return;
  }
  // Not a mapping of ours: what would have happened without us.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(sig);
    return;
  }
  // The default action: the faulting read runs again on return and ends
  // the process (a fault cannot be ignored).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void install_guard() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page_size = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
  });
}

// One live mapping: unmapped, and its slot given back, with its last user.
struct Mapping {
  void* base = nullptr;
  std::size_t length = 0;
  GuardedRegion* region = nullptr;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  Mapping(void* b, std::size_t n, GuardedRegion* r) : base(b), length(n), region(r) {}
  ~Mapping() {
    {
      std::lock_guard lock(g_slots_mutex);
      region->begin.store(0, std::memory_order_release);
      region->end.store(0, std::memory_order_release);
      region->cut.store(false, std::memory_order_release);
    }
    ::munmap(base, length);
  }
};

GuardedRegion* take_region(std::uintptr_t begin, std::uintptr_t end) {
  std::lock_guard lock(g_slots_mutex);
  for (GuardedRegion& region : g_regions) {
    if (region.begin.load(std::memory_order_relaxed) != 0) continue;
    region.cut.store(false, std::memory_order_relaxed);
    region.end.store(end, std::memory_order_relaxed);
    region.begin.store(begin, std::memory_order_release);
    return &region;
  }
  return nullptr;
}

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

}  // namespace

std::expected<FileIdentity, std::string> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  return identity_of(st);
}

std::expected<MappedFile, std::string> map_file(const std::filesystem::path& path,
                                                std::uint64_t max_bytes) {
  // Non-blocking, so that a pipe without a writer cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegularFile));
  MappedFile out;
  out.identity = identity_of(st);
  if (out.identity.size > max_bytes)
    return std::unexpected(file_too_large(out.identity.size, max_bytes));
  if (out.identity.size == 0) {
    out.bytes = share_bytes(std::vector<std::uint8_t>{});
    return out;
  }
  const auto length = static_cast<std::size_t>(out.identity.size);
  install_guard();
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) return std::unexpected(errno_text(errno));
  const auto begin = reinterpret_cast<std::uintptr_t>(base);
  GuardedRegion* region = take_region(begin, begin + length);
  if (region == nullptr) {
    ::munmap(base, length);
    return std::unexpected("映射的文件过多（上限 " + std::to_string(kMaxGuardedMappings) + " 个）");
  }
  auto mapping = std::make_shared<const Mapping>(base, length, region);
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(base), length);
  out.bytes = std::make_shared<const ByteBuffer>(bytes, std::move(mapping));
  return out;
}

bool mapping_cut(const ByteBuffer& bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (begin == 0) return false;
  for (const GuardedRegion& region : g_regions) {
    if (region.begin.load(std::memory_order_acquire) == begin)
      return region.cut.load(std::memory_order_acquire);
  }
  return false;
}

}  // namespace ofd::base
