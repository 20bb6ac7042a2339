/*
 * Writes parameter lists byte by byte and checks that the encoder makes the same bytes and the
 * decoder reads them back. The encoding is a plain run of entries with no count or end mark, so
 * the decoder finds each next entry through the length of the one before. The later tests
 * therefore give it lengths and types that an encoder would not write.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "remotehost/ParameterBlob.h"

namespace pigmora {
namespace {

// An entry is a 9-byte header (key at 0, length at 4, type at 8) followed by the value. The length
// is an argument of its own, so that a test can state one that disagrees with the value.
std::vector<char> Entry(std::int32_t key, std::int32_t length, unsigned char type,
                        const std::vector<char>& value) {
    std::vector<char> bytes(9);
    std::memcpy(bytes.data(), &key, 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    bytes[8] = char(type);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

TEST(ParameterBlobTest, EntriesEncodeByteForByte) {
    ParameterMap map;
    map.insert("PTbs"_key, 25);
    // Numbers go low byte first, so the key's letters appear reversed: 's', 'b', 'T', 'P'. Then
    // come length 4, type 2 and 25 as 0x19.
    const std::vector<char> expected = {0x73, 0x62, 0x54, 0x50, 4, 0, 0, 0, 2, 0x19, 0, 0, 0};
    EXPECT_EQ(EncodeParameterBlob(map), expected);

    ParameterMap several;
    several.insert("Aaaa"_key, QString("abc"));
    several.insert("Bbbb"_key, true);
    several.insert("Cccc"_key, 0.5);
    several.insert("Dddd"_key, QVariant(QStringList{"left out"}));
    std::vector<char> want = Entry("Aaaa"_key, 4, 0, {'a', 'b', 'c', 0});
    const std::vector<char> b = Entry("Bbbb"_key, 4, 3, {1, 0, 0, 0});
    want.insert(want.end(), b.begin(), b.end());
    double half = 0.5;
    std::vector<char> d(8);
    std::memcpy(d.data(), &half, 8);
    const std::vector<char> c = Entry("Cccc"_key, 8, 1, d);
    want.insert(want.end(), c.begin(), c.end());
    const std::vector<char> blob = EncodeParameterBlob(several);
    EXPECT_EQ(blob, want);

    ParameterMap back = DecodeParameterBlob(blob);
    // The string list has no encoding and was dropped, so the maps can agree only without it.
    several.remove("Dddd"_key);
    EXPECT_EQ(back, several);
    EXPECT_TRUE(DecodeParameterBlob(std::vector<char>{}).isEmpty());
}

TEST(ParameterBlobTest, LongMapsGrowTheBufferAndRoundTrip) {
    ParameterMap map;
    map.insert("PBm1"_key, QString(10000, QChar('s')));
    for (int i = 0; i < 300; ++i)
        map.insert(int("Kk00"_key) + i, i);
    EXPECT_EQ(DecodeParameterBlob(EncodeParameterBlob(map)), map);
}

TEST(ParameterBlobTest, DecodingSkipsUnknownTypesAndStopsAtBrokenLengths) {
    // The decoder must step over all six value bytes of the unknown type to land on the next
    // header.
    std::vector<char> blob = Entry("Xxxx"_key, 6, 7, {1, 2, 3, 4, 5, 6});
    const std::vector<char> good = Entry("Good"_key, 4, 3, {9, 0, 0, 0});
    blob.insert(blob.end(), good.begin(), good.end());
    ParameterMap map = DecodeParameterBlob(blob);
    ASSERT_EQ(map.size(), 1);
    // The stored 9 reads as true: the value need not be 1.
    EXPECT_EQ(map.value("Good"_key), QVariant(true));

    // A negative length would walk backwards for ever; one past the end would read outside.
    for (const std::int32_t broken : {-9, -1, 100}) {
        // With -9 the length cancels the 9 header bytes, so a reader that trusted it would stay on
        // the same entry.
        std::vector<char> bad = good;
        const std::vector<char> tail = Entry("Bad "_key, broken, 2, {1, 0, 0, 0});
        bad.insert(bad.end(), tail.begin(), tail.end());
        map = DecodeParameterBlob(bad);
        EXPECT_EQ(map.size(), 1) << broken;
        EXPECT_TRUE(map.contains("Good"_key));
    }
    // A text with length 0 and a cut header give nothing either.
    EXPECT_EQ(DecodeParameterBlob(Entry("Txt "_key, 0, 0, {})).value("Txt "_key),
              QVariant(QString()));
    EXPECT_TRUE(DecodeParameterBlob(std::vector<char>{1, 2, 3}).isEmpty());
}

}  // namespace
}  // namespace pigmora
