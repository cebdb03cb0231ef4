#pragma once

#include <optional>
#include <string>
#include <vector>

namespace devserver {

// The zip entry the application looks for: "<site>.db", or for the magazine
// "brenmoss_<years joined by _>.db".
std::string siteDatabaseEntryName(const std::string &site, const std::vector<std::string> &years);

// A zip holding one database with the content database's posts, users and
// categories of that site (posts only of the given years for the magazine) and
// its layout marker.
std::optional<std::string> buildSiteDatabaseZip(const std::string &contentDbPath, const std::string &site,
                                                const std::vector<std::string> &years, std::string *error);

} // namespace devserver

#include <nlohmann/json.hpp>

namespace devserver {

// Rows of a read-only query on a database file, as JSON objects keyed by column
// (integers stay integers). Arguments bind as texts.
std::optional<std::vector<nlohmann::ordered_json>> readRows(const std::string &dbPath, const std::string &sql,
                                                            const std::vector<std::string> &args,
                                                            std::string *error);

} // namespace devserver
