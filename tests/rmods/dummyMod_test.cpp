/*
 * Checks the record's two starting states: built with nothing, where an absent text has no value
 * at all, and built from named arguments, which must come through unchanged.
 */
#include "rmods/dummyMod.h"

#include <gtest/gtest.h>

TEST(DummyMod, defaultRecordShouldHoldAbsentTextsEmptyListsAndFalseFlags) {
  const DummyMod mod;
  for (const auto& field : {mod.code, mod.name, mod.url, mod.desc, mod.packageId, mod.steam_name})
    EXPECT_FALSE(field.has_value());
  // These two are plain strings, empty when not given.
  EXPECT_EQ(mod.path, "");
  EXPECT_EQ(mod.last_modified, "");
  EXPECT_FALSE(mod.steam);
  EXPECT_FALSE(mod.isBroken);
  EXPECT_TRUE(mod.dependOn.isEmpty() && mod.loadBefore.isEmpty() && mod.loadAfter.isEmpty());
}

TEST(DummyMod, fieldsShouldBeKeptAsGivenWithSteamNameCopiedOnce) {
  DummyMod mod({.code = "123",
                .name = "First",
                .url = "u",
                .desc = "d",
                .path = "/p",
                .packageId = "Kolvanix.LoadBottom.Rule",
                .steam = true,
                .broken = true});
  EXPECT_EQ(mod.code, "123");
  EXPECT_EQ(mod.url, "u");
  EXPECT_EQ(mod.desc, "d");
  EXPECT_EQ(mod.path, "/p");
  EXPECT_EQ(mod.packageId, "Kolvanix.LoadBottom.Rule");
  EXPECT_TRUE(mod.steam);
  EXPECT_TRUE(mod.isBroken);
  EXPECT_EQ(mod.steam_name, "First");
  // steam_name took "First" from name at construction; renaming afterwards must not carry over.
  mod.name = "Second";
  EXPECT_EQ(mod.steam_name, "First");
}
