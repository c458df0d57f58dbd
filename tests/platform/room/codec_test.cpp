// The typed value encoding: every kind survives the wire exactly, and bad input is refused.
#include <gtest/gtest.h>

#include "platform/net/codec.h"
#include "platform/room/messages.h"
#include "platform/room/stream.h"
#include "platform/room/wire.h"

namespace kostka::net {
namespace {

// Each value goes through encode and decode and must come back equal and of the same kind.
TEST(Codec, EveryKindSurvivesExactly) {
  Table inner;
  inner.emplace("red", int32_t(3));
  inner.emplace("st", 12.5);
  // The rows sit where kinds are easily confused or cut short: the number 1 as a byte and as an
  // int, both ends of int32, 0.1 as a float and as a double, 1e300 which no float can hold, and an
  // empty array inside another.
  const std::vector<Value> cases = {
      Value(),
      Value(uint8_t(1)),
      Value(uint8_t(255)),
      Value(true),
      Value(int32_t(1)),
      Value(int32_t(-1)),
      Value(INT32_MAX),
      Value(INT32_MIN),
      Value(0.0f),
      Value(0.1f),
      Value(0.1),
      Value(1e300),
      Value(""),
      Value("zażółć"),
      Value(Vec3{1.5f, -2, 3}),
      Value(Quat{0, 0.7071f, 0, 0.7071f}),
      Value(Array{Value(false), Value(int32_t(7)), Value("x")}),
      Value(inner),
      Value(Array{Value(inner), Value(Array{})}),
  };
  for (const Value& v : cases) {
    Value back;
    std::string error;
    ASSERT_TRUE(decode(encode(v), back, &error)) << v.describe() << ": " << error;
    EXPECT_EQ(back, v) << v.describe() << " came back as " << back.describe();
    EXPECT_EQ(back.kind(), v.kind()) << v.describe();
  }
}

TEST(Codec, KindsStayApart) {
  // The same number in three kinds: a reader insisting on one type must see a difference.
  EXPECT_NE(Value(uint8_t(1)), Value(int32_t(1)));
  // Both are exactly one, so only the kind can make them differ.
  EXPECT_NE(Value(1.0f), Value(1.0));
  Value b;
  ASSERT_TRUE(decode(encode(Value(uint8_t(0))), b));
  EXPECT_TRUE(b.is<uint8_t>());
  ASSERT_TRUE(decode(encode(Value(0.0f)), b));
  EXPECT_TRUE(b.is<float>());
}

// Each row breaks the one rule its label names. The two that claim 4 billion entries end after a
// few bytes, so a decoder that reserved room for the claimed count would ask for gigabytes before
// noticing.
TEST(Codec, RefusesWhatNoWriterSends) {
  using Bytes = std::vector<uint8_t>;
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"binary", {0xc4, 0x01, 0x00}},
      {"unknown extension", {0xd4, 0x09, 0x00}},
      {"byte extension of two bytes", {0xd5, 0x01, 0x00, 0x00}},
      {"integer beyond 32 bits", {0xcf, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"negative beyond 32 bits", {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {"trailing bytes", {0x01, 0x02}},
      {"truncated text", {0xa5, 'a', 'b'}},
      {"integer key", {0x81, 0x01, 0x02}},
      {"array key", {0x81, 0x90, 0x02}},
      {"repeated key", {0x82, 0xa1, 'k', 0x01, 0xa1, 'k', 0x02}},
      {"array claiming 4 billion items", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {"map claiming 4 billion pairs", {0xdf, 0xff, 0xff, 0xff, 0xff}},
      {"reserved byte", {0xc1}},
  };
  for (const auto& [name, bytes] : cases) {
    Value v;
    std::string error;
    EXPECT_FALSE(decode(bytes.data(), bytes.size(), v, &error)) << name;
    // A refusal must also say why; callers that do not care may leave the error pointer out, as
    // the tests below do.
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(Codec, LimitsDepthTextAndCount) {
  Value deep = Value(int32_t(1));
  // Wraps the number in 40 arrays, one inside the other. Encoding has no objection; it is decode,
  // with its default limits, that must refuse the depth.
  for (int i = 0; i < 40; ++i) deep = Value(Array{deep});
  Value out;
  EXPECT_FALSE(decode(encode(deep), out));

  DecodeLimits small;
  // "too long" is 8 bytes, twice what is allowed here.
  small.maxText = 4;
  EXPECT_FALSE(decode(encode(Value("too long")), out, nullptr, small));
  // The array holds no text, so the limit of 4 set above plays no part. Three items are refused at
  // a limit of 3, so maxElements is not simply the number of items one array may hold.
  small.maxElements = 3;
  EXPECT_FALSE(
      decode(encode(Value(Array{Value(true), Value(true), Value(true)})), out, nullptr, small));
}

// The same serialize call writes on a stream made empty and reads on one made from values, so one
// function can serve both directions as long as the order of fields is the same.
TEST(Stream, ReadsInOrderAndStopsAtTheFirstWrongType) {
  room::Stream out;
  int32_t tex = 3;
  std::string nick = "ala";
  out.serialize(tex);
  out.serialize(nick);
  out.send(Value(int32_t(2)));

  room::Stream in(out.values());
  int32_t t = 0;
  std::string n;
  EXPECT_TRUE(in.serialize(t));
  EXPECT_TRUE(in.serialize(n));
  EXPECT_EQ(t, 3);
  EXPECT_EQ(n, "ala");
  float wrong = 0;
  EXPECT_FALSE(in.receive(wrong));  // an int was written
  EXPECT_TRUE(in.failed());
  // The unread value was an int, so this read would match if the stream merely stayed where it
  // was. It must fail all the same: once failed() is set, it holds for the reads that follow.
  int32_t after = 0;
  EXPECT_FALSE(in.receive(after));  // the rest of the tick is dropped
}

// Both sides read and write messages from one field list: nested entries and optional fields
// come back as sent, and a message of another shape is refused as a whole.
TEST(Messages, ReadBackAsWrittenAndRefuseOtherShapes) {
  // The first player has no properties and the second has one, so both forms of the nested entry
  // are covered.
  room::msg::Joined joined;
  joined.room = "room1";
  joined.yourNumber = 2;
  joined.lobbyKeys = {"m", "c"};
  joined.players = {{1, "ala", {}}, {2, "ola", Table{{"kolorFlagi", Value(int32_t(1))}}}};
  Value v;
  // Reading takes two steps: net::decode turns bytes into a Value, then wire::decode checks that
  // Value against the message's fields.
  ASSERT_TRUE(decode(room::wire::encode(joined), v));
  room::msg::Joined back;
  ASSERT_TRUE(room::wire::decode(v, back));
  EXPECT_EQ(back.room, "room1");
  EXPECT_EQ(back.lobbyKeys, joined.lobbyKeys);
  ASSERT_EQ(back.players.size(), 2u);
  EXPECT_EQ(back.players[1].name, "ola");
  EXPECT_EQ(back.players[1].properties.at("kolorFlagi"), Value(int32_t(1)));

  using room::Msg;
  using room::wire::make;
  // Only the first two rows have the right code, the right number of fields and kinds that fit.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } flags[] = {
      {"both set", make(Msg::SetRoomFlags, true, false), true},
      {"nil keeps a flag", make(Msg::SetRoomFlags, Value(), false), true},
      {"a field missing", make(Msg::SetRoomFlags, true), false},
      {"a field too many", make(Msg::SetRoomFlags, true, false, true), false},
      {"a field of another kind", make(Msg::SetRoomFlags, int32_t(1), false), false},
      {"another message's code", make(Msg::RoomFlags, true, false), false},
  };
  for (const auto& c : flags) {
    // Even the rows with ok false are well-formed values, so this step must succeed; the refusal
    // has to come from the message's shape.
    ASSERT_TRUE(decode(c.bytes, v)) << c.what;
    room::msg::SetRoomFlags m;
    EXPECT_EQ(room::wire::decode(v, m), c.ok) << c.what;
  }
  ASSERT_TRUE(decode(make(Msg::SetRoomFlags, Value(), false), v));
  room::msg::SetRoomFlags m;
  ASSERT_TRUE(room::wire::decode(v, m));
  // Nil leaves the optional empty, which is different from false: open is not touched, visible is
  // switched off.
  EXPECT_FALSE(m.open.has_value());
  EXPECT_EQ(m.visible, std::optional<bool>(false));
  // A player entry of the wrong shape spoils the whole answer.
  ASSERT_TRUE(decode(make(Msg::Joined, "r", int32_t(1), int32_t(1), true, true, int32_t(8), Table{},
                          Array{}, Array{Value(Array{Value(int32_t(1)), Value("a")})}),
                     v));
  // The entry has a number and a name but lacks the properties, while the fields around it are
  // right.
  EXPECT_FALSE(room::wire::decode(v, back));
}

}  // namespace
}  // namespace kostka::net
