/*
 * Keeps the process-wide table that maps handle values to descriptors, with each terminal's port
 * state behind a lock of its own. CreateFileW and DuplicateHandle register a FileObject and get a
 * fresh key as the handle. ReadFile and the other calls look the key up and get a copy whose
 * device pointer still shares the one CommDevice. CloseHandle takes the entry out and learns
 * whether any other handle still names the same device, so the terminal's exclusive mode is
 * dropped only with the last one.
 */
#include "posix/file_objects.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "posix/last_error.h"
#include "posix/port_defaults.h"

namespace win32::posix {
namespace {

// Handles are table keys, not pointers, so a stale or made-up handle is refused, never followed.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, FileObject> files;
  // Keys only count up from here, so a closed handle's value is not handed out again and stays
  // refused.
  std::uintptr_t next = 0x10000;
};

// A function-local static, so the table is built on first use whatever the order of static
// initialisation.
HandleTable& table() {
  static HandleTable instance;
  return instance;
}

}  // namespace

CommDevice::CommDevice(bool exclusive) : exclusive_(exclusive), settings_(default_port_settings()) {}

DCB CommDevice::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void CommDevice::store_settings(const DCB& dcb) {
  std::lock_guard lock(mutex_);
  settings_ = dcb;
}

COMMTIMEOUTS CommDevice::timeouts() const {
  std::lock_guard lock(mutex_);
  return timeouts_;
}

void CommDevice::store_timeouts(const COMMTIMEOUTS& timeouts) {
  std::lock_guard lock(mutex_);
  timeouts_ = timeouts;
}

HANDLE register_file(FileObject file) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t key = t.next++;
  t.files.emplace(key, std::move(file));
  return reinterpret_cast<HANDLE>(key);
}

std::optional<FileObject> find_file(HANDLE handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.files.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.files.end()) return fail_with<std::optional<FileObject>>(ERROR_INVALID_HANDLE, {});
  return it->second;
}

std::optional<TakenFile> take_file(HANDLE handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.files.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.files.end()) return fail_with<std::optional<TakenFile>>(ERROR_INVALID_HANDLE, {});
  TakenFile taken{std::move(it->second)};
  t.files.erase(it);
  // This check runs after the erase and compares shared pointers, so it is false while a duplicate
  // still in the table shares this device.
  taken.last_of_device = std::none_of(t.files.begin(), t.files.end(),
                                      [&](const auto& entry) { return entry.second.device == taken.file.device; });
  return taken;
}

}  // namespace win32::posix
