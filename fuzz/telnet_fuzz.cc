// What a telnet client sends: any bytes, in records of a length byte (0 to
// 7) and that many bytes. The server's filter must give the same data, the
// same answers and the same agreement on BINARY whether the bytes come
// whole or in the records' pieces; its answers must be whole negotiations
// (IAC, a verb, an option); the data it gives cannot be longer than what
// came; and a side is binary only when the client asked for it or agreed.
// Sent back as the agreement stands, the data must reach a client that
// keeps to it unchanged (a client that has not refused binary may be binary
// already and keeps every byte); sent in binary and filtered again,
// unchanged by a server the client sends binary to, and but for the NUL or
// LF after a CR by one it does not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/portable/telnet.h>

namespace {

using namespace std::string_view_literals;

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << what << "\n";
  std::abort();
}

void CheckAnswers(std::string_view answers) {
  if (answers.size() % 3 != 0) Fail("an answer that is not a whole negotiation");
  for (std::size_t i = 0; i < answers.size(); i += 3) {
    const auto iac = static_cast<unsigned char>(answers[i]);
    const auto verb = static_cast<unsigned char>(answers[i + 1]);
    if (iac != 255 || verb < 251) Fail("an answer that is not IAC WILL, WONT, DO or DONT");
  }
}

// What a client receives of the server's bytes: IAC IAC as 0xFF and,
// outside binary mode, CR NUL as CR.
std::string AsTheClientReads(std::string_view wire, bool binary) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    out += wire[i];
    if (wire[i] == '\xff') {
      if (i + 1 == wire.size() || wire[i + 1] != '\xff') Fail("a lone IAC in the server's data");
      ++i;
    } else if (!binary && wire[i] == '\r') {
      if (i + 1 == wire.size() || (wire[i + 1] != '\0' && wire[i + 1] != '\n')) {
        Fail("a CR without NUL or LF outside binary mode");
      }
      if (wire[i + 1] == '\0') ++i;
    }
  }
  return out;
}

std::string WithoutLineEndsAfterCr(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && bytes[i - 1] == '\r' && (bytes[i] == '\0' || bytes[i] == '\n')) continue;
    out += bytes[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (std::size_t pos = 0; pos < size;) {
    const std::size_t length = std::min<std::size_t>(data[pos] % 8, size - pos - 1);
    pieces.push_back(all.substr(pos + 1, length));
    pos += 1 + length;
  }
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;

  holtrane::TelnetServer whole;
  holtrane::TelnetServer pieced;
  whole.Start();
  pieced.Start();
  std::string whole_data, whole_answers, pieced_data, pieced_answers;
  whole.Receive(joined, whole_data, whole_answers);
  for (std::string_view piece : pieces) pieced.Receive(piece, pieced_data, pieced_answers);
  const holtrane::TelnetBinary agreed = whole.Binary();
  if (whole_data != pieced_data || whole_answers != pieced_answers ||
      !(agreed == pieced.Binary())) {
    Fail("the result depends on how the bytes were split");
  }
  CheckAnswers(whole_answers);
  if (whole_data.size() > joined.size()) Fail("more data than bytes came");
  if ((agreed.server_sends && joined.find("\xff\xfd\x00"sv) == std::string::npos) ||
      (agreed.client_sends && joined.find("\xff\xfb\x00"sv) == std::string::npos)) {
    Fail("binary without the client's DO or WILL");
  }

  std::string sent;
  whole.Send(whole_data, sent);
  if (AsTheClientReads(sent, agreed.server_sends || !agreed.client_refused) != whole_data) {
    Fail("the client does not read what the server sent");
  }

  holtrane::TelnetServer binary;
  binary.Resume({.server_sends = true, .client_sends = true});
  std::string wire;
  binary.Send(whole_data, wire);
  holtrane::TelnetServer again;
  std::string data_again, answers_again;
  again.Receive(wire, data_again, answers_again);
  if (data_again != WithoutLineEndsAfterCr(whole_data) || !answers_again.empty()) {
    Fail("escaped data did not come back as it was");
  }
  holtrane::TelnetServer from_binary_client;
  from_binary_client.Resume({.client_sends = true});
  std::string binary_data;
  from_binary_client.Receive(wire, binary_data, answers_again);
  if (binary_data != whole_data || !answers_again.empty()) {
    Fail("binary data from the client did not come as it was");
  }
  return 0;
}
