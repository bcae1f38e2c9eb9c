#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

// Outside services asked for data: Steam Web API item details, the game's current
// version from three public sources, and the time from a web time service.
namespace soup {

// Details of Workshop items (ids as decimal text), POSTed as the form "itemcount"
// (`count` as given, not derived from `codes`) and "publishedfileids[<i>]" per id.
// The answer's JSON whatever its status; a failed request (http::RequestError) or a
// body that is not JSON (nlohmann::json::exception) reaches the caller.
nlohmann::ordered_json get_steam_api_response(const QStringList& codes, int count = 1);

// Source name and the version it gave, or "no data"; always "GOG", "Wiki", "Steam" in
// this order. Each source is asked once; nothing is thrown.
using VersionSources = std::vector<std::pair<QString, QString>>;
VersionSources get_version_online();

// Whole minutes since the Unix epoch from the web time service; empty when 10 answers
// in a row were not a number with status 200, or the service could not be reached.
std::optional<long long> currentTimeInMinutes();

}  // namespace soup
