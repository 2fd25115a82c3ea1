#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lyrics3/lyrics3_tag.h"

namespace vorlix {
namespace {

class Lyrics3Store : public ::testing::Test {
protected:
    void SetUp() override { lyrics3Tag.Reset(); }
    void TearDown() override { lyrics3Tag.Reset(); }

    static std::string Data(const Lyrics3Field& field) { return std::string(field.data.get(), field.size); }

    // Stores as the dialog's write does, keeping the IDs the model appended:
    // the dialog shows a box for each.
    std::uint32_t Store(const char* id, const char* data, std::uint32_t length) {
        return lyrics3Tag.StoreField(id, data, length, &appended_);
    }
    std::vector<std::string>& Appended() { return appended_; }

    Lyrics3Tag lyrics3Tag;
    std::vector<std::string> appended_;
};

TEST_F(Lyrics3Store, StartsWithTheEightBuiltInFields) {
    const char* ids[] = {"IND", "LYR", "EAR", "EAL", "ETT", "AUT", "INF", "IMG"};
    ASSERT_EQ(lyrics3Tag.count, 8u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        const Lyrics3Field& field = lyrics3Tag.Slot(i);
        EXPECT_STREQ(field.id, ids[i]);
        EXPECT_EQ(field.capacity, i == 0 ? 9u : 99999u) << ids[i];
        EXPECT_EQ(field.size, i == 0 ? 2u : 0u) << ids[i];
        EXPECT_EQ(field.data[field.size], '\0') << ids[i];
        EXPECT_EQ(lyrics3Tag.FindField(ids[i]), &field);
    }
    EXPECT_EQ(Data(lyrics3Tag.Slot(0)), "11");
    EXPECT_EQ(lyrics3Tag.FindField("XYZ"), nullptr);
    EXPECT_EQ(lyrics3Tag.Slot(8).data, nullptr);   // spare fields hold no buffer until used
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 0);
    EXPECT_EQ(lyrics3Tag.fieldAreaSize, 0);
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::None);
    EXPECT_EQ(lyrics3Tag.lyricsLength, 0u);
    EXPECT_FALSE(lyrics3Tag.hasId3v1);
}

TEST_F(Lyrics3Store, FindMatchesAtMostThreeBytesCaseSensitively) {
    EXPECT_EQ(lyrics3Tag.FindField("LYRICS"), &lyrics3Tag.Slot(1));
    EXPECT_EQ(lyrics3Tag.FindField("lyr"), nullptr);
    EXPECT_EQ(lyrics3Tag.FindField("LY"), nullptr);   // "LY" ends where LYR goes on
    Store("AB", "x", 1);
    EXPECT_EQ(lyrics3Tag.FindField("AB"), &lyrics3Tag.Slot(8));
    EXPECT_EQ(lyrics3Tag.FindField("ABC"), nullptr);
}

TEST_F(Lyrics3Store, StoreUnderAHeldIdReplacesItsDataWithoutABox) {
    EXPECT_EQ(Store("LYR", "hello", 5), 13u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(1)), "hello");
    EXPECT_EQ(lyrics3Tag.Slot(1).data[5], '\0');
    EXPECT_EQ(Store("LYRICS", "ab", 2), 10u);   // the text's first three characters count
    EXPECT_EQ(Data(lyrics3Tag.Slot(1)), "ab");
    EXPECT_EQ(lyrics3Tag.Slot(1).data[2], '\0');
    EXPECT_EQ(lyrics3Tag.count, 8u);
    EXPECT_TRUE(Appended().empty());
}

TEST_F(Lyrics3Store, StoreUnderANewIdAppendsAfterABoxCaptionedWithTheId) {
    EXPECT_EQ(Store("ABC", "data", 4), 12u);
    ASSERT_EQ(Appended().size(), 1u);
    EXPECT_EQ(Appended()[0], "ABC");
    EXPECT_EQ(lyrics3Tag.count, 9u);
    EXPECT_STREQ(lyrics3Tag.Slot(8).id, "ABC");
    EXPECT_EQ(lyrics3Tag.Slot(8).capacity, 99999u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(8)), "data");

    EXPECT_EQ(Store("ABC", "xy", 2), 10u);
    EXPECT_EQ(Appended().size(), 1u);
    EXPECT_EQ(lyrics3Tag.count, 9u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(8)), "xy");
}

TEST_F(Lyrics3Store, TheBoxCaptionIsTheWholeIdText) {
    // A reader passes the rest of the field area as the ID text.
    Store("XYZ00002abLYR00000", "ab", 2);
    ASSERT_EQ(Appended().size(), 1u);
    EXPECT_EQ(Appended()[0], "XYZ00002abLYR00000");
    EXPECT_STREQ(lyrics3Tag.Slot(8).id, "XYZ");
}

TEST_F(Lyrics3Store, AllSlotsInUseDropsANewIdSilently) {
    for (int i = 0; i < 192; ++i) {
        char id[4];
        std::snprintf(id, sizeof id, "%03d", i);
        Store(id, "", 0);
    }
    ASSERT_EQ(lyrics3Tag.count, 200u);
    Appended().clear();
    EXPECT_EQ(Store("NEW", "0123456789", 10), 18u);
    EXPECT_EQ(lyrics3Tag.AppendField("NEW", std::span<const char>("0123456789", 10), 10, &appended_), 0u);
    EXPECT_EQ(lyrics3Tag.count, 200u);
    EXPECT_EQ(lyrics3Tag.FindField("NEW"), nullptr);
    EXPECT_TRUE(Appended().empty());
    // A held ID is still replaced.
    EXPECT_EQ(Store("191", "z", 1), 9u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(199)), "z");
}

TEST_F(Lyrics3Store, CopyKeepsTheLengthAndFillsAfterTheFirstNul) {
    const char source[] = {'p', 'q', '\0', 'r', 's'};
    EXPECT_EQ(Store("EAR", source, 5), 13u);
    const Lyrics3Field& field = lyrics3Tag.Slot(2);
    ASSERT_EQ(field.size, 5u);
    EXPECT_EQ(std::memcmp(field.data.get(), "pq\0\0\0\0", 6), 0);
}

TEST_F(Lyrics3Store, LengthZeroEmptiesTheField) {
    Store("INF", "info", 4);
    EXPECT_EQ(Store("INF", "info", 0), 8u);
    EXPECT_EQ(lyrics3Tag.Slot(6).size, 0u);
    EXPECT_EQ(lyrics3Tag.Slot(6).data[0], '\0');
}

TEST_F(Lyrics3Store, TwoCharacterIdHasANulInItsThirdPlace) {
    Store("AB", "x", 1);
    const Lyrics3Field& field = lyrics3Tag.Slot(8);
    EXPECT_EQ(std::memcmp(field.id, "AB\0\0", 4), 0);
}

TEST_F(Lyrics3Store, DataBeyondTheCapacityIsCut) {
    EXPECT_EQ(Store("IND", "0123456789AB", 12), 20u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(0)), "012345678");
    EXPECT_EQ(lyrics3Tag.Slot(0).data[9], '\0');

    const std::string huge(100005, 'x');
    EXPECT_EQ(Store("LYR", huge.data(), 100005), 100013u);
    EXPECT_EQ(lyrics3Tag.Slot(1).size, 99999u);
    EXPECT_EQ(lyrics3Tag.Slot(1).data[99999], '\0');
    EXPECT_EQ(lyrics3Tag.StoredLength("LYR", 100005), 99999u);
    EXPECT_EQ(lyrics3Tag.StoredLength("IND", 100005), 9u);
    EXPECT_EQ(lyrics3Tag.StoredLength("NEW", 100005), 99999u);
}

TEST_F(Lyrics3Store, NeverGrowsBeyondASixDigitTagSize) {
    // Nine full fields and the built-ins come to 66 + 9 * 100007 = 900129 bytes.
    const std::string full(99999, 'x');
    for (int i = 0; i < 9; ++i) {
        char id[4];
        std::snprintf(id, sizeof id, "F%02d", i);
        Store(id, full.data(), 99999);
    }
    ASSERT_EQ(lyrics3Tag.FieldArea(), 900129);
    Appended().clear();
    // A tenth would push the field area past 999988.
    EXPECT_EQ(lyrics3Tag.FieldAreaAfterStore("NEW", 99999), 1000136);
    EXPECT_EQ(Store("NEW", full.data(), 99999), 100007u);
    EXPECT_EQ(lyrics3Tag.FindField("NEW"), nullptr);
    EXPECT_TRUE(Appended().empty());
    EXPECT_EQ(Store("LYR", full.data(), 99999), 100007u);
    EXPECT_EQ(lyrics3Tag.Slot(1).size, 0u);
    // What fits exactly is still stored: LYR's 8 bytes are counted already.
    EXPECT_EQ(Store("LYR", full.data(), 99859), 99867u);
    EXPECT_EQ(lyrics3Tag.Slot(1).size, 99859u);
    EXPECT_EQ(lyrics3Tag.FieldArea(), Lyrics3Tag::kMaxFieldArea);
}

TEST_F(Lyrics3Store, ResetRestoresTheConstructedState) {
    Store("IND", "2", 1);
    Store("LYR", "words", 5);
    Store("ABC", "x", 1);
    lyrics3Tag.fieldsTotal = 5;
    lyrics3Tag.version = format::Lyrics3Version::Two;
    lyrics3Tag.Reset();
    EXPECT_EQ(lyrics3Tag.count, 8u);
    EXPECT_EQ(Data(lyrics3Tag.Slot(0)), "11");
    EXPECT_EQ(lyrics3Tag.Slot(1).size, 0u);
    EXPECT_EQ(lyrics3Tag.Slot(8).data, nullptr);
    EXPECT_EQ(lyrics3Tag.Slot(8).id[0], '\0');
    EXPECT_EQ(lyrics3Tag.FindField("ABC"), nullptr);
    EXPECT_EQ(lyrics3Tag.fieldsTotal, 0);
    EXPECT_EQ(lyrics3Tag.version, format::Lyrics3Version::None);
}

}   // namespace
}   // namespace vorlix
