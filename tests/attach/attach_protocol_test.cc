/*
 * Checks the attach protocol without any connection, on byte strings alone. Frames are built by
 * AppendFrames and taken apart by a FrameReader, which is fed in pieces and then drained with
 * Next; the hello, info and size payloads go through their Encode and Parse pairs. Malformed
 * payloads must come back as nothing, and a malformed frame stops the reader for good.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <holtrane/attach/attach_protocol.h>

namespace holtrane {
namespace {

TEST(FrameReader, GivesTheSameFramesWhereverTheStreamIsCut) {
  std::string stream;
  AppendFrames(stream, FrameType::kHello, EncodeHello(AttachHello{}));
  AppendFrames(stream, FrameType::kKeys, "\x1b[20~");
  AppendFrames(stream, FrameType::kKeys, "");
  // Ten bytes over the maximum payload, so AppendFrames has to make two frames: a full one and one
  // of 10.
  AppendFrames(stream, FrameType::kScreen, std::string(kMaxFramePayload + 10, 'x'));
  const std::vector<std::pair<FrameType, std::size_t>> expected = {
      {FrameType::kHello, EncodeHello(AttachHello{}).size()},
      {FrameType::kKeys, 5},
      {FrameType::kKeys, 0},
      {FrameType::kScreen, kMaxFramePayload},
      {FrameType::kScreen, 10},
  };
  // Steps one byte at a time up to 20, which cuts inside the first frame, then by 997 to keep the
  // run short.
  for (std::size_t cut = 0; cut <= stream.size(); cut += cut < 20 ? 1 : 997) {
    FrameReader reader;
    std::vector<Frame> frames;
    reader.Feed(std::string_view(stream).substr(0, cut));
    while (auto frame = reader.Next()) frames.push_back(*frame);
    reader.Feed(std::string_view(stream).substr(cut));
    while (auto frame = reader.Next()) frames.push_back(*frame);
    ASSERT_EQ(frames.size(), expected.size()) << "cut at " << cut;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].type, expected[i].first);
      EXPECT_EQ(frames[i].payload.size(), expected[i].second);
    }
    EXPECT_EQ(frames[1].payload, "\x1b[20~");
    EXPECT_FALSE(reader.Bad());
  }
}

TEST(FrameReader, ABadTypeOrAnOversizedFrameSpoilsTheStream) {
  for (const std::string& bytes :
       {std::string("X\0\1a", 4), std::string("K\x10\x01", 3), std::string("GET / HTTP/1.0\r\n")}) {
    FrameReader reader;
    reader.Feed(bytes);
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Bad());
    // A well-formed empty key frame, which a fresh reader would accept.
    reader.Feed(std::string("K\0\0", 3));
    EXPECT_FALSE(reader.Next()) << "a bad stream stays bad";
  }
}

TEST(AttachHello, RoundTripsAndRefusesWhatIsOutOfRange) {
  AttachHello hello{AttachHello::Mode::kForce, 50, 132, 256, "xterm-256color", "/dev/pts/3"};
  EXPECT_EQ(ParseHello(EncodeHello(hello)), hello);
  // Seven fields parted by newlines; a payload ending in a newline has an empty last field, the
  // tty.
  const char* bad[] = {
      "",
      "2\nA\n24\n80\n8\nxterm\n",          // another version
      "1\nB\n24\n80\n8\nxterm\n",          // no such mode
      "1\nA\n0\n80\n8\nxterm\n",           // no rows
      "1\nA\n24\n1001\n8\nxterm\n",        // too wide
      "1\nA\n24\n80\n-8\nxterm\n",         // negative colours
      "1\nA\n24\n80x\n8\nxterm\n",         // not a number
      "1\nA\n24\n80\n8\nxterm",            // a field short
      "1\nA\n24\n80\n8\nxterm\n/dev/x\n",  // a field over
  };
  for (const char* payload : bad) EXPECT_FALSE(ParseHello(payload)) << payload;
  // Control bytes in the texts never come through.
  auto odd = ParseHello("1\nA\n24\n80\n8\nxt\x1b]2;x\a\n");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->term, "xt?]2;x?");
}

TEST(DoorInfo, RoundTrips) {
  DoorInfo info{7, "MARY TESTER \u263a", 42, 1790000000, "pid 12 on /dev/pts/1 since 12:03"};
  EXPECT_EQ(ParseInfo(EncodeInfo(info)), info);
  EXPECT_EQ(ParseSize(EncodeSize(24, 80)), (std::pair{24, 80}));
  EXPECT_FALSE(ParseSize("24"));
  EXPECT_FALSE(ParseInfo("7\nMARY\n42\n"));
}

}  // namespace
}  // namespace holtrane
