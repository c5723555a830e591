#include "cgi/request_guard.h"

#include <optional>
#include <string_view>

#include "cgi/action.h"
#include "gtest/gtest.h"

namespace vard {
namespace {

using Header = std::optional<std::string_view>;

TEST(RequestGuardTest, ChangingActions) {
  for (const char* action : {"AddUserDo", "mainscreendo", "Config", "CONFIG", "UnknownDo"}) {
    EXPECT_TRUE(IsChangingAction(action)) << action;
  }
  for (const char* action : {"", "MainScreen", "ViewLog", "Configs", "EditUser", "o"}) {
    EXPECT_FALSE(IsChangingAction(action)) << action;
  }
}

// The lock reads the same naming rule: an operation holds it exclusively, a page shares it.
TEST(RequestGuardTest, OperationsLockExclusively) {
  EXPECT_EQ(LockModeForAction("NTAccAddDo"), LockMode::kExclusive);
  EXPECT_EQ(LockModeForAction("bindadddo"), LockMode::kExclusive);
  for (const char* action : {"", "MainScreen", "Config", "o"}) {
    EXPECT_EQ(LockModeForAction(action), LockMode::kShared) << action;
  }
}

TEST(RequestGuardTest, OnlyAPostMayChange) {
  RequestSource source;
  for (const Header method : {Header(), Header("GET"), Header("HEAD"), Header("post")}) {
    source.method = method;
    EXPECT_EQ(CheckRequest("AddUserDo", source), GuardVerdict::kNotPosted);
    EXPECT_EQ(CheckRequest("EditUser", source), GuardVerdict::kAllowed);
  }
  source.method = "POST";
  EXPECT_EQ(CheckRequest("AddUserDo", source), GuardVerdict::kAllowed);
}

struct OriginCase {
  Header host, origin, referer, fetch_site;
  GuardVerdict verdict;
};

TEST(RequestGuardTest, SameOriginOnly) {
  constexpr GuardVerdict kOk = GuardVerdict::kAllowed;
  constexpr GuardVerdict kNo = GuardVerdict::kCrossSite;
  const Header none;
  const OriginCase cases[] = {
      {"127.0.0.1:8080", none, none, none, kOk},  // a script sends none of the headers
      {"127.0.0.1:8080", "http://127.0.0.1:8080", none, "same-origin", kOk},
      {"Admin.Example", "https://admin.example", none, none, kOk},  // TLS ended by a proxy
      {"admin.example:443", "https://admin.example", none, none, kOk},
      {"admin.example", "http://admin.example:80", none, "none", kOk},
      {"[::1]:8080", "http://[::1]:8080", none, none, kOk},
      {"127.0.0.1:8080", none, "http://127.0.0.1:8080/cgi-bin/vardadmin?Action=x#y", none, kOk},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", "http://evil.example/", none, kOk},
      {"127.0.0.1:8080", none, none, "cross-site", kNo},
      {"127.0.0.1:8080", "http://127.0.0.1:8080", none, "same-site", kNo},
      {"127.0.0.1:8080", "http://evil.example", none, none, kNo},
      {"127.0.0.1:8080", "http://127.0.0.1:8081", none, none, kNo},
      {"127.0.0.1:8080", "http://127.0.0.1", none, none, kNo},
      {"admin.example", "http://admin.example:8080", none, none, kNo},
      {"127.0.0.1:8080", "null", none, none, kNo},
      {"127.0.0.1:8080", "", none, none, kNo},
      {"127.0.0.1:8080", "127.0.0.1:8080", none, none, kNo},          // no scheme
      {"127.0.0.1:8080", "ftp://127.0.0.1:8080", none, none, kNo},    // odd scheme
      {"127.0.0.1:8080", "http://127.0.0.1:8080/", none, none, kNo},  // an origin has no path
      {"127.0.0.1:8080", "http://x@127.0.0.1:8080", none, none, kNo},
      {"127.0.0.1:8080", none, "http://127.0.0.1:8080@evil.example/", none, kNo},
      {"127.0.0.1:8080", none, "http://evil.example\\@127.0.0.1:8080/", none, kNo},
      {"127.0.0.1:8080", none, "http://evil.example/?http://127.0.0.1:8080", none, kNo},
      {"127.0.0.1:8080", "http://127.0.0.1:99999", none, none, kNo},
      {"127.0.0.1:8080", "http://127.0.0.1:0", none, none, kNo},
      {"[::1]:8080", "http://[::1]x:8080", none, none, kNo},
      {"[::1]:8080", "http://[::2]:8080", none, none, kNo},
      {none, "http://127.0.0.1:8080", none, none, kNo},
      {"evil.example@127.0.0.1:8080", "http://127.0.0.1:8080", none, none, kNo},
      {"127.0.0.1:80 80", "http://127.0.0.1:80", none, none, kNo},
  };
  for (const OriginCase& c : cases) {
    RequestSource source;
    source.method = "POST";
    source.host = c.host;
    source.origin = c.origin;
    source.referer = c.referer;
    source.fetch_site = c.fetch_site;
    EXPECT_EQ(CheckRequest("AddUserDo", source), c.verdict)
        << c.host.value_or("-") << " " << c.origin.value_or("-") << " " << c.referer.value_or("-")
        << " " << c.fetch_site.value_or("-");
    // A reading page is open to every origin.
    EXPECT_EQ(CheckRequest("ListAuthority", source), GuardVerdict::kAllowed);
  }
}

}  // namespace
}  // namespace vard
