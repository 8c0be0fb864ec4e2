/*
 * Reads native-command arguments out of a call's JSON body. ArgReader finds each key in an object
 * body and hands its value to a converter. The read_* converters check type and range and report a
 * mismatch as "invalid type" or "invalid value", naming what was found and what was expected.
 * ArgReader then prefixes the key and the command. Each record is filled key by key, and the first
 * failure is returned while later keys go unchecked.
 */
#include "commands/command_args.h"

#include <limits>
#include <utility>

#include <webshell/json_text.h>

namespace boru {
namespace {

using webshell::Json;
template <class T>
using Read = std::expected<T, std::string>;

// Compact output (indent -1) without ASCII escaping.
std::string dump(const Json& value) {
  // Replace rather than throw on a string that is not UTF-8: a description never fails.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// What a JSON value is, as the mismatch descriptions name it.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean " + dump(value);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer " + dump(value);
    case Json::value_t::number_float: return "number " + dump(value);
    case Json::value_t::string: return "string " + dump(value);
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::binary:
      // A binary value for which webshell::wide_integer_text yields text is described as an
      // integer with that text.
      if (const auto wide = webshell::wide_integer_text(value)) return "integer " + std::string(*wide);
      return "binary data";
    case Json::value_t::discarded: break;
  }
  return "nothing";
}

std::unexpected<std::string> invalid_type(const Json& found, std::string_view expected) {
  return std::unexpected("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

std::unexpected<std::string> invalid_value(const Json& found, std::string_view expected) {
  return std::unexpected("invalid value: " + describe(found) + ", expected " + std::string(expected));
}

// An integer from 0 to `max`. Fractions and exponents are not integers, whatever their value.
// An integer too wide for 64 bits is out of every range.
Read<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max, std::string_view expected) {
  // Checked before the type test, so an integer too wide for 64 bits is an invalid value rather
  // than an invalid type.
  if (webshell::wide_integer_text(value)) return invalid_value(value, expected);
  // A float such as 3.0 fails here as "invalid type: number 3.0", even though its value is whole.
  if (!value.is_number_integer()) return invalid_type(value, expected);
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (const auto n = value.get<std::int64_t>(); n >= 0 && static_cast<std::uint64_t>(n) <= max) {
    return static_cast<std::uint64_t>(n);
  }
  return invalid_value(value, expected);
}

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get_ref<const std::string&>();
}

// max is 4294967295, so 4294967296 fails as "invalid value".
Read<std::uint32_t> read_u32(const Json& value) {
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  const auto n = read_unsigned(value, max, "an integer from 0 to 4294967295");
  if (!n) return std::unexpected(n.error());
  return static_cast<std::uint32_t>(*n);
}

Read<std::vector<std::uint8_t>> read_bytes(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "an array of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& element : value) {
    // One bad element fails the whole array without naming its index. [1, 300] gives "invalid
    // value: integer 300, expected a byte from 0 to 255".
    const auto n = read_unsigned(element, 255, "a byte from 0 to 255");
    if (!n) return std::unexpected(n.error());
    bytes.push_back(static_cast<std::uint8_t>(*n));
  }
  return bytes;
}

// Looks keys up in one call's body; every failure names the key and the command.
class ArgReader {
 public:
  ArgReader(std::string_view command, const webshell::CommandBody& body) : command_(command), body_(body) {}

  template <class T>
  std::expected<void, std::string> read(std::string_view key, Read<T> (*convert)(const Json&), T& out) const {
    const auto found = lookup(key);
    if (!found) return std::unexpected(failure(key, found.error()));
    auto value = convert(**found);
    if (!value) return std::unexpected(failure(key, value.error()));
    out = std::move(*value);
    return {};
  }

 private:
  Read<const Json*> lookup(std::string_view key) const {
    const auto* json = std::get_if<Json>(&body_);
    // A bytes body has no keys, so every key read fails with this text.
    if (json == nullptr) {
      return std::unexpected("command " + std::string(command_) + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
    }
    // A JSON body that is not an object is reported as missing the key.
    if (json->is_object()) {
      if (const auto it = json->find(key); it != json->end()) return &*it;
    }
    return std::unexpected("command " + std::string(command_) + " missing required key " + std::string(key));
  }

  std::string failure(std::string_view key, const std::string& reason) const {
    // For example: "invalid args `baud` for command `read_scale`: invalid type: string \"9600\",
    // expected an integer from 0 to 4294967295".
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason;
  }

  // Only a view and a reference are held, so the reader must not outlive the command name or the
  // body; the read functions keep it local.
  std::string_view command_;
  const webshell::CommandBody& body_;
};

}  // namespace

std::expected<PrintRawArgs, std::string> read_print_raw_args(std::string_view command,
                                                             const webshell::CommandBody& body) {
  const ArgReader args(command, body);
  PrintRawArgs out;
  // Keys are read in record order, and the first failure returns at once.
  if (auto r = args.read("kind", read_text, out.kind); !r) return std::unexpected(r.error());
  if (auto r = args.read("address", read_text, out.address); !r) return std::unexpected(r.error());
  if (auto r = args.read("data", read_bytes, out.data); !r) return std::unexpected(r.error());
  return out;
}

std::expected<ReadScaleArgs, std::string> read_scale_args(std::string_view command, const webshell::CommandBody& body) {
  const ArgReader args(command, body);
  ReadScaleArgs out;
  if (auto r = args.read("port", read_text, out.port); !r) return std::unexpected(r.error());
  if (auto r = args.read("baud", read_u32, out.baud); !r) return std::unexpected(r.error());
  return out;
}

}  // namespace boru
