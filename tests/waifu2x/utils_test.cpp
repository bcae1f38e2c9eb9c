/*
 * Checks the support code around training: the ordered settings record, the configuration derived
 * from it and a network, the folder listing and the seeded generator. base() supplies a complete
 * record, which tests vary through its arguments or by cutting entries, and get_config turns it
 * into a new record with its own keys and order. The random generator is shared by the whole
 * process, so tests seed it right before they compare shuffles or draws.
 */
#include "waifu2x/utils.h"

#include "support/temp_dir.h"
#include "waifu2x/waifu2x.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

using waifu2x::utils::Namespace;
using waifu2x::utils::Value;
namespace wutils = waifu2x::utils;

namespace {

// Settings of a training run, in an order of their own.
Namespace base(double validation_rate = 0.05, double validation_crop_rate = 0.5, int patches = 16,
               int out_size = 64) {
  // The order matters to a later test, which removes entries by position: the two validation
  // settings must stay last and resize_blur_max first.
  return Namespace({{"resize_blur_max", 1.05},
                    {"resize_blur_min", 0.95},
                    {"downsampling_filters", "box,lanczos"},
                    {"patches", patches},
                    {"random_unsharp_mask_rate", 0.0},
                    {"random_color_noise_rate", 0.0},
                    {"random_half_rate", 0.0},
                    {"active_cropping_tries", 10},
                    {"active_cropping_rate", 0.5},
                    {"max_size", 256},
                    {"out_size", out_size},
                    {"chroma_subsampling_rate", 0.5},
                    {"nr_rate", 0.65},
                    {"noise_level", 1},
                    {"method", "scale"},
                    {"validation_rate", validation_rate},
                    {"validation_crop_rate", validation_crop_rate}});
}

QStringList keysOf(const Namespace& record) {
  QStringList keys;
  for (const auto& entry : record.kwargs()) keys << entry.first;
  return keys;
}

}  // namespace

TEST(UpscalerSupport, aNamespacePrintsItsEntriesInOrder) {
  EXPECT_EQ(Namespace().text(), "");
  Namespace record({{"a", 1}, {"b", "x"}});
  EXPECT_EQ(record.text(), "a=1, b=x");
  // Appending a key that exists replaces its value in place, even with another type, so "a" stays
  // first; new keys go to the end.
  record.append("a", 0.1);
  record.append("c", true);
  record.append("d", false);
  // Numbers and booleans print in Python's style: 2.0 keeps its ".0", 1e-5 becomes 1e-05, and true
  // becomes True.
  record.append("e", 2.0);
  record.append("f", 1e-5);
  EXPECT_EQ(record.text(), "a=0.1, b=x, c=True, d=False, e=2.0, f=1e-05");
  EXPECT_EQ(record.get("a"), Value(0.1));
  EXPECT_THROW(record.get("g"), std::out_of_range);
}

TEST(UpscalerSupport, theConfigurationSizesTilesForTheNetwork) {
  const waifu2x::UpConv7 upconv(3);
  const waifu2x::VGG7 vgg(1);
  struct Case {
    // Held by reference, so the networks above must outlive the cases.
    const waifu2x::Network& model;
    int out_size, crop_size, in_size;
  };
  // crop_size is out_size plus the border the network eats, 28 for upconv and 14 for vgg: 64 + 28
  // = 92. in_size is crop_size halved for upconv, rounded down (91 gives 45), and the same as
  // crop_size for vgg.
  for (const Case& c :
       {Case{upconv, 64, 92, 46}, Case{vgg, 64, 78, 78}, Case{upconv, 63, 91, 45}}) {
    const Namespace config = wutils::get_config(base(0.05, 0.5, 16, c.out_size), c.model);
    EXPECT_EQ(config.get("crop_size"), Value(c.crop_size));
    EXPECT_EQ(config.get("in_size"), Value(c.in_size));
    EXPECT_EQ(config.get("ch"), Value(c.model.ch()));
    EXPECT_EQ(config.get("max_size"), Value(256));
    EXPECT_EQ(config.get("patches"), Value(16));
  }
  const Namespace config = wutils::get_config(base(), upconv);
  // The order is that of the configuration, not of base(), and the two validation settings are not
  // carried over.
  EXPECT_EQ(keysOf(config), (QStringList{"ch",
                                         "method",
                                         "noise_level",
                                         "nr_rate",
                                         "chroma_subsampling_rate",
                                         "offset",
                                         "crop_size",
                                         "in_size",
                                         "out_size",
                                         "inner_scale",
                                         "max_size",
                                         "active_cropping_rate",
                                         "active_cropping_tries",
                                         "random_half_rate",
                                         "random_color_noise_rate",
                                         "random_unsharp_mask_rate",
                                         "patches",
                                         "downsampling_filters",
                                         "resize_blur_min",
                                         "resize_blur_max"}));
  EXPECT_EQ(config.text().left(60), "ch=3, method=scale, noise_level=1, nr_rate=0.65, chroma_subs");
}

TEST(UpscalerSupport, validationPatchesRoundHalfToEven) {
  const waifu2x::VGG7 vgg(3);
  // The expected counts equal patches * cropRate * (1 - rate) / rate: 16 * 0.5 * 19 = 152. The
  // other two land on halves, where 2.5 gives 2 and 3.5 gives 4.
  const std::vector<std::tuple<double, double, int, int>> cases{
      {0.05, 0.5, 16, 152}, {0.5, 0.5, 5, 2}, {0.5, 0.5, 7, 4}};
  for (const auto& [rate, cropRate, patches, expected] : cases) {
    // The false argument asks for the validation configuration, which also sets max_size to 0 in
    // place of the 256 from base().
    const Namespace config = wutils::get_config(base(rate, cropRate, patches), vgg, false);
    EXPECT_EQ(config.get("patches"), Value(expected)) << rate << " " << patches;
    EXPECT_EQ(config.get("max_size"), Value(0));
  }
  // A validation rate of 0 would mean dividing by zero, so it is rejected.
  EXPECT_THROW(wutils::get_config(base(0.0), vgg, false), std::domain_error);

  // Training reads no validation settings: a rate of 0 or none at all is accepted.
  EXPECT_NO_THROW(wutils::get_config(base(0.0), vgg));
  Namespace::Entries entries = base().kwargs();
  // Drops validation_crop_rate, then validation_rate.
  entries.pop_back();
  entries.pop_back();
  EXPECT_NO_THROW(wutils::get_config(Namespace(entries), vgg));

  // A missing setting is named.
  entries.erase(entries.begin());  // resize_blur_max
  // The message has to be inspected for the quoted key, which EXPECT_THROW cannot do.
  try {
    wutils::get_config(Namespace(entries), vgg);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("'resize_blur_max'"), std::string::npos) << e.what();
  }
}

TEST(UpscalerSupport, fileListsHoldTheFolderOwnFilesAndShuffleBySeed) {
  testsupport::TempDir dir;
  const QString empty = dir.makeDir("empty");
  EXPECT_TRUE(wutils::load_filelist(empty).isEmpty());
  const QString folders = dir.makeDir("folders");
  dir.makeDir("folders/a");
  // A file one level down must not show up, since the listing does not descend.
  dir.writeFile("folders/a/deep.png", "x");
  EXPECT_TRUE(wutils::load_filelist(folders).isEmpty());

  const QString files = dir.makeDir("files");
  QStringList expected;
  for (int i = 0; i < 20; ++i)
    expected << dir.writeFile(QStringLiteral("files/%1.png").arg(i), "x");
  // Hidden files and files that are not images belong to the list too; nothing is filtered by
  // name.
  expected << dir.writeFile("files/.hidden", "x") << dir.writeFile("files/notes.txt", "x");
  dir.makeDir("files/sub");
  const QStringList listed = wutils::load_filelist(files);
  // Both sides are sorted as text, because the listing promises no order here and text order puts
  // "10.png" before "2.png".
  QStringList sorted = listed;
  sorted.sort();
  expected.sort();
  EXPECT_EQ(sorted, expected);

  wutils::set_random_seed(5);
  const QStringList first = wutils::load_filelist(files, true);
  wutils::set_random_seed(5);
  EXPECT_EQ(wutils::load_filelist(files, true), first);
  // With 22 files, a shuffle that happens to keep the listed order is practically impossible.
  EXPECT_NE(first, listed);

  // A missing folder is an error, unlike an empty one, which gives an empty list.
  EXPECT_THROW(wutils::load_filelist(dir.filePath("missing")), std::filesystem::filesystem_error);
}

TEST(UpscalerSupport, aGpuSeedFailsAfterSeedingTheGenerator) {
  wutils::set_random_seed(9);
  const auto expected = wutils::randomGenerator()();
  EXPECT_THROW(wutils::set_random_seed(9, 0), waifu2x::NoGpuBackendError);
  // Matches only if the failed call had already seeded the generator again; otherwise this would
  // be the second draw after seed 9, not the first.
  EXPECT_EQ(wutils::randomGenerator()(), expected);
}
