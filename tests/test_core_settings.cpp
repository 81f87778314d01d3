// The app's settings table: every key is read from settings.ini and from its environment
// variable alike, refuses a bad value from either with a problem naming the key, and is
// documented in the shipped file beside its variable.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"

namespace pt {
namespace {

// Drives the settings parser from one table that pairs a key with a good value, a test for that
// value and a bad value. Each row goes through the file route, as a one-line text for Parse, and
// the environment route, through a lookup that knows a single variable. Both start from default
// settings and leave the process-wide ones alone. AppSettings::Keys() links keys to variable names
// and is also used to find a key that has no row here or no line in the shipped file.
struct KeyCase {
  const char* key;
  const char* good;
  // Must be false for default settings, or the test could pass without the value having been read.
  std::function<bool(const AppSettings&)> took;  // the good value is in force
  const char* bad;
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. The bad paths contain a line break, and 1.5 is exact in a float, so comparing it with ==
// is sound.
const std::vector<KeyCase>& Cases() {
  static const std::vector<KeyCase> cases = {
      {"service_url", "https://scores.example.test/", [](const AppSettings& s) { return s.serviceUrl == "https://scores.example.test"; },
       "ftp://scores.example.test"},
      {"contact_email", "poems@example.test", [](const AppSettings& s) { return s.contactEmail == "poems@example.test"; },
       "no-at-sign"},
      {"version", "1.5", [](const AppSettings& s) { return s.version == 1.5f; }, "1.5beta"},
      {"device", "IOS", [](const AppSettings& s) { return s.device == "IOS"; }, "Windows"},
      {"local_server", "bin/poem-tiles-server", [](const AppSettings& s) { return s.localServer == "bin/poem-tiles-server"; },
       "bin/a\nb"},
      {"ca_file", "/etc/poem-tiles/ca.pem", [](const AppSettings& s) { return s.caFile == "/etc/poem-tiles/ca.pem"; },
       "/tmp/a\rb"},
      {"first_language", "eng", [](const AppSettings& s) { return s.firstLanguage == "eng"; }, "klingon"},
  };
  return cases;
}

// An unknown key is recorded as a failure and gives an empty name, so the calling test carries on
// to its other rows.
std::string EnvOf(const std::string& key) {
  for (const auto& [k, env] : AppSettings::Keys())
    if (k == key) return env;
  ADD_FAILURE() << "no setting " << key;
  return {};
}

AppSettings FromEnvironment(const std::string& var, const std::string& value, std::vector<std::string>& problems) {
  AppSettings s;
  // Other names look unset, so one variable is tried at a time. The returned pointer stays valid
  // because value outlives the call.
  s.ApplyEnvironment([&](const char* name) { return var == name ? value.c_str() : nullptr; }, &problems);
  return s;
}

TEST(SettingsTable, EveryKeyTakesAGoodValueFromTheFileAndFromItsVariable) {
  std::set<std::string> covered;
  for (const KeyCase& c : Cases()) {
    SCOPED_TRACE(c.key);
    covered.insert(c.key);
    std::vector<std::string> problems;
    EXPECT_TRUE(c.took(AppSettings::Parse(std::string(c.key) + " = " + c.good + "\n", &problems)));
    EXPECT_TRUE(c.took(FromEnvironment(EnvOf(c.key), c.good, problems)));
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_FALSE(c.took(AppSettings{})) << "the default already holds the case's value";
  }
  // The reverse check: a setting added to Keys() without a row in the table fails here.
  for (const auto& [key, env] : AppSettings::Keys()) EXPECT_TRUE(covered.count(key)) << "no case for the setting " << key;
}

TEST(SettingsTable, ABadValueFromEitherPlaceIsAProblemNamingTheKeyAndKeepsTheDefault) {
  for (const KeyCase& c : Cases()) {
    SCOPED_TRACE(c.key);
    const std::string bad = c.bad;
    const AppSettings defaults;
    std::vector<AppSettings> read;
    std::vector<std::string> problems;
    // A line of the file cannot hold a line break: such values only come from the environment.
    if (bad.find_first_of("\r\n") == std::string::npos) read.push_back(AppSettings::Parse(std::string(c.key) + " = " + bad, &problems));
    read.push_back(FromEnvironment(EnvOf(c.key), bad, problems));
    // One problem per route: two for an ordinary bad value, one for a value with a line break,
    // which skips the file. The assertion also stops the test before the wording is checked
    // against the wrong number of problems.
    ASSERT_EQ(problems.size(), read.size());
    for (const std::string& p : problems) EXPECT_TRUE(p.starts_with("setting " + std::string(c.key) + ": ")) << p;
    for (const AppSettings& s : read) {
      EXPECT_EQ(s.serviceUrl, defaults.serviceUrl);
      EXPECT_EQ(s.contactEmail, defaults.contactEmail);
      EXPECT_EQ(s.version, defaults.version);
      EXPECT_EQ(s.device, defaults.device);
      EXPECT_EQ(s.localServer, defaults.localServer);
      EXPECT_EQ(s.caFile, defaults.caFile);
    }
  }
}

TEST(SettingsTable, TheShippedFileShowsEveryKeyBesideItsVariable) {
  std::ifstream in(std::string(PT_ASSETS_DIR) + "/settings.ini");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> comment;  // key -> the comment on its line
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('='), hash = line.find('#');
    // Skips lines without '=' and those where a '#' comes before it. A missing '#' gives npos, the
    // largest value, so a setting without a comment is still taken.
    if (eq == std::string::npos || hash < eq || line.starts_with('#')) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    comment[key] = hash == std::string::npos ? "" : line.substr(hash);
  }
  for (const auto& [key, env] : AppSettings::Keys()) {
    // Asserted before the lookup below, because operator[] would quietly add an empty entry for a
    // missing key.
    ASSERT_TRUE(comment.count(key)) << "settings.ini has no line for " << key;
    EXPECT_NE(comment[key].find(env), std::string::npos) << key << "'s line does not name " << env;
  }
}

}  // namespace
}  // namespace pt
