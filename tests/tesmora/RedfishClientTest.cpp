// The Redfish client's own rules, table-driven: how links become paths on the endpoint, how
// credentials become a Basic header, and what of an answer it keeps. What the client does with a
// service (log-in, paging, retries, failures, leaks) is tested through the tool against the test
// server (tests/redfish/tool_cases.py).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "redfish/Client.h"
#include "transport/Transport.h"

namespace {

namespace Redfish = Tesmora::Redfish;
using Redfish::Json;
using Tesmora::Net::HttpRequest;
using Tesmora::Net::HttpResponse;

constexpr const char* kBmcEndpoint = "bmc.example.test:443";

TEST(RedfishClient, NormalisesPaths) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/redfish/v1/Systems/1/", "/redfish/v1/Systems/1"},
        {"/redfish/v1/Systems/1#/Status", "/redfish/v1/Systems/1"},
        {"/redfish/v1/Systems/1//", "/redfish/v1/Systems/1"},
        {"/redfish/v1", "/redfish/v1/"},
        {"/", "/"},
        {"/redfish/v1/Chassis/?$skip=2", "/redfish/v1/Chassis?$skip=2"},
        {"/redfish/v1/Chassis/Blade 1", "/redfish/v1/Chassis/Blade%201"},
        {"/redfish/v1/Chassis/Bay%201", "/redfish/v1/Chassis/Bay%201"},
        {"/redfish/v1/Chassis/K\xC3\xBC", "/redfish/v1/Chassis/K%C3%BC"},
        {"/redfish/v1/A<b>\"{}", "/redfish/v1/A%3Cb%3E%22%7B%7D"},
        {"/redfish/v1/Chassis/x-y_z.~!$&'()*+,;=:@", "/redfish/v1/Chassis/x-y_z.~!$&'()*+,;=:@"},
    };
    for (const auto& [link, path] : rows) {
        EXPECT_EQ(Redfish::NormalisePath(link), path) << link;
    }
}

// Every link is read as a path on the endpoint or refused: user information, another host or
// port, a scheme-relative link or a bare word would take the credentials elsewhere.
TEST(RedfishClient, TakesLinksAsPathsOnTheEndpointOnly) {
    const std::optional<std::string> refused;
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> rows = {
        {kBmcEndpoint, "/redfish/v1/Systems/1/", "/redfish/v1/Systems/1"},
        {kBmcEndpoint, "https://bmc.example.test:443/redfish/v1/Systems/1",
         "/redfish/v1/Systems/1"},
        {kBmcEndpoint, "HTTPS://BMC.example.test:443/redfish/v1?$skip=1", "/redfish/v1/?$skip=1"},
        {kBmcEndpoint, "https://bmc.example.test/redfish/v1/Chassis", "/redfish/v1/Chassis"},
        {kBmcEndpoint, "http://bmc.example.test:443", "/"},
        {"[fd00::7]:8443", "https://[fd00::7]:8443/redfish/v1/Chassis", "/redfish/v1/Chassis"},
        {"[fd00::7]:8443", "https://[fd00::7]/redfish/v1/Chassis", refused},
        {kBmcEndpoint, "/redfish/v1/@other.example.test:443/x",
         "/redfish/v1/@other.example.test:443/x"},
        {kBmcEndpoint, "@other.example.test:443/redfish/v1/Systems", refused},
        {kBmcEndpoint, "https://bmc.example.test:443@other.example.test/redfish/v1", refused},
        {kBmcEndpoint, "https://user:pw@bmc.example.test:443/redfish/v1", refused},
        {kBmcEndpoint, "https://bmc.example.test:4430/redfish/v1", refused},
        {kBmcEndpoint, "https://other.example.test:443/redfish/v1", refused},
        {kBmcEndpoint, "//other.example.test/redfish/v1", refused},
        {kBmcEndpoint, "https://bmc.example.test:443//other.example.test/x", refused},
        {kBmcEndpoint, "0", refused},
        {kBmcEndpoint, "redfish/v1/Systems", refused},
        {kBmcEndpoint, "", refused},
    };
    for (const auto& [endpoint, link, path] : rows) {
        EXPECT_EQ(Redfish::PathOnEndpoint(link, endpoint), path) << link;
    }
}

TEST(RedfishClient, EncodesBasicAuthorization) {
    const std::vector<std::pair<Redfish::Credentials, std::string>> rows = {
        {{"Aladdin", "open sesame"}, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {{"", ""}, "Basic Og=="},
        {{"u", ""}, "Basic dTo="},
        {{"ab", ""}, "Basic YWI6"},
    };
    for (const auto& [credentials, header] : rows) {
        EXPECT_EQ(Redfish::BasicAuthorization(credentials), header) << credentials.user;
    }
}

// A service without sessions (HTTP Basic) that answers its collection of systems with one body.
class OneAnswer : public Tesmora::Net::Transport {
public:
    explicit OneAnswer(std::string systems) : systems_(std::move(systems)) {}
    HttpResponse Send(const HttpRequest& request) override {
        const std::string body =
            request.target == "/redfish/v1/" ? R"({"RedfishVersion": "1.15.0"})" : systems_;
        return HttpResponse{200, {{"Content-Type", "application/json"}}, body};
    }

private:
    std::string systems_;
};

// Of each answer only what the mapping reads is kept; an answer nested deeper than 64 levels is
// refused before any tree is built, and what one scan keeps is bounded.
TEST(RedfishClient, KeepsOnlyWhatTheMappingReadsWithinItsBounds) {
    const auto nested = [](const std::string& property, int levels) {
        std::string text = "{\"Name\": \"n\", \"" + property + "\": ";
        for (int i = 1; i < levels; ++i) {
            text += "{\"Status\": ";
        }
        return text + "0" + std::string(levels - 1, '}') + "}";
    };
    std::string links = "{\"Name\": \"n\", \"RelatedItem\": [";
    for (int i = 0; i < 100; ++i) {
        links += std::string(i == 0 ? "" : ",") + "{\"@odata.id\": \"/redfish/v1/Chassis/1\"}";
    }
    links += "]}";
    const std::size_t plenty = std::size_t{64} << 20;
    const struct {
        const char* label;
        std::string body;
        std::size_t max_kept_bytes;
        const char* refused;  // what the error says; nullptr: read
    } rows[] = {
        {"64 levels, kept", nested("Status", 64), plenty, nullptr},
        {"65 levels", nested("Status", 65), plenty, "nests deeper than 64 levels"},
        {"65 levels in a dropped property", nested("Oem", 65), plenty,
         "nests deeper than 64 levels"},
        {"brackets inside strings",
         "{\"Name\": \"n\", \"Description\": \"" + std::string(100, '[') + "\\\"{\"}", plenty,
         nullptr},
        {"within the allowance", links, 40000, nullptr},
        {"beyond the allowance", links, 10000, "hold more than the 1 MiB a scan keeps"},
        {"a dropped property holds anything",
         R"({"Oem": {"Vendor": {"Name": "deep"}, "List": [1, 2, {"a": 1}]}, "Name": "n",
             "Status": {"State": "Enabled", "Health": "OK"},
             "Members": [{"@odata.id": "/m", "Extra": 1}]})",
         plenty, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Redfish::Policy policy;
        policy.max_kept_bytes = row.max_kept_bytes;
        Redfish::Client client(kBmcEndpoint, {"operator7", "pw"},
                               std::make_unique<OneAnswer>(row.body), policy, [](auto&&...) {});
        try {
            const Json& systems = client.Get("/redfish/v1/Systems");
            EXPECT_EQ(row.refused, nullptr);
            EXPECT_EQ(systems["Name"], "n");
            // Dropped while parsing: no mapping reads it.
            EXPECT_FALSE(systems.contains("Oem"));
            if (systems.contains("Members")) {
                EXPECT_EQ(systems, Json({{"Name", "n"},
                                         {"Status", {{"State", "Enabled"}}},
                                         {"Members", {{{"@odata.id", "/m"}}}}}));
            }
        } catch (const Redfish::Error& error) {
            ASSERT_NE(row.refused, nullptr) << error.what();
            EXPECT_EQ(error.cause(), Tesmora::Cause::kBadAnswer);
            EXPECT_NE(std::string(error.what()).find(row.refused), std::string::npos)
                << error.what();
        }
    }
}

// A collection of systems in pages, each linking the next, of which there are so many.
class Pages : public Tesmora::Net::Transport {
public:
    explicit Pages(int pages) : pages_(pages) {}
    HttpResponse Send(const HttpRequest& request) override {
        if (request.target == "/redfish/v1/") {
            return Answer(R"({"RedfishVersion": "1.15.0"})");
        }
        const std::size_t at = request.target.find("?page=");
        const int page = at == std::string::npos ? 1 : std::stoi(request.target.substr(at + 6));
        Json body = {{"Members", Json::array()}};
        if (page < pages_) {
            body["Members@odata.nextLink"] = "/redfish/v1/Systems?page=" + std::to_string(page + 1);
        }
        return Answer(body.dump());
    }

private:
    static HttpResponse Answer(std::string body) {
        return HttpResponse{200, {{"Content-Type", "application/json"}}, std::move(body)};
    }
    int pages_;
};

// A collection is read across as many pages as the bound allows, and refused beyond it.
TEST(RedfishClient, ReadsACollectionsPagesUpToTheBound) {
    for (const auto& [pages, read] : {std::pair{3, true}, std::pair{4, false}}) {
        SCOPED_TRACE(pages);
        Redfish::Policy policy;
        policy.max_pages = 3;
        Redfish::Client client(kBmcEndpoint, {"operator7", "pw"}, std::make_unique<Pages>(pages),
                               policy, [](auto&&...) {});
        try {
            EXPECT_TRUE(client.Members("/redfish/v1/Systems").empty());
            EXPECT_TRUE(read);
        } catch (const Redfish::Error& error) {
            EXPECT_FALSE(read) << error.what();
            EXPECT_EQ(error.cause(), Tesmora::Cause::kPagingLoop);
        }
    }
}

}  // namespace
