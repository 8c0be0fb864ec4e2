/*
 * Provides two error categories for std::error_code: raw OS codes with the system's messages, and
 * the stream's own StreamError values. Each maps some of its codes to std::errc, so a code may be
 * compared with a generic condition whatever its category.
 */
#include "serial/serial_io_error.h"

#include <string>
#include <utility>

#include "serial/serial_error.h"

namespace boru {
namespace {

// E.g. an os code of 5 compares equal to std::errc::permission_denied; an unlisted code stays
// equivalent only to itself in this category.
constexpr std::pair<DWORD, std::errc> generic_conditions[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_INVALID_HANDLE, std::errc::bad_file_descriptor},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe},
    {ERROR_OPERATION_ABORTED, std::errc::operation_canceled},
    {ERROR_IO_DEVICE, std::errc::io_error},
    {ERROR_TIMEOUT, std::errc::timed_out},
};

class OsIoCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "os"; }
  std::string message(int code) const override { return os_error_text(static_cast<std::uint32_t>(code)); }
  std::error_condition default_error_condition(int code) const noexcept override {
    for (const auto& [os_code, condition] : generic_conditions) {
      if (static_cast<int>(os_code) == code) return std::make_error_condition(condition);
    }
    return {code, *this};
  }
};

class StreamCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "serial stream"; }
  std::string message(int code) const override {
    switch (static_cast<StreamError>(code)) {
      case StreamError::TimedOut: return "Operation timed out";
      case StreamError::WriteZero: return "failed to write whole buffer";
      case StreamError::InvalidUtf8: return "stream did not contain valid UTF-8";
    }
    // A value outside the enum still gets a text.
    return "unknown stream error";
  }
  std::error_condition default_error_condition(int code) const noexcept override {
    // TimedOut compares equal to std::errc::timed_out; WriteZero has no generic condition.
    switch (static_cast<StreamError>(code)) {
      case StreamError::TimedOut: return std::errc::timed_out;
      case StreamError::InvalidUtf8: return std::errc::illegal_byte_sequence;
      case StreamError::WriteZero: break;
    }
    return {code, *this};
  }
};

}  // namespace

const std::error_category& os_io_category() {
  // One static instance per category, as categories compare by address.
  static const OsIoCategory category;
  return category;
}

std::error_code last_os_io_error() { return {static_cast<int>(GetLastError()), os_io_category()}; }

std::error_code make_error_code(StreamError error) {
  static const StreamCategory category;
  return {static_cast<int>(error), category};
}

}  // namespace boru
