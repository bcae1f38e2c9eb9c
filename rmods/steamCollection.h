#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "utils/markup/soup.h"

class DummyMod;
class Prompter;
class SteamMod;

// A Steam Workshop collection read into one record per item, to be queued for download
// in one step. Items come from the collection's page or from a given list.
class SteamCollection {
 public:
  // What the collection needs of the main window: where its question and busy
  // indicator go, and whether the "Empty date stamps" box is ticked (date stamping off).
  struct Window {
    Prompter& prompter;
    std::function<bool()> ignoreDateStamps;
  };
  // Display name, then the address of the item's Workshop page.
  using ItemPair = std::pair<QString, QString>;
  // Read from the web with date stamping on, built from the pair alone with it off.
  using Item = std::variant<std::shared_ptr<SteamMod>, std::shared_ptr<DummyMod>>;

  static constexpr int kLookupThreads = 8;

  // Reads the whole collection; runs on the window thread and returns when every item
  // has been read. An empty `override` counts as none. An item whose lookup fails keeps
  // its place as a broken record of its own address; the others are read all the same.
  SteamCollection(Window parent, const QString& url, const std::optional<QString>& html,
                  const std::optional<std::vector<ItemPair>>& override);

  void populate();
  // Marks a page that is no collection, with a line on standard output.
  void broken();

  Window parent;
  QString url;
  std::optional<QString> html;
  // The collection's Workshop id; empty for an address without "?id=".
  QString code;
  std::optional<std::vector<ItemPair>> override;
  std::vector<Item> mods;
  soup::DocumentPtr soup;
  bool isBroken = false;

 private:
  std::vector<ItemPair> pagePairs() const;
  bool askToContinue() const;
};

namespace steamCollection {

// The work item of a collection's lookups: the item read from the Web API.
std::shared_ptr<SteamMod> threadHelper(const QString& url);
// threadHelper for one item; a failed lookup (logged) gives a broken placeholder
// that carries the item's own address and name.
SteamCollection::Item lookUp(const SteamCollection::ItemPair& pair);

}  // namespace steamCollection
