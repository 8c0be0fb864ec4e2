// The serial layer's calls, arguments and failure paths, against the scriptable double.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <win32/fake.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "serial/serial_stream.h"

namespace {

namespace fake = win32::fake;
using boru::SerialDuration;
using boru::SerialErrorKind;
using boru::SerialStream;
using ::testing::ElementsAre;

// The DCB flags are bit-fields, so these helpers read and write them together as one 32-bit word.
DWORD flags_of(const DCB& dcb) { return boru::flag_word(dcb); }

DCB with_flags(DCB dcb, DWORD flags) {
  boru::set_flag_word(dcb, flags);
  return dcb;
}

// A driver's block with every field that the opening keeps set to something recognisable.
DCB distinctive_driver_dcb() {
  // Starting from the fake's current block keeps any field not overwritten below, such as
  // DCBlength.
  DCB dcb = fake::comm().dcb;
  dcb.BaudRate = 1200;
  boru::set_flag_word(dcb, 0xFFFFFFFFu);  // every flag and reserved bit set
  dcb.wReserved = 0x1111;
  dcb.XonLim = 0x2222;
  dcb.XoffLim = 0x3333;
  dcb.ByteSize = 7;
  dcb.Parity = MARKPARITY;
  dcb.StopBits = ONE5STOPBITS;
  dcb.XonChar = 'a';
  dcb.XoffChar = 'b';
  dcb.ErrorChar = 'c';
  dcb.EofChar = 'd';
  dcb.EvtChar = 'e';
  dcb.wReserved1 = 0x4444;
  return dcb;
}

boru::SerialSettings scale_settings(std::string name = "COM3") {
  auto settings = boru::new_serial_settings(name, 9600);
  // 1 s plus 500,000,000 ns is 1.5 s, which the opening turns into the 1500 ms seen in the
  // time-outs.
  settings.timeout = SerialDuration{1, 500'000'000};
  return settings;
}

SerialStream open_stream(boru::SerialSettings settings = scale_settings()) {
  auto stream = boru::open_serial_stream(std::move(settings));
  EXPECT_TRUE(stream.has_value());
  // Dereferences the result even after a failed EXPECT, so callers use it only where opening is
  // meant to succeed.
  return std::move(*stream);
}

// Searches from the newest call backwards, so the most recent call of `function` is returned. When
// there is none, it records a non-fatal failure and returns the first call so the test can go on.
const fake::Call& last_call(const std::string& function) {
  const auto& calls = fake::calls();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->function == function) return *it;
  }
  ADD_FAILURE() << "no call of " << function;
  return calls.front();
}

// ---- settings and opening ----

TEST(NewSerialSettings, HasTheDefaults) {
  const auto s = boru::new_serial_settings("COM7", 19200);
  EXPECT_EQ(s.port_name, "COM7");
  EXPECT_EQ(s.baud, 19200u);
  EXPECT_EQ(s.timeout, (SerialDuration{0, 0}));
  EXPECT_EQ(s.char_size, boru::CharSize::Eight);
  EXPECT_EQ(s.parity, boru::ParityMode::None);
  EXPECT_EQ(s.stop_bits, boru::StopBitCount::One);
  EXPECT_EQ(s.flow, boru::FlowMode::None);
  EXPECT_FALSE(s.dtr_on_open.has_value());
}

// A name that does not start with a backslash gets the "\\.\" prefix. "\COM3" is passed through as
// is. An empty name gives the bare prefix, and a non-ASCII UTF-8 name arrives as the same
// characters in UTF-16.
TEST(OpenSerialConnection, DevicePathOfTheName) {
  const struct {
    const char* name;
    const char16_t* path;
  } cases[] = {
      {"COM3", u"\\\\.\\COM3"}, {"\\\\.\\COM12", u"\\\\.\\COM12"}, {"\\COM3", u"\\COM3"},
      {"", u"\\\\.\\"},         {"پورت", u"\\\\.\\پورت"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    auto stream = boru::open_serial_stream(scale_settings(c.name));
    ASSERT_TRUE(stream.has_value());
    const auto& create = fake::calls().front();
    EXPECT_EQ(create.function, "CreateFileW");
    EXPECT_EQ(create.path, win32::WString(c.path));
    EXPECT_EQ(create.access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(create.share, 0u);
    EXPECT_EQ(create.disposition, OPEN_EXISTING);
    EXPECT_EQ(create.attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(create.null_pointer);                     // no security attributes, no template
    // port_name reports the name as given, never the device path built from it.
    EXPECT_EQ(stream->port_name(), std::string(c.name));  // never the device path
  }
}

TEST(OpenSerialConnection, CallsInOrderAndTheTimeoutInForce) {
  fake::reset();
  auto stream = open_stream();
  // Opening makes exactly these four calls, in this order, when dtr_on_open is unset.
  EXPECT_THAT(fake::call_names(), ElementsAre("CreateFileW", "GetCommState", "SetCommState", "SetCommTimeouts"));
  const auto& get = fake::calls()[1];
  // 28 is the byte size of a DCB. The block handed to GetCommState carries that length, and every
  // other field is zero.
  EXPECT_EQ(get.dcb.DCBlength, 28u);
  EXPECT_EQ(get.dcb.BaudRate, 0u);  // filled with zeros before the call
  const COMMTIMEOUTS t = last_call("SetCommTimeouts").timeouts;
  // Both read intervals are MAXDWORD and the read constant is nonzero. With these values, ReadFile
  // returns as soon as any byte is there, or when the 1500 ms constant runs out. The write
  // multiplier is 0, so write time-outs are the constant alone.
  EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 1500u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 1500u);
  EXPECT_EQ(stream.get_io_timeout(), (SerialDuration{1, 500'000'000}));
  EXPECT_EQ(stream.port_name(), "COM3");
}

// Opening overwrites only the line settings in the block that GetCommState returned. Reserved
// words, XonLim, XoffLim and EvtChar pass through unchanged.
TEST(OpenSerialConnection, BuildsTheLineSettingsFromTheDriversBlock) {
  fake::reset();
  fake::comm().dcb = distinctive_driver_dcb();
  auto stream = open_stream();
  const DCB set = last_call("SetCommState").dcb;
  EXPECT_EQ(set.DCBlength, 28u);
  EXPECT_EQ(set.BaudRate, 9600u);
  // Bits 7 and 15 to 31 as the driver had them, fBinary set, everything else clear.
  EXPECT_EQ(flags_of(set), 0xFFFF8081u);
  EXPECT_EQ(set.wReserved, 0x1111);
  EXPECT_EQ(set.XonLim, 0x2222);
  EXPECT_EQ(set.XoffLim, 0x3333);
  EXPECT_EQ(set.ByteSize, 8);
  EXPECT_EQ(set.Parity, NOPARITY);
  EXPECT_EQ(set.StopBits, ONESTOPBIT);
  EXPECT_EQ(set.XonChar, 0x11);
  EXPECT_EQ(set.XoffChar, 0x13);
  EXPECT_EQ(set.ErrorChar, 0x00);
  EXPECT_EQ(set.EofChar, 0x1A);
  EXPECT_EQ(set.EvtChar, 'e');
  EXPECT_EQ(set.wReserved1, 0x4444);
}

TEST(OpenSerialConnection, EncodesEachLineSetting) {
  const struct {
    boru::CharSize size;
    boru::ParityMode parity;
    boru::StopBitCount stop;
    boru::FlowMode flow;
    BYTE byte_size, parity_byte, stop_bits;
    DWORD flags;
  } cases[] = {
      {boru::CharSize::Five, boru::ParityMode::Odd, boru::StopBitCount::Two, boru::FlowMode::XonXoff, 5, ODDPARITY,
       TWOSTOPBITS, 0x1 | 0x2 | 0x300},
      {boru::CharSize::Six, boru::ParityMode::Even, boru::StopBitCount::One, boru::FlowMode::Hardware, 6, EVENPARITY,
       ONESTOPBIT, 0x1 | 0x2 | 0x1004},
      {boru::CharSize::Seven, boru::ParityMode::None, boru::StopBitCount::Two, boru::FlowMode::None, 7, NOPARITY,
       TWOSTOPBITS, 0x1},
  };
  for (const auto& c : cases) {
    fake::reset();
    // Clearing the driver's flag word to 0 makes each expected word exactly what the opening sets.
    fake::comm().dcb = with_flags(fake::comm().dcb, 0);
    auto settings = scale_settings();
    settings.char_size = c.size;
    settings.parity = c.parity;
    settings.stop_bits = c.stop;
    settings.flow = c.flow;
    auto stream = open_stream(settings);
    const DCB set = last_call("SetCommState").dcb;
    EXPECT_EQ(set.ByteSize, c.byte_size);
    EXPECT_EQ(set.Parity, c.parity_byte);
    EXPECT_EQ(set.StopBits, c.stop_bits);
    EXPECT_EQ(flags_of(set), c.flags);
  }
}

TEST(OpenSerialConnection, DtrOnOpening) {
  const struct {
    std::optional<bool> dtr;
    std::vector<DWORD> escapes;
  } cases[] = {{std::nullopt, {}}, {true, {SETDTR}}, {false, {CLRDTR}}};
  for (const auto& c : cases) {
    // Each case runs twice, once with EscapeCommFunction failing, to show that the failure does
    // not change the result or the order of calls.
    for (const bool escape_fails : {false, true}) {
      fake::reset();
      if (escape_fails) fake::fail("EscapeCommFunction", ERROR_INVALID_FUNCTION);
      auto settings = scale_settings();
      settings.dtr_on_open = c.dtr;
      auto stream = boru::open_serial_stream(settings);
      EXPECT_TRUE(stream.has_value());  // a DTR failure is dropped
      std::vector<DWORD> escapes;
      for (const auto& call : fake::calls()) {
        if (call.function == "EscapeCommFunction") escapes.push_back(call.code);
      }
      EXPECT_EQ(escapes, c.escapes);
      EXPECT_EQ(fake::call_names().back(), "SetCommTimeouts");  // after SetCommState, before this
    }
  }
}

TEST(OpenSerialConnection, FailureTable) {
  const struct {
    const char* function;
    DWORD error;
    std::vector<std::string> calls;
    SerialErrorKind kind;
    const char* text;
  } cases[] = {
      {"CreateFileW",
       ERROR_FILE_NOT_FOUND,
       {"CreateFileW"},
       boru::DeviceUnavailable{},
       "The system cannot find the file specified."},
      {"CreateFileW", ERROR_ACCESS_DENIED, {"CreateFileW"}, boru::DeviceUnavailable{}, "Access is denied."},
      {"CreateFileW", ERROR_BUSY, {"CreateFileW"}, boru::IoError{}, "The requested resource is in use."},
      {"GetCommState",
       ERROR_INVALID_FUNCTION,
       {"CreateFileW", "GetCommState", "CloseHandle"},
       boru::IoError{},
       "Incorrect function."},
      {"SetCommState",
       ERROR_INVALID_PARAMETER,
       {"CreateFileW", "GetCommState", "SetCommState", "CloseHandle"},
       boru::IoError{},
       "The parameter is incorrect."},
      {"SetCommTimeouts",
       ERROR_GEN_FAILURE,
       {"CreateFileW", "GetCommState", "SetCommState", "SetCommTimeouts", "CloseHandle"},
       boru::IoError{},
       "A device attached to the system is not functioning."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.error));
    fake::reset();
    fake::fail(c.function, c.error);
    fake::fail("CloseHandle", ERROR_INVALID_HANDLE);  // never replaces the error
    const auto stream = boru::open_serial_stream(scale_settings());
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(fake::call_names(), c.calls);
    EXPECT_EQ(stream.error().kind, c.kind);
    EXPECT_EQ(stream.error().description, c.text);
  }
}

// Names are checked before any system call. A name that is not UTF-8, or that holds a NUL
// anywhere, is refused with the same error text and an empty call log.
TEST(OpenSerialConnection, ANameThatIsNotUtf8OrHoldsANulFailsWithoutAnyCall) {
  using namespace std::string_literals;
  // A NUL would end the name for the system, which would then open another port.
  for (const std::string& name : {"COM\xFF"s, "COM3\0junk"s, "\\\\.\\COM3\0"s}) {
    fake::reset();
    const auto stream = boru::open_serial_stream(scale_settings(name));
    ASSERT_FALSE(stream.has_value());
    EXPECT_TRUE(fake::calls().empty());
    EXPECT_EQ(stream.error().description, "The filename, directory name, or volume label syntax is incorrect.");
  }
}

TEST(SetIoTimeout, MillisecondsAndTheStoredDuration) {
  const struct {
    SerialDuration timeout;
    DWORD ms;
  } cases[] = {
      {{1, 500'000'000}, 1500},
      {{0, 900'000}, 0},
      {{0, 999'999'999}, 999},
      {{4'294'967, 294'999'999}, 4'294'967'294u},
      {{4'294'967, 295'000'000}, 4'294'967'294u},
      {{UINT64_MAX, 999'999'999}, 4'294'967'294u},
  };
  fake::reset();
  auto stream = open_stream();
  for (const auto& c : cases) {
    ASSERT_TRUE(stream.set_io_timeout(c.timeout).has_value());
    const COMMTIMEOUTS t = last_call("SetCommTimeouts").timeouts;
    EXPECT_EQ(t.ReadTotalTimeoutConstant, c.ms);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, c.ms);
    // The stream keeps the duration it was given, even where the milliseconds sent to the system
    // were truncated or capped.
    EXPECT_EQ(stream.get_io_timeout(), c.timeout);
  }
}

// The stored time-out is changed only after SetCommTimeouts succeeds, so a failure leaves the
// earlier 1.5 s in place.
TEST(SetIoTimeout, AFailureKeepsTheStoredTimeout) {
  fake::reset();
  auto stream = open_stream();
  fake::fail("SetCommTimeouts", ERROR_INVALID_HANDLE);
  const auto result = stream.set_io_timeout(SerialDuration{5, 0});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().description, "The handle is invalid.");
  EXPECT_EQ(stream.get_io_timeout(), (SerialDuration{1, 500'000'000}));
}

// ---- the stream's line operations ----

TEST(SerialStreamGetters, DecodeTheBlockOrReportUnsupportedSettings) {
  fake::reset();
  auto stream = open_stream();
  DCB& dcb = fake::comm().dcb;
  dcb.BaudRate = 57600;
  dcb.ByteSize = 5;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  EXPECT_EQ(stream.get_baud().value(), 57600u);
  EXPECT_EQ(stream.get_char_size().value(), boru::CharSize::Five);
  EXPECT_EQ(stream.get_parity_mode().value(), boru::ParityMode::Even);
  EXPECT_EQ(stream.get_stop_bit_count().value(), boru::StopBitCount::Two);

  const auto expect_unsupported = [](const auto& result, const char* text) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, SerialErrorKind{boru::UnsupportedSetting{}});
    EXPECT_EQ(result.error().description, text);
  };
  // Byte sizes outside 5 to 8, mark and space parity, and one-and-a-half stop bits have no enum
  // value, so each is reported as UnsupportedSetting with its own text.
  for (const BYTE size : {BYTE{4}, BYTE{9}}) {
    dcb.ByteSize = size;
    expect_unsupported(stream.get_char_size(), "Invalid data bits setting encountered");
  }
  for (const BYTE parity : {MARKPARITY, SPACEPARITY}) {
    dcb.Parity = parity;
    expect_unsupported(stream.get_parity_mode(), "Invalid parity bits setting encountered");
  }
  dcb.StopBits = ONE5STOPBITS;
  expect_unsupported(stream.get_stop_bit_count(), "Invalid stop bits setting encountered");
  EXPECT_EQ(stream.get_baud().value(), 57600u);  // the stream stays usable
}

TEST(SerialStreamGetters, FlowModeFromTheFlags) {
  const struct {
    DWORD flags;
    boru::FlowMode flow;
  } cases[] = {
      {0x0, boru::FlowMode::None},        {0x1, boru::FlowMode::None},        {0x4, boru::FlowMode::Hardware},
      {0x1000, boru::FlowMode::Hardware}, {0x2000, boru::FlowMode::Hardware}, {0x1304, boru::FlowMode::Hardware},
      {0x100, boru::FlowMode::XonXoff},   {0x200, boru::FlowMode::XonXoff},   {0x300, boru::FlowMode::XonXoff},
      {0x8 | 0x30, boru::FlowMode::None},  // DSR, DTR
  };
  fake::reset();
  auto stream = open_stream();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    fake::comm().dcb = with_flags(fake::comm().dcb, c.flags);
    EXPECT_EQ(stream.get_flow_mode().value(), c.flow);
  }
}

TEST(SerialStreamSetters, ChangeOnlyTheirFields) {
  fake::reset();
  auto stream = open_stream();
  const DCB before = distinctive_driver_dcb();
  // Each run resets the fake's block to `before`, calls the setter, and checks that SetCommState
  // was the last call. It then returns the block as the fake now holds it.
  const auto after = [&](auto set) {
    fake::comm().dcb = before;
    EXPECT_TRUE(set().has_value());
    EXPECT_EQ(fake::call_names().back(), "SetCommState");
    return fake::comm().dcb;
  };
  // Restoring the expected fields and comparing all the bytes of the DCB shows that nothing else
  // changed, reserved fields included.
  const auto same_except = [&](DCB changed, auto restore) {
    restore(changed);
    EXPECT_EQ(std::memcmp(&changed, &before, sizeof(DCB)), 0);
  };
  const DCB baud = after([&] { return stream.set_baud(115200); });
  EXPECT_EQ(baud.BaudRate, 115200u);
  same_except(baud, [&](DCB& d) { d.BaudRate = before.BaudRate; });

  const DCB size = after([&] { return stream.set_char_size(boru::CharSize::Six); });
  EXPECT_EQ(size.ByteSize, 6);
  same_except(size, [&](DCB& d) { d.ByteSize = before.ByteSize; });

  const DCB stop = after([&] { return stream.set_stop_bit_count(boru::StopBitCount::Two); });
  EXPECT_EQ(stop.StopBits, TWOSTOPBITS);
  same_except(stop, [&](DCB& d) { d.StopBits = before.StopBits; });

  const struct {
    boru::ParityMode parity;
    BYTE byte;
    DWORD flags;
  } parities[] = {{boru::ParityMode::None, NOPARITY, 0xFFFFFFFDu},
                  {boru::ParityMode::Odd, ODDPARITY, 0xFFFFFFFFu},
                  {boru::ParityMode::Even, EVENPARITY, 0xFFFFFFFFu}};
  for (const auto& p : parities) {
    const DCB parity = after([&] { return stream.set_parity_mode(p.parity); });
    EXPECT_EQ(parity.Parity, p.byte);
    EXPECT_EQ(flags_of(parity), p.flags);
    same_except(parity, [&](DCB& d) {
      d.Parity = before.Parity;
      boru::set_flag_word(d, flags_of(before));
    });
  }

  const struct {
    boru::FlowMode flow;
    DWORD flags;
  } flows[] = {{boru::FlowMode::None, 0xFFFFCCFBu},
               {boru::FlowMode::XonXoff, 0xFFFFCFFBu},
               {boru::FlowMode::Hardware, 0xFFFFDCFFu}};
  for (const auto& f : flows) {
    const DCB flow = after([&] { return stream.set_flow_mode(f.flow); });
    EXPECT_EQ(flags_of(flow), f.flags);
    same_except(flow, [&](DCB& d) { boru::set_flag_word(d, flags_of(before)); });
  }
}

TEST(SerialStreamSetters, AFailedReadOfTheBlockMakesNoSetCommState) {
  fake::reset();
  auto stream = open_stream();
  fake::fail("GetCommState", ERROR_INVALID_HANDLE);
  const auto result = stream.set_baud(4800);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().description, "The handle is invalid.");
  // The setter stops at the failed GetCommState and never writes a block. The failure stays
  // scripted, so the later get_baud fails too.
  EXPECT_EQ(fake::call_names().back(), "GetCommState");
  EXPECT_FALSE(stream.get_baud().has_value());
}

TEST(SerialStreamLines, EscapesModemStatusQueuesPurgeAndBreak) {
  fake::reset();
  auto stream = open_stream();
  // The second recorded call is the opening's GetCommState, so its handle is the stream's own
  // handle.
  const HANDLE handle = fake::calls()[1].handle;
  const auto escape_of = [&](auto result) {
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(last_call("EscapeCommFunction").handle, handle);
    return last_call("EscapeCommFunction").code;
  };
  EXPECT_EQ(escape_of(stream.set_rts_line(true)), SETRTS);
  EXPECT_EQ(escape_of(stream.set_rts_line(false)), CLRRTS);
  EXPECT_EQ(escape_of(stream.set_dtr_line(true)), SETDTR);
  EXPECT_EQ(escape_of(stream.set_dtr_line(false)), CLRDTR);

  fake::comm().modem_status = MS_CTS_ON | MS_RLSD_ON;
  EXPECT_TRUE(stream.cts_is_on().value());
  EXPECT_FALSE(stream.dsr_is_on().value());
  EXPECT_FALSE(stream.ring_is_on().value());
  EXPECT_TRUE(stream.carrier_is_on().value());
  fake::comm().modem_status = MS_DSR_ON | MS_RING_ON;
  EXPECT_TRUE(stream.dsr_is_on().value());
  EXPECT_TRUE(stream.ring_is_on().value());
  // The status word handed to GetCommModemStatus starts at 0 before the call.
  EXPECT_EQ(last_call("GetCommModemStatus").value_in, 0u);

  fake::comm().status.cbInQue = 17;
  fake::comm().status.cbOutQue = 4;
  fake::comm().errors = 0x10;  // a break: cleared, not reported
  // Both queue sizes come from ClearCommError's status. The error bits it also returns are not
  // reported as a failure.
  EXPECT_EQ(stream.queued_input_bytes().value(), 17u);
  EXPECT_EQ(stream.queued_output_bytes().value(), 4u);

  const std::pair<boru::PurgeTarget, DWORD> purges[] = {
      {boru::PurgeTarget::Input, 0x0A}, {boru::PurgeTarget::Output, 0x05}, {boru::PurgeTarget::Both, 0x0F}};
  for (const auto& [target, mask] : purges) {
    ASSERT_TRUE(stream.purge_buffers(target).has_value());
    EXPECT_EQ(last_call("PurgeComm").code, mask);
  }
  ASSERT_TRUE(stream.begin_break().has_value());
  ASSERT_TRUE(stream.end_break().has_value());
  const auto names = fake::call_names();
  EXPECT_THAT(std::vector(names.end() - 2, names.end()), ElementsAre("SetCommBreak", "ClearCommBreak"));
}

TEST(SerialStreamLines, EachFailedCallGivesItsError) {
  const struct {
    const char* function;
    std::function<bool(SerialStream&)> operation;
  } cases[] = {
      {"EscapeCommFunction", [](SerialStream& s) { return s.set_rts_line(true).has_value(); }},
      {"GetCommModemStatus", [](SerialStream& s) { return s.cts_is_on().has_value(); }},
      {"ClearCommError", [](SerialStream& s) { return s.queued_input_bytes().has_value(); }},
      {"PurgeComm", [](SerialStream& s) { return s.purge_buffers(boru::PurgeTarget::Both).has_value(); }},
      {"SetCommBreak", [](SerialStream& s) { return s.begin_break().has_value(); }},
      {"ClearCommBreak", [](SerialStream& s) { return s.end_break().has_value(); }},
      {"SetCommState", [](SerialStream& s) { return s.set_baud(300).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    fake::reset();
    auto stream = open_stream();
    fake::fail(c.function, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(c.operation(stream));
    // The failing call is the last one made, so no operation retries it or calls anything
    // afterwards.
    EXPECT_EQ(fake::call_names().back(), c.function);  // nothing retried or restored
  }
}

TEST(CloneStream, DuplicatesTheHandleAndCopiesNameAndTimeout) {
  fake::reset();
  auto stream = open_stream();
  // The opening's GetCommState was made on the original handle, which DuplicateHandle must receive
  // as its source.
  const HANDLE original = fake::calls()[1].handle;
  auto clone = stream.clone_stream();
  ASSERT_TRUE(clone.has_value());
  const auto& dup = last_call("DuplicateHandle");
  EXPECT_EQ(dup.handle, original);
  EXPECT_EQ(dup.source_process, GetCurrentProcess());
  EXPECT_EQ(dup.target_process, GetCurrentProcess());
  EXPECT_EQ(dup.target_in, INVALID_HANDLE_VALUE);
  EXPECT_EQ(dup.access, 0u);
  EXPECT_EQ(dup.inherit, TRUE);
  EXPECT_EQ(dup.code, DUPLICATE_SAME_ACCESS);
  EXPECT_EQ(clone->port_name(), "COM3");
  EXPECT_EQ(clone->get_io_timeout(), stream.get_io_timeout());

  ASSERT_TRUE(clone->set_io_timeout(SerialDuration{2, 0}).has_value());
  // The clone copies the time-out on creation, but afterwards each stream stores its own value.
  EXPECT_EQ(stream.get_io_timeout(), (SerialDuration{1, 500'000'000}));  // each keeps its own
  ASSERT_TRUE(clone->get_baud().has_value());
  // The clone works through the duplicated handle, not the original.
  EXPECT_NE(last_call("GetCommState").handle, original);
}

TEST(CloneStream, FailsWhenNoHandleCameBack) {
  fake::reset();
  auto stream = open_stream();
  fake::fail("DuplicateHandle", ERROR_NOT_ENOUGH_MEMORY);
  const auto clone = stream.clone_stream();
  ASSERT_FALSE(clone.has_value());
  EXPECT_EQ(clone.error().description, "Not enough memory resources are available to process this command.");
}

// CloseHandle is made to fail throughout. Each stream still closes its own handle exactly once,
// and a failing close does not lead to a second attempt.
TEST(SerialStreamDisposal, ClosesEachHandleOnceWhateverCloseHandleAnswers) {
  fake::reset();
  fake::fail("CloseHandle", ERROR_INVALID_HANDLE);
  std::vector<HANDLE> handles;
  {
    auto stream = open_stream();
    auto clone = stream.clone_stream();
    ASSERT_TRUE(clone.has_value());
    // Moving the clone leaves it with no handle to close, so only `stream` and `moved` close
    // anything.
    const SerialStream moved = std::move(*clone);  // the emptied clone closes nothing
    ASSERT_TRUE(stream.get_baud().has_value());
    handles.push_back(last_call("GetCommState").handle);
    ASSERT_TRUE(moved.get_baud().has_value());
    handles.push_back(last_call("GetCommState").handle);
  }
  std::vector<HANDLE> closed;
  for (const auto& call : fake::calls()) {
    if (call.function == "CloseHandle") closed.push_back(call.handle);
  }
  // Matching regardless of order also checks counts, so a missing or doubled close of either
  // handle fails.
  EXPECT_THAT(closed, ::testing::UnorderedElementsAreArray(handles));
}

// ---- reads and writes ----

TEST(SerialReadWrite, ReadsGiveWhatArrivedAndNothingIsTheTimeOut) {
  fake::reset();
  auto stream = open_stream();
  fake::comm().reads = {"12.5", ""};
  char buffer[8];
  // read returns how many bytes the one ReadFile delivered, which may be fewer than the buffer's
  // 8.
  EXPECT_EQ(stream.read(buffer).value(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "12.5");
  EXPECT_EQ(last_call("ReadFile").size, 8u);
  EXPECT_TRUE(last_call("ReadFile").null_pointer);  // no overlapped structure
  for (auto* target : {buffer, static_cast<char*>(nullptr)}) {
    // A read that delivers zero bytes is reported as timed_out, also when the span is empty and no
    // buffer is there.
    const auto timed_out = stream.read(std::span<char>(target, target ? 8 : 0));
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(timed_out.error(), std::errc::timed_out);
    EXPECT_EQ(timed_out.error().message(), "Operation timed out");
  }
}

TEST(SerialReadWrite, OsFailuresAreStandardErrorsWithTheOsCode) {
  fake::reset();
  auto stream = open_stream();
  fake::fail("ReadFile", ERROR_ACCESS_DENIED);
  fake::fail("WriteFile", ERROR_BROKEN_PIPE);
  fake::fail("FlushFileBuffers", ERROR_INVALID_HANDLE);
  char buffer[4];
  const auto read = stream.read(buffer);
  ASSERT_FALSE(read.has_value());
  // OS failures keep the OS code in the error_code. Code 5 still compares equal to
  // errc::permission_denied, and its message is the system's text.
  EXPECT_EQ(read.error().value(), 5);
  EXPECT_EQ(read.error(), std::errc::permission_denied);
  EXPECT_EQ(read.error().message(), "Access is denied.");
  const auto written = stream.write(std::string_view("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::errc::broken_pipe);
  const auto flushed = stream.flush();
  ASSERT_FALSE(flushed.has_value());
  EXPECT_EQ(flushed.error().value(), 6);
}

TEST(SerialReadWrite, GenericReadsAndWritesRepeatTheOneCall) {
  fake::reset();
  auto stream = open_stream();
  fake::comm().reads = {"ab", "cde", "f"};
  char exact[5];
  // read_exact keeps calling read until the 5 bytes are filled: "ab" and then "cde".
  ASSERT_TRUE(stream.read_exact(exact).has_value());
  EXPECT_EQ(std::string(exact, 5), "abcde");

  std::string all = ">";
  const auto to_end = stream.read_to_end(all);
  // read_to_end appends what each read gives, here the "f" left over. It stops with timed_out when
  // a read delivers nothing and keeps the bytes it has appended.
  EXPECT_EQ(to_end.error(), std::errc::timed_out);  // the line never ends
  EXPECT_EQ(all, ">f");

  fake::comm().reads = {"ok", "\xFF"};
  std::string text = ">";
  // When the bytes read are not UTF-8, read_to_string leaves the target as it was, with nothing
  // appended.
  EXPECT_EQ(stream.read_to_string(text).error(), std::errc::illegal_byte_sequence);
  EXPECT_EQ(text, ">");
  fake::comm().reads = {"ok"};
  // A time-out after valid bytes still appends them: ">" becomes ">ok".
  EXPECT_EQ(stream.read_to_string(text).error(), std::errc::timed_out);
  EXPECT_EQ(text, ">ok");

  fake::comm().write_limit = 2;
  // With at most 2 bytes accepted per WriteFile, write_all needs several writes, and they add up
  // to "hello".
  ASSERT_TRUE(stream.write_all(std::string_view("hello")).has_value());
  std::string sent;
  for (const auto& call : fake::calls()) sent += call.function == "WriteFile" ? call.bytes : "";
  EXPECT_EQ(sent, "hello");
  fake::comm().write_limit = 0;
  const auto zero = stream.write_all(std::string_view("x"));
  ASSERT_FALSE(zero.has_value());
  // write_all treats a write that accepts 0 bytes as a failure, while a single write simply
  // returns 0.
  EXPECT_EQ(zero.error().message(), "failed to write whole buffer");
  EXPECT_EQ(stream.write(std::string_view("xyz")).value(), 0u);  // a short write is no error
}

}  // namespace
