/*
 * Tests read_print_raw_args and read_scale_args, which turn a command body into typed arguments or
 * into one error string. Keys are read in a fixed order (kind, address, data for print_raw; port,
 * baud for read_scale), and the first failure is the only one reported. A body missing several
 * keys therefore names just the first of them. Integers are judged by how the JSON reader stored
 * them, so fractions, exponent forms, strings of digits and out-of-range values are refused. The
 * error texts are built here by missing, mismatch, not_a_byte and not_a_baud.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <webshell/json_text.h>

namespace boru {
namespace {

using webshell::CommandBody;
using webshell::Json;

// Bodies are written as the page's JSON text and read by the bridge's JSON reader.
CommandBody json_body(const char* text) { return *webshell::parse_json(text); }
// A byte payload instead of JSON, which both readers must refuse at their first key.
CommandBody bytes_body() { return std::vector<std::uint8_t>{1, 2, 3}; }

// Text for an absent key: the command is named twice and the key once in backquotes and once bare.
std::string missing(const char* key, const char* command) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
      " missing required key " + key;
}

// Text for a key that is present but holds the wrong type or value, followed by the reader's
// reason.
std::string mismatch(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

// An element of `data` that is not a byte, and a `baud` that is not a 32-bit unsigned integer.
std::string not_a_byte(const std::string& found) {
  // found is the reader's description of the bad element, for example "invalid value: integer
  // 256", and the allowed range is appended to it.
  return mismatch("data", "print_raw", found + ", expected a byte from 0 to 255");
}
std::string not_a_baud(const std::string& found) {
  // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value.
  return mismatch("baud", "read_scale", found + ", expected an integer from 0 to 4294967295");
}

// error holds the exact expected text.
struct Case {
  const char* what;
  const char* command;
  CommandBody body;
  std::optional<std::string> error;  // none: the arguments are read
};

// Picks the reader by command name and passes the name through, since it appears in every error
// text. A successful read maps to nullopt so it compares equal to a case with no error.
std::optional<std::string> read_error(const Case& c) {
  if (std::string_view(c.command) == "print_raw") {
    const auto args = read_print_raw_args(c.command, c.body);
    return args ? std::nullopt : std::optional(args.error());
  }
  const auto args = read_scale_args(c.command, c.body);
  return args ? std::nullopt : std::optional(args.error());
}

TEST(CommandArgs, ReadsInRecordOrderAndNamesTheFirstFailure) {
  // An array or null body is read as having no keys, so it fails at kind. A kind present as null
  // counts as present and fails on its type. A kind other than usb or network still reads here;
  // refusing it happens in the handler.
  const std::vector<Case> cases = {
      {"kind and data missing", "print_raw", json_body(R"({"address":"p"})"), missing("kind", "print_raw")},
      {"nothing given", "print_raw", json_body("{}"), missing("kind", "print_raw")},
      {"an array instead of an object", "print_raw", json_body(R"(["usb","p",[1]])"), missing("kind", "print_raw")},
      {"null instead of an object", "print_raw", json_body("null"), missing("kind", "print_raw")},
      {"bytes payload", "print_raw", bytes_body(),
       "invalid args `kind` for command `print_raw`: command print_raw expected a value for key "
       "kind but the IPC call used a bytes payload"},
      {"kind null is present, not missing", "print_raw", json_body(R"({"kind":null,"address":"p","data":[]})"),
       mismatch("kind", "print_raw", "invalid type: null, expected a string")},
      {"kind a number", "print_raw", json_body(R"({"kind":1,"address":"p","data":[]})"),
       mismatch("kind", "print_raw", "invalid type: integer 1, expected a string")},
      {"other kind, address missing", "print_raw", json_body(R"({"kind":"laser","data":[1]})"),
       missing("address", "print_raw")},
      {"other kind, all given", "print_raw", json_body(R"({"kind":"laser","address":"p","data":[1]})"), std::nullopt},
      {"data missing", "print_raw", json_body(R"({"kind":"usb","address":"p"})"), missing("data", "print_raw")},
      {"data 256", "print_raw", json_body(R"({"kind":"usb","address":"p","data":[0,256]})"),
       not_a_byte("invalid value: integer 256")},
      {"data -1", "print_raw", json_body(R"({"kind":"usb","address":"p","data":[-1]})"),
       not_a_byte("invalid value: integer -1")},
      {"data 1.5", "print_raw", json_body(R"({"kind":"usb","address":"p","data":[1.5]})"),
       not_a_byte("invalid type: number 1.5")},
      {"data element a string", "print_raw", json_body(R"({"kind":"usb","address":"p","data":["1"]})"),
       not_a_byte("invalid type: string \"1\"")},
      {"data a string", "print_raw", json_body(R"({"kind":"usb","address":"p","data":"abc"})"),
       mismatch("data", "print_raw", "invalid type: string \"abc\", expected an array of bytes")},
      {"data an object", "print_raw", json_body(R"({"kind":"usb","address":"p","data":{}})"),
       mismatch("data", "print_raw", "invalid type: object, expected an array of bytes")},
      {"data empty", "print_raw", json_body(R"({"kind":"usb","address":"p","data":[]})"), std::nullopt},
      {"unknown keys ignored", "print_raw",
       json_body(R"({"copies":2,"kind":"usb","address":"p","data":[0,255],"extra":null})"), std::nullopt},
      {"keys match exactly", "print_raw", json_body(R"({"Kind":"usb","address":"p","data":[]})"),
       missing("kind", "print_raw")},

      {"port only", "read_scale", json_body(R"({"port":"COM3"})"), missing("baud", "read_scale")},
      {"baud only", "read_scale", json_body(R"({"baud":9600})"), missing("port", "read_scale")},
      {"an array instead of an object", "read_scale", json_body(R"(["COM3",9600])"), missing("port", "read_scale")},
      {"bytes payload", "read_scale", bytes_body(),
       "invalid args `port` for command `read_scale`: command read_scale expected a value for key "
       "port but the IPC call used a bytes payload"},
      {"baud as digits in a string", "read_scale", json_body(R"({"port":"COM3","baud":"9600"})"),
       not_a_baud("invalid type: string \"9600\"")},
      {"baud 9600.5", "read_scale", json_body(R"({"port":"COM3","baud":9600.5})"),
       not_a_baud("invalid type: number 9600.5")},
      {"baud 9600.0 is written as a fraction", "read_scale", json_body(R"({"port":"COM3","baud":9600.0})"),
       not_a_baud("invalid type: number 9600.0")},
      {"baud null", "read_scale", json_body(R"({"port":"COM3","baud":null})"), not_a_baud("invalid type: null")},
      {"baud true", "read_scale", json_body(R"({"port":"COM3","baud":true})"),
       not_a_baud("invalid type: boolean true")},
      {"baud 4294967296", "read_scale", json_body(R"({"port":"COM3","baud":4294967296})"),
       not_a_baud("invalid value: integer 4294967296")},
      {"baud -1", "read_scale", json_body(R"({"port":"COM3","baud":-1})"), not_a_baud("invalid value: integer -1")},
      {"baud beyond 64 bits", "read_scale", json_body(R"({"port":"COM3","baud":18446744073709551616})"),
       not_a_baud("invalid value: integer 18446744073709551616")},
      {"baud beyond 64 bits below zero", "read_scale", json_body(R"({"port":"COM3","baud":-9223372036854775809})"),
       not_a_baud("invalid value: integer -9223372036854775809")},
      {"baud 1e19 is written with an exponent", "read_scale", json_body(R"({"port":"COM3","baud":1e19})"),
       not_a_baud("invalid type: number 1e+19")},
      {"data beyond 64 bits", "print_raw", json_body(R"({"kind":"usb","address":"p","data":[1,99999999999999999999]})"),
       not_a_byte("invalid value: integer 99999999999999999999")},
      {"baud 4294967295", "read_scale", json_body(R"({"port":"COM3","baud":4294967295})"), std::nullopt},
      {"port an array", "read_scale", json_body(R"({"port":["COM3"],"baud":9600})"),
       mismatch("port", "read_scale", "invalid type: array, expected a string")},
  };
  // In the baud cases, 9600.0 is refused because the reader keeps it as a fraction, and 1e19 is
  // described as 1e+19. Integers beyond 64 bits keep all their digits in the message.
  for (const Case& c : cases) {
    EXPECT_EQ(read_error(c), c.error) << c.command << ": " << c.what;
  }
}

// Strings are kept byte for byte, including the spaces around the address. An empty port and a
// zero baud are both accepted.
TEST(CommandArgs, KeepsValuesUnchanged) {
  const auto print =
      read_print_raw_args("print_raw", json_body(R"({"kind":"network","address":" 10.0.0.5 ","data":[27,64,0,255]})"));
  ASSERT_TRUE(print.has_value()) << print.error();
  EXPECT_EQ(print->kind, "network");
  EXPECT_EQ(print->address, " 10.0.0.5 ");
  EXPECT_EQ(print->data, (std::vector<std::uint8_t>{27, 64, 0, 255}));

  const auto scale = read_scale_args("read_scale", json_body(R"({"port":"","baud":0})"));
  ASSERT_TRUE(scale.has_value()) << scale.error();
  EXPECT_EQ(scale->port, "");
  EXPECT_EQ(scale->baud, 0u);
}

// Values built in code rather than parsed hold small integers as signed numbers.
TEST(CommandArgs, AcceptsSignedIntegersInRange) {
  Json body = {{"kind", "usb"}, {"address", "p"}, {"data", Json::array({0, 7, 255})}};
  // Checks the premise that the built value 7 is a signed integer; otherwise this would only
  // repeat the parsed cases.
  ASSERT_TRUE(body["data"][1].is_number_integer() && !body["data"][1].is_number_unsigned());
  const auto print = read_print_raw_args("print_raw", CommandBody(body));
  ASSERT_TRUE(print.has_value()) << print.error();
  EXPECT_EQ(print->data, (std::vector<std::uint8_t>{0, 7, 255}));
}

}  // namespace
}  // namespace boru
