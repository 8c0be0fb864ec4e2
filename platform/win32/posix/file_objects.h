#pragma once
// The file handles of the POSIX layer: each names one descriptor; a device that is a terminal also
// carries the communications state that termios cannot hold, shared by the handle's duplicates
// as a Windows port shares it.

#include <memory>
#include <mutex>
#include <optional>

#include <win32/win32.h>

namespace win32::posix {

class CommDevice {
 public:
  explicit CommDevice(bool exclusive = false);
  bool exclusive() const { return exclusive_; }
  DCB settings() const;
  void store_settings(const DCB& dcb);
  COMMTIMEOUTS timeouts() const;
  void store_timeouts(const COMMTIMEOUTS& timeouts);

 private:
  const bool exclusive_;  // opened with share mode 0
  mutable std::mutex mutex_;
  DCB settings_;
  COMMTIMEOUTS timeouts_{};
};

struct FileObject {
  int fd = -1;
  std::shared_ptr<CommDevice> device;  // null for a descriptor that is no terminal
};

HANDLE register_file(FileObject file);
// The file that `handle` names, or nullopt with the last error set to ERROR_INVALID_HANDLE.
std::optional<FileObject> find_file(HANDLE handle);
struct TakenFile {
  FileObject file;
  bool last_of_device = false;  // no other handle names its device
};

// Removes the handle; the caller closes the descriptor.
std::optional<TakenFile> take_file(HANDLE handle);

}  // namespace win32::posix
