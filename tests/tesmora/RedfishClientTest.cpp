// The Redfish client against a scripted transport: each test states what the service answers to
// each (method, target), then checks what the client sent, returned, threw and reported. Waits
// are recorded, never slept.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "redfish/Client.h"
#include "tesmora/Log.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Tesmora::Cause;
using Tesmora::Severity;
using Tesmora::Net::HttpHeader;
using Tesmora::Net::HttpRequest;
using Tesmora::Net::HttpResponse;
using Tesmora::Net::TransportFailure;
using Tesmora::Redfish::Json;
namespace Redfish = Tesmora::Redfish;

constexpr const char* kEndpoint = "bmc.example.test:443";
constexpr const char* kUser = "operator7";
// The quote must be escaped in the log-in body; neither text occurs in any scripted answer.
constexpr const char* kPassword = "Pw-7qz!Lm\"x";
constexpr const char* kToken = "tok-51c0ffee";
constexpr const char* kBasic = "Basic b3BlcmF0b3I3OlB3LTdxeiFMbSJ4";  // kUser:kPassword
constexpr const char* kRoot = "/redfish/v1/";
constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions";
constexpr const char* kSession = "/redfish/v1/SessionService/Sessions/7";
constexpr const char* kSystems = "/redfish/v1/Systems";
constexpr const char* kChassis = "/redfish/v1/Chassis";

struct Answer {
    int status = 200;
    std::string body;
    std::vector<HttpHeader> headers;
    std::optional<TransportFailure> failure;  // thrown instead of answering
};

Answer Body(int status, const Json& body, std::vector<HttpHeader> headers = {}) {
    headers.push_back({"Content-Type", "application/json"});
    return {status, body.dump(), std::move(headers), std::nullopt};
}
Answer Resource(const std::string& id) {
    return Body(200, {{"@odata.id", id}, {"Id", id}});
}
Answer Status(int status, std::vector<HttpHeader> headers = {}) {
    return {status, std::string(), std::move(headers), std::nullopt};
}
// A session opened: the token, and where the session is unless headers or body say otherwise.
Answer Opened(std::vector<HttpHeader> headers = {{"Location", kSession}},
              const Json& body = Json::object()) {
    headers.push_back({"X-Auth-Token", kToken});
    return Body(201, body, std::move(headers));
}
Answer Html() {
    return {
        200, "<html><body>Welcome</body></html>", {{"Content-Type", "text/html"}}, std::nullopt};
}
Answer Throws(TransportFailure failure) {
    return {0, std::string(), {}, failure};
}
Json Collection(const std::vector<std::string>& ids, const std::string& next = std::string()) {
    Json page = {{"Members", Json::array()}};
    for (const std::string& id : ids) {
        page["Members"].push_back({{"@odata.id", id}});
    }
    if (!next.empty()) {
        page["Members@odata.nextLink"] = next;
    }
    return page;
}

std::optional<std::string> HeaderOf(const HttpRequest& request, const std::string& name) {
    for (const HttpHeader& header : request.headers) {
        if (header.name == name) {
            return header.value;
        }
    }
    return std::nullopt;
}

// Shared with the test because the client owns the transport and logs out from its destructor.
struct Wire {
    std::map<std::pair<std::string, std::string>, std::deque<Answer>> answers;
    std::vector<HttpRequest> sent;

    // The answers to method + target in turn; the last one repeats.
    void On(const std::string& method, const std::string& target, std::vector<Answer> script) {
        answers[{method, target}] = std::deque<Answer>(script.begin(), script.end());
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const HttpRequest& request : sent) {
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }
    std::size_t Count(const std::string& method, const std::string& target) const {
        const std::vector<std::string> lines = Lines();
        return std::count(lines.begin(), lines.end(), method + " " + target);
    }
};

class ScriptedTransport : public Tesmora::Net::Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
    HttpResponse Send(const HttpRequest& request) override {
        wire_->sent.push_back(request);
        const auto found = wire_->answers.find({request.method, request.target});
        if (found == wire_->answers.end()) {
            ADD_FAILURE() << "unscripted request " << request.method << " " << request.target;
            return HttpResponse{404, {}, std::string()};
        }
        const Answer answer = found->second.front();
        if (found->second.size() > 1) {
            found->second.pop_front();
        }
        if (answer.failure) {
            throw Tesmora::Net::TransportError(*answer.failure, "scripted failure");
        }
        return HttpResponse{answer.status, answer.headers, answer.body};
    }

private:
    std::shared_ptr<Wire> wire_;
};

class KeepLines : public Tesmora::LogSink {
public:
    explicit KeepLines(std::vector<std::string>* lines) : lines_(lines) {}
    void Write(const Tesmora::LogRecord& record) override { lines_->push_back(record.text); }

private:
    std::vector<std::string>* lines_;
};

struct Report {
    Severity severity;
    Cause cause;
    std::string message;
    std::string missing;
};

// One client on a scripted wire that offers sessions (or, without them, Basic only). Every
// error text, hint, report and log line the client produces is kept and, once the client is
// gone, searched for the password and the token: every scenario doubles as a leak check.
struct Rig {
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    Redfish::Policy policy;
    std::vector<milliseconds> waits;
    std::vector<Report> reports;
    std::vector<std::string> said;
    Tesmora::ScopedLogSink log{std::make_shared<KeepLines>(&said), 9};
    std::unique_ptr<Redfish::Client> client;

    explicit Rig(bool sessions = true) {
        Json root = {{"@odata.id", kRoot}, {"RedfishVersion", "1.15.0"}};
        if (sessions) {
            root["Links"] = {{"Sessions", {{"@odata.id", kSessions}}}};
        }
        wire->On("GET", kRoot, {Body(200, root)});
        wire->On("POST", kSessions, {Opened()});
        wire->On("DELETE", kSession, {Status(204)});
    }
    ~Rig() {
        client.reset();
        for (const std::string& text : said) {
            // The password up to its quote: found whether a text holds it raw or JSON-escaped.
            for (const std::string& secret :
                 {std::string(kPassword, 9), std::string(kToken), std::string(kBasic + 6)}) {
                EXPECT_EQ(text.find(secret), std::string::npos)
                    << "leaks " << secret << ": " << text;
            }
        }
    }
    Redfish::Client& Client() {
        if (!client) {
            Redfish::Policy recorded = policy;
            recorded.sleep = [this](milliseconds wait) { waits.push_back(wait); };
            client = std::make_unique<Redfish::Client>(
                kEndpoint, Redfish::Credentials{kUser, kPassword},
                std::make_unique<ScriptedTransport>(wire), recorded,
                [this](Severity severity, Cause cause, const std::string& message,
                       const std::string& missing) {
                    reports.push_back({severity, cause, message, missing});
                    said.push_back(message);
                });
        }
        return *client;
    }
    // The cause of the Error that action throws; nullopt when it returns.
    std::optional<Cause> CauseOf(const std::function<void(Redfish::Client&)>& action) {
        try {
            action(Client());
        } catch (const Redfish::Error& error) {
            said.push_back(error.what());
            said.push_back(error.hint());
            return error.cause();
        }
        return std::nullopt;
    }
    std::size_t Warnings(Cause cause) const {
        return std::count_if(reports.begin(), reports.end(), [&](const Report& report) {
            return report.severity == Severity::kWarning && report.cause == cause;
        });
    }
};

constexpr std::optional<Cause> kFine;  // no Error thrown
const auto kGetSystems = [](Redfish::Client& client) { client.Get(kSystems); };

TEST(RedfishClient, LogsInUsesTheTokenAndClosesTheSessionOnce) {
    struct Row {
        const char* label;
        Answer login;
        const char* closes;  // the DELETE target, or nullptr when the session cannot be found
    };
    const std::vector<Row> rows = {
        {"relative Location", Opened(), kSession},
        {"absolute Location",
         Opened({{"Location", "https://" + std::string(kEndpoint) + kSession + "/"}}), kSession},
        {"@odata.id in the body", Opened({}, {{"@odata.id", kSession}}), kSession},
        {"nowhere", Opened({}), nullptr},
        {"a Location outside the collection",
         Opened({{"Location", "../AccountService/Accounts/1"}}), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.wire->On("POST", kSessions, {row.login});
        rig.wire->On("GET", kSystems, {Resource(kSystems)});
        EXPECT_EQ(rig.Client().Get(kSystems)["Id"], kSystems);
        const std::vector<std::string> expected = {
            "GET /redfish/v1/", std::string("POST ") + kSessions, std::string("GET ") + kSystems};
        ASSERT_EQ(rig.wire->Lines(), expected);
        const HttpRequest& root = rig.wire->sent[0];
        const HttpRequest& login = rig.wire->sent[1];
        const HttpRequest& get = rig.wire->sent[2];
        EXPECT_EQ(HeaderOf(root, "X-Auth-Token"), std::nullopt);
        EXPECT_EQ(HeaderOf(root, "Authorization"), std::nullopt);
        EXPECT_EQ(HeaderOf(login, "X-Auth-Token"), std::nullopt);
        EXPECT_EQ(HeaderOf(login, "Content-Type").value_or("").rfind("application/json", 0), 0u);
        EXPECT_EQ(Json::parse(login.body), (Json{{"UserName", kUser}, {"Password", kPassword}}));
        EXPECT_EQ(HeaderOf(get, "X-Auth-Token"), kToken);
        EXPECT_EQ(HeaderOf(get, "Authorization"), std::nullopt);

        rig.client->Close();
        rig.client->Close();
        rig.client.reset();  // the destructor closes too
        if (row.closes != nullptr) {
            ASSERT_EQ(rig.wire->sent.size(), 4u);
            EXPECT_EQ(rig.wire->Lines().back(), std::string("DELETE ") + row.closes);
            EXPECT_EQ(HeaderOf(rig.wire->sent.back(), "X-Auth-Token"), kToken);
            EXPECT_TRUE(rig.reports.empty());
        } else {
            EXPECT_EQ(rig.wire->sent.size(), 3u);
            EXPECT_EQ(rig.Warnings(Cause::kSession), 1u);
        }
    }
}

TEST(RedfishClient, RootThatWantsCredentialsIsReadAfterLoggingIn) {
    for (const int status : {401, 403}) {
        Rig rig;
        rig.wire->On("GET", kRoot, {Status(status), Body(200, {{"RedfishVersion", "1.6.0"}})});
        EXPECT_EQ(rig.Client().Root()["RedfishVersion"], "1.6.0");
        const std::vector<std::string> expected = {
            "GET /redfish/v1/", std::string("POST ") + kSessions, "GET /redfish/v1/"};
        ASSERT_EQ(rig.wire->Lines(), expected) << status;
        EXPECT_EQ(HeaderOf(rig.wire->sent[2], "X-Auth-Token"), kToken);
    }
}

TEST(RedfishClient, FallsBackToBasicWhereTheServiceOffersNoSessions) {
    struct Row {
        const char* label;
        bool sessions_in_root;
        int login_status;
    };
    for (const Row& row : std::vector<Row>{{"no Links.Sessions", false, 0},
                                           {"POST 404", true, 404},
                                           {"POST 405", true, 405},
                                           {"POST 501", true, 501}}) {
        SCOPED_TRACE(row.label);
        Rig rig(row.sessions_in_root);
        rig.wire->On("POST", kSessions, {Status(row.login_status)});
        rig.wire->On("GET", kSystems, {Resource(kSystems)});
        rig.Client().Get(kSystems);
        EXPECT_EQ(rig.wire->Count("POST", kSessions), row.sessions_in_root ? 1u : 0u);
        const HttpRequest& get = rig.wire->sent.back();
        EXPECT_EQ(HeaderOf(get, "Authorization"), kBasic);
        EXPECT_EQ(HeaderOf(get, "X-Auth-Token"), std::nullopt);
        const std::size_t sent = rig.wire->sent.size();
        rig.client.reset();
        EXPECT_EQ(rig.wire->sent.size(), sent) << "nothing to log out of";
        EXPECT_TRUE(rig.waits.empty());
    }
}

TEST(RedfishClient, RefusedLogInEndsTheClientWithoutFurtherRequests) {
    struct Row {
        const char* label;
        bool sessions;
        int status;  // of the log-in POST, or of the first Basic GET
    };
    for (const Row& row : std::vector<Row>{
             {"session 401", true, 401}, {"session 403", true, 403}, {"basic 401", false, 401}}) {
        SCOPED_TRACE(row.label);
        Rig rig(row.sessions);
        rig.wire->On("POST", kSessions, {Status(row.status)});
        rig.wire->On("GET", kSystems, {Status(row.status)});
        EXPECT_EQ(rig.CauseOf(kGetSystems), Cause::kAuthentication);
        const std::size_t sent = rig.wire->sent.size();
        EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Get(kChassis); }), Cause::kAuthentication);
        EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Members(kChassis); }),
                  Cause::kAuthentication);
        EXPECT_EQ(rig.wire->sent.size(), sent);
        EXPECT_EQ(rig.wire->Count("POST", kSessions), row.sessions ? 1u : 0u);
    }
}

TEST(RedfishClient, TellsWhatIsNoRedfishService) {
    struct Row {
        const char* label;
        Answer root;
        std::optional<Cause> cause;
    };
    const std::vector<Row> rows = {
        {"404", Status(404), Cause::kWrongService},
        {"an HTML page", Html(), Cause::kWrongService},
        {"JSON that is no service root", Body(200, {{"status", "ok"}}), Cause::kWrongService},
        {"a JSON array", Body(200, Json::array({1, 2})), Cause::kWrongService},
        {"a service root by its type alone",
         Body(200, {{"@odata.type", "#ServiceRoot.v1_9_0.ServiceRoot"}}), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.wire->On("GET", kRoot, {row.root});
        EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Root(); }), row.cause);
        if (row.cause) {
            EXPECT_EQ(rig.CauseOf(kGetSystems), row.cause);
            EXPECT_EQ(rig.wire->sent.size(), 1u) << "an ended client sends nothing";
        }
    }
}

TEST(RedfishClient, FetchesEachResourceOnceWhateverTheLinkAddsToItsPath) {
    Rig rig;
    const std::string system = "/redfish/v1/Systems/1";
    rig.wire->On("GET", system, {Resource(system)});
    rig.wire->On("GET", system + "?$select=Id", {Resource(system + "?$select=Id")});
    Redfish::Client& client = rig.Client();
    const Json* first = &client.Get(system);
    for (const std::string& link : {system + "/", system + "#/Status", system + "//#/Id"}) {
        EXPECT_EQ(&client.Get(link), first) << link;
    }
    EXPECT_NE(&client.Get(system + "?$select=Id"), first);
    EXPECT_EQ(&client.Get("/redfish/v1"), &client.Root());
    EXPECT_EQ(&client.Get(kRoot), &client.Root());
    EXPECT_EQ(rig.wire->Count("GET", system), 1u);
    EXPECT_EQ(rig.wire->Count("GET", system + "?$select=Id"), 1u);
    EXPECT_EQ(rig.wire->Count("GET", kRoot), 1u);
}

// A member that cannot be read fails the reading, naming each, once the others are read; or,
// under Policy.partial, is left out with a warning that names it as missing.
TEST(RedfishClient, ReadsMembersAcrossPagesEachOnceNamingUnreadableOnes) {
    const std::string a = "/redfish/v1/Chassis/A", b = "/redfish/v1/Chassis/B",
                      e = "/redfish/v1/Chassis/E", gone = "/redfish/v1/Chassis/Gone",
                      gone_for_good = "/redfish/v1/Chassis/Gone410",
                      html = "/redfish/v1/Chassis/Html";
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial" : "whole");
        Rig rig;
        rig.policy.partial = partial;
        Json first = Collection({a, b, a + "/", gone, html}, std::string(kChassis) + "?$skip=5");
        first["Members"].push_back({{"Name", "no link"}});
        first["Members@odata.count"] = 99;
        rig.wire->On("GET", kChassis, {Body(200, first)});
        rig.wire->On("GET", std::string(kChassis) + "?$skip=5",
                     {Body(200, Collection({e, b, gone_for_good}))});
        for (const std::string& id : {a, b, e}) {
            rig.wire->On("GET", id, {Resource(id)});
        }
        rig.wire->On("GET", gone, {Status(404)});
        rig.wire->On("GET", gone_for_good, {Status(410)});
        rig.wire->On("GET", html, {Html()});

        std::vector<std::string> ids;
        std::string failure;
        try {
            for (const Json* member : rig.Client().Members(std::string(kChassis) + "/")) {
                ids.push_back(member->at("Id").get<std::string>());
            }
        } catch (const Redfish::Error& error) {
            failure = error.what();
        }
        for (const std::string& id : {a, b, e, gone, html, gone_for_good}) {
            EXPECT_EQ(rig.wire->Count("GET", id), 1u) << id;
        }
        std::vector<std::string> missing;
        for (const Report& report : rig.reports) {
            if (!report.missing.empty()) {
                missing.push_back(report.missing);
            }
        }
        if (partial) {
            EXPECT_EQ(ids, (std::vector<std::string>{a, b, e}));
            EXPECT_EQ(missing, (std::vector<std::string>{"a member without @odata.id", gone, html,
                                                         gone_for_good}));
            EXPECT_EQ(rig.Warnings(Cause::kMissingResource), 2u);
            EXPECT_EQ(rig.Warnings(Cause::kBadAnswer), 2u);
        } else {
            EXPECT_TRUE(ids.empty());
            EXPECT_TRUE(missing.empty());
            EXPECT_NE(failure.find("4 of the members of /redfish/v1/Chassis could not be read"),
                      std::string::npos)
                << failure;
            for (const std::string& named :
                 {gone, html, gone_for_good, std::string("no @odata.id")}) {
                EXPECT_NE(failure.find(named), std::string::npos) << named;
            }
        }
    }
    Rig rig;
    rig.wire->On("GET", kChassis, {Body(200, Collection({a}))});
    rig.wire->On("GET", a, {Resource(a)});
    EXPECT_EQ(rig.Client().FirstMember(kChassis), &rig.Client().Get(a));
    rig.wire->On("GET", kSystems, {Body(200, Collection({}))});
    EXPECT_EQ(rig.Client().FirstMember(kSystems), nullptr);
    // A refusal is no missing member: it ends the whole reading.
    rig.wire->On("GET", "/redfish/v1/Managers", {Body(200, Collection({a, "/redfish/v1/M/1"}))});
    rig.wire->On("GET", "/redfish/v1/M/1", {Status(401)});
    EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Members("/redfish/v1/Managers"); }),
              Cause::kAuthentication);
}

TEST(RedfishClient, StopsPagesThatLoopAndStaysUsable) {
    const std::string page2 = std::string(kChassis) + "?$skip=1";
    const std::string page3 = std::string(kChassis) + "?$skip=2";
    struct Row {
        const char* label;
        std::string next_of_first, next_of_second;
        std::size_t max_pages;
    };
    for (const Row& row :
         std::vector<Row>{{"back to the first", page2, std::string(kChassis) + "/", 100},
                          {"a page naming itself", kChassis, "", 100},
                          {"more pages than allowed", page2, page3, 2}}) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.policy.max_pages = row.max_pages;
        rig.wire->On("GET", kChassis, {Body(200, Collection({}, row.next_of_first))});
        rig.wire->On("GET", page2, {Body(200, Collection({}, row.next_of_second))});
        rig.wire->On("GET", page3, {Body(200, Collection({}))});
        rig.wire->On("GET", kSystems, {Resource(kSystems)});
        EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Members(kChassis); }), Cause::kPagingLoop);
        EXPECT_EQ(rig.wire->Count("GET", page3), 0u);
        EXPECT_EQ(rig.CauseOf(kGetSystems), std::nullopt);
    }
}

std::string HttpDate(std::time_t at) {
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&at));
    return text;
}

TEST(RedfishClient, RetriesWhatMaySucceedAndWaitsAsAsked) {
    const Answer lost = Throws(TransportFailure::kConnectionLost);
    const auto busy = [](const char* after) { return Status(503, {{"Retry-After", after}}); };
    const char* const past = "Sun, 06 Nov 1994 08:49:37 GMT";
    const char* const far = "Fri, 31 Dec 2100 23:59:59 GMT";
    const Answer empty_token =
        Body(201, Json::object(), {{"Location", kSession}, {"X-Auth-Token", ""}});
    struct Row {
        const char* label;
        bool login;    // the log-in POST answers first, else the GET of kSystems
        Answer first;  // then success, unless always
        bool always;
        std::optional<Cause> cause;
        std::vector<milliseconds> waits;  // each attempt after the first waits once
    };
    const std::vector<Row> rows = {
        {"lost connection, then 200", false, lost, false, kFine, {500ms}},
        {"lost every time", false, lost, true, Cause::kUnreachable, {500ms, 1000ms}},
        {"cut short, then 200", false, Throws(TransportFailure::kTruncated), false, kFine, {500ms}},
        {"500, then 200", false, Status(500), false, kFine, {500ms}},
        {"500 every time", false, Status(500), true, Cause::kServiceError, {500ms, 1000ms}},
        {"429 without Retry-After", false, Status(429), false, kFine, {500ms}},
        {"Retry-After 7", false, busy("7"), false, kFine, {7s}},
        {"Retry-After the time-out", false, busy("30"), false, kFine, {30s}},
        {"Retry-After beyond it", false, busy("31"), false, Cause::kServiceError, {}},
        {"Retry-After ten digits", false, busy("9999999999"), false, Cause::kServiceError, {}},
        {"Retry-After a past date", false, busy(past), false, kFine, {0ms}},
        {"Retry-After a far date", false, busy(far), false, Cause::kServiceError, {}},
        {"Retry-After unreadable", false, busy("soon"), false, kFine, {500ms}},
        {"time-out", false, Throws(TransportFailure::kTimedOut), false, Cause::kTimeout, {}},
        {"log-in, lost connection", true, lost, false, Cause::kUnreachable, {}},
        {"log-in answered 500", true, Status(500), false, Cause::kServiceError, {}},
        {"log-in with an empty token", true, empty_token, false, Cause::kServiceError, {}},
        // A session limit: no wait lifts it, HTTP Basic stands in (the GET then succeeds).
        {"log-in answered 503", true, Status(503), false, kFine, {}},
        {"log-in answered 503 asking to wait", true, busy("7"), false, kFine, {7s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.policy.retries = 2;
        rig.policy.first_backoff = 500ms;
        rig.policy.timeout = 30s;
        const std::string method = row.login ? "POST" : "GET";
        const std::string target = row.login ? kSessions : kSystems;
        const Answer then = row.login ? Opened() : Resource(kSystems);
        rig.wire->On("GET", kSystems, {Resource(kSystems)});
        rig.wire->On(
            method, target,
            row.always ? std::vector<Answer>{row.first} : std::vector<Answer>{row.first, then});
        EXPECT_EQ(rig.CauseOf(kGetSystems), row.cause);
        EXPECT_EQ(rig.waits, row.waits);
        EXPECT_EQ(rig.wire->Count(method, target), row.waits.size() + 1);
    }
}

TEST(RedfishClient, WaitsUntilTheDateRetryAfterNames) {
    Rig rig;
    rig.wire->On(
        "GET", kSystems,
        {Status(503, {{"Retry-After", HttpDate(std::time(nullptr) + 20)}}), Resource(kSystems)});
    EXPECT_EQ(rig.CauseOf(kGetSystems), std::nullopt);
    ASSERT_EQ(rig.waits.size(), 1u);
    // Generous: the clock may tick between writing the date and reading it.
    EXPECT_GE(rig.waits[0], 15s);
    EXPECT_LE(rig.waits[0], 20s);
}

// A deadline or a cancellation stops the requests that follow it, not the log-out: the session
// must not be left open because the endpoint was slow or the run is stopping. The clock moves on
// 10 ms with each request sent; root, log-in and Systems take the first three turns.
TEST(RedfishClient, StopsAtTheDeadlineOrWhenCancelledAndStillLogsOut) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start{};
    struct Row {
        const char* label;
        std::optional<milliseconds> deadline;  // after start
        std::size_t cancel_after = 0;          // requests sent; 0: never
        Answer systems;                        // the answer to GET kSystems
        std::vector<std::string> sent;         // before the log-out
        const char* message;                   // of the error, for the Get of kChassis
        std::vector<milliseconds> waits;
    };
    const std::string root = "GET /redfish/v1/", login = std::string("POST ") + kSessions,
                      systems = std::string("GET ") + kSystems;
    const std::vector<std::string> three = {root, login, systems},
                                   four = {root, login, systems, "GET /redfish/v1/Chassis"},
                                   five = {root, login, systems, systems, four.back()};
    const Answer fine = Resource(kSystems), failing = Status(500);
    const auto none = std::nullopt;
    const std::vector<Row> rows = {
        {"deadline before any request", 0ms, 0, fine, {}, "ran out", {}},
        {"deadline after three", 25ms, 0, fine, three, "ran out before /redfish/v1/C", {}},
        {"back-off past the deadline", 25ms, 0, failing, three, "ran out before /redfish/v1/S", {}},
        {"cancelled after three", none, 3, fine, three, "cancelled before /redfish/v1/C", {}},
        {"cancelled, then back-off", none, 3, failing, three, "cancelled before /redfish/v1/S", {}},
        {"deadline far enough", 1000ms, 0, fine, four, nullptr, {}},
        {"back-off within it", 1000ms, 0, failing, five, nullptr, {500ms}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        const Wire* wire = rig.wire.get();
        rig.policy.now = [wire, start] { return start + 10ms * wire->sent.size(); };
        if (row.deadline) {
            rig.policy.deadline = start + *row.deadline;
        }
        if (row.cancel_after > 0) {
            rig.policy.cancelled = [wire, &row] { return wire->sent.size() >= row.cancel_after; };
        }
        rig.wire->On("GET", kSystems, {row.systems, Resource(kSystems)});
        rig.wire->On("GET", kChassis, {Resource(kChassis)});
        rig.CauseOf(kGetSystems);
        const std::optional<Cause> cause = rig.CauseOf([](Redfish::Client& c) { c.Get(kChassis); });
        if (row.message != nullptr) {
            EXPECT_EQ(cause, Cause::kTimeout);
            EXPECT_NE(rig.said[rig.said.size() - 2].find(row.message), std::string::npos)
                << rig.said[rig.said.size() - 2];
            // The client has ended: nothing more goes out, however much is asked.
            EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Members(kChassis); }),
                      Cause::kTimeout);
        } else {
            EXPECT_EQ(cause, std::nullopt);
        }
        EXPECT_EQ(rig.wire->Lines(), row.sent);
        EXPECT_EQ(rig.waits, row.waits);
        rig.client->Close();
        const bool logged_in = row.sent.size() > 1;
        EXPECT_EQ(rig.wire->Count("DELETE", kSession), logged_in ? 1u : 0u);
        // No request is given longer than what is left; the log-out its own short limit.
        for (std::size_t i = 0; i < rig.wire->sent.size(); ++i) {
            const HttpRequest& request = rig.wire->sent[i];
            const milliseconds left =
                row.deadline ? std::min<milliseconds>(*row.deadline - 10ms * static_cast<int>(i),
                                                      rig.policy.timeout)
                             : rig.policy.timeout;
            EXPECT_EQ(request.timeout, request.method == "DELETE" ? rig.policy.log_out_limit : left)
                << request.method << " " << request.target;
        }
    }
}

// Without a sleep of the caller's, the client's own wait ends soon after a cancellation instead
// of sitting out what the service asked for. Generous bound: the wait asked is 30 s.
TEST(RedfishClient, OwnWaitEndsWhenCancelled) {
    auto wire = std::make_shared<Wire>();
    wire->On("GET", kRoot, {Body(200, {{"RedfishVersion", "1.15.0"}})});
    wire->On("GET", kSystems, {Status(503, {{"Retry-After", "30"}}), Resource(kSystems)});
    Redfish::Policy policy;
    std::atomic<bool> cancelled{false};
    policy.cancelled = [&cancelled] { return cancelled.load(); };
    Redfish::Client client(kEndpoint, Redfish::Credentials{kUser, kPassword},
                           std::make_unique<ScriptedTransport>(wire), policy,
                           [](Severity, Cause, const std::string&, const std::string&) {});
    std::thread canceller([&cancelled] {
        std::this_thread::sleep_for(200ms);
        cancelled = true;
    });
    const auto started = std::chrono::steady_clock::now();
    std::optional<Cause> cause;
    try {
        client.Get(kSystems);
    } catch (const Redfish::Error& error) {
        cause = error.cause();
    }
    canceller.join();
    EXPECT_EQ(cause, Cause::kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(wire->Count("GET", kSystems), 1u);
}

// A service root that keeps failing is a service error, which a later attempt may get past,
// not a verdict that no Redfish service is there.
TEST(RedfishClient, ServiceRootThatKeepsFailingIsAServiceError) {
    Rig rig;
    rig.wire->On("GET", kRoot,
                 {Status(503), Status(503), Status(503), Body(200, {{"RedfishVersion", "1.0.0"}})});
    EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Root(); }), Cause::kServiceError);
    EXPECT_EQ(rig.wire->Count("GET", kRoot), 3u);
    EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Root(); }), std::nullopt);
}

TEST(RedfishClient, FollowsRedirectsOnlyWithinTheSameHostAndPort) {
    const std::string moved = "/redfish/v1/Systems2", self = "https://" + std::string(kEndpoint);
    struct Row {
        const char* label;
        int status;
        std::string location;  // none when empty
        std::optional<Cause> cause;
    };
    const std::vector<Row> rows = {
        {"relative", 301, moved, kFine},
        {"same host, absolute", 307, self + moved + "/", kFine},
        {"another host", 302, "https://other.example.test" + moved, Cause::kRedirect},
        {"another port", 308, self + "0" + moved, Cause::kRedirect},
        {"user-info trick", 301, self + "@other.example.test" + moved, Cause::kRedirect},
        {"scheme-relative", 303, "//other.example.test" + moved, Cause::kRedirect},
        {"no Location", 302, "", Cause::kRedirect},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.wire->On("GET", kSystems,
                     {row.location.empty() ? Status(row.status)
                                           : Status(row.status, {{"Location", row.location}})});
        rig.wire->On("GET", moved, {Resource(moved)});
        EXPECT_EQ(rig.CauseOf([&](Redfish::Client& c) { EXPECT_EQ(c.Get(kSystems)["Id"], moved); }),
                  row.cause);
        EXPECT_EQ(rig.wire->Count("GET", moved), row.cause ? 0u : 1u);
        if (!row.cause) {
            EXPECT_EQ(HeaderOf(rig.wire->sent.back(), "X-Auth-Token"), kToken);
        }
    }

    Rig rig;
    rig.policy.max_redirects = 3;
    rig.wire->On("GET", "/a", {Status(302, {{"Location", "/b"}})});
    rig.wire->On("GET", "/b", {Status(302, {{"Location", "/a"}})});
    EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Get("/a"); }), Cause::kRedirect);
    EXPECT_EQ(rig.wire->Count("GET", "/a") + rig.wire->Count("GET", "/b"), 4u);
}

TEST(RedfishClient, TellsEachTransportFailureItsCauseAndWhetherTheClientEnds) {
    struct Row {
        TransportFailure failure;
        Cause cause;
        std::size_t attempts;
        bool ends;
    };
    const std::vector<Row> rows = {
        {TransportFailure::kNameNotResolved, Cause::kNameNotResolved, 1, true},
        {TransportFailure::kConnectFailed, Cause::kUnreachable, 1, true},
        {TransportFailure::kTlsFailed, Cause::kTls, 1, true},
        {TransportFailure::kCertificate, Cause::kCertificate, 1, true},
        {TransportFailure::kTimedOut, Cause::kTimeout, 1, true},
        {TransportFailure::kConnectionLost, Cause::kUnreachable, 3, true},
        {TransportFailure::kTruncated, Cause::kBadAnswer, 3, false},
        {TransportFailure::kTooLarge, Cause::kBadAnswer, 1, false},
        {TransportFailure::kMalformed, Cause::kWrongService, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.failure));
        Rig rig;
        rig.wire->On("GET", kSystems, {Throws(row.failure)});
        rig.wire->On("GET", kChassis, {Resource(kChassis)});
        EXPECT_EQ(rig.CauseOf(kGetSystems), row.cause);
        EXPECT_EQ(rig.wire->Count("GET", kSystems), row.attempts);
        EXPECT_EQ(rig.CauseOf([](Redfish::Client& c) { c.Get(kChassis); }),
                  row.ends ? std::optional<Cause>(row.cause) : std::nullopt);
        EXPECT_EQ(rig.wire->Count("GET", kChassis), row.ends ? 0u : 1u);
    }
}

// The Rig checks the texts; these are the paths that handle the session and its credentials.
TEST(RedfishClient, KeepsPasswordAndTokenOutOfEveryTextWhenThingsGoWrong) {
    struct Row {
        const char* label;
        Answer login;
        Answer logout;
        std::size_t warnings;
    };
    const Answer created = Opened();
    for (const Row& row : std::vector<Row>{
             {"log-out answered 500", created, Status(500), 1},
             {"log-out unreachable", created, Throws(TransportFailure::kConnectFailed), 1},
             {"log-out of a session already gone", created, Status(404), 0},
             {"log-in refused", Status(401), Status(204), 0},
             {"log-in without a token", Body(201, {}, {{"Location", kSession}}), Status(204), 0},
         }) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.wire->On("POST", kSessions, {row.login});
        rig.wire->On("DELETE", kSession, {row.logout});
        rig.wire->On("GET", kSystems, {Resource(kSystems)});
        rig.CauseOf(kGetSystems);
        rig.client->Close();
        EXPECT_EQ(rig.Warnings(Cause::kSession), row.warnings);
    }
}

TEST(RedfishClient, NormalisesPaths) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/redfish/v1/Systems/1/", "/redfish/v1/Systems/1"},
        {"/redfish/v1/Systems/1#/Status", "/redfish/v1/Systems/1"},
        {"/redfish/v1/Systems/1//", "/redfish/v1/Systems/1"},
        {"/redfish/v1", "/redfish/v1/"},
        {"/redfish/v1//", "/redfish/v1/"},
        {"/redfish/v1/", "/redfish/v1/"},
        {"/", "/"},
        {"/redfish/v1/Chassis/?$skip=2", "/redfish/v1/Chassis?$skip=2"},
        {"/redfish/v1/Chassis?x=a/#frag", "/redfish/v1/Chassis?x=a/"},
        {"/redfish/v1/Chassis?$filter=Id eq 'a'", "/redfish/v1/Chassis?$filter=Id%20eq%20'a'"},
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
    struct Row {
        const char* label;
        std::string body;
        std::size_t max_kept_bytes;
        const char* refused;  // what the error says; nullptr: read
    };
    const std::size_t plenty = std::size_t{64} << 20;
    const std::vector<Row> rows = {
        {"64 levels, kept", nested("Status", 64), plenty, nullptr},
        {"65 levels", nested("Status", 65), plenty, "nests deeper than 64 levels"},
        {"65 levels in a dropped property", nested("Oem", 65), plenty,
         "nests deeper than 64 levels"},
        {"brackets inside strings",
         "{\"Name\": \"n\", \"Description\": \"" + std::string(100, '[') + "\\\"{\"}", plenty,
         nullptr},
        {"within the allowance", links, 40000, nullptr},
        {"beyond the allowance", links, 10000, "hold more than the 1 MiB a scan keeps"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.policy.max_kept_bytes = row.max_kept_bytes;
        rig.wire->On("GET", kSystems, {Answer{200, row.body, {}, std::nullopt}});
        const std::optional<Cause> cause = rig.CauseOf([](Redfish::Client& c) {
            const Json& systems = c.Get(kSystems);
            EXPECT_EQ(systems["Name"], "n");
            // Dropped while parsing: no mapping reads it.
            EXPECT_FALSE(systems.contains("Oem"));
        });
        if (row.refused != nullptr) {
            EXPECT_EQ(cause, Cause::kBadAnswer);
            EXPECT_NE(rig.said[rig.said.size() - 2].find(row.refused), std::string::npos)
                << rig.said[rig.said.size() - 2];
        } else {
            EXPECT_EQ(cause, std::nullopt);
        }
    }
    // A dropped property holds anything; what is kept is what the mapping reads.
    Rig rig;
    rig.wire->On(
        "GET", kSystems,
        {Body(200, {{"Oem", {{"Vendor", {{"Name", "deep"}}}, {"List", {1, 2, {{"a", 1}}}}}},
                    {"Name", "n"},
                    {"Status", {{"State", "Enabled"}, {"Health", "OK"}}},
                    {"Members", {{{"@odata.id", "/m"}, {"Extra", 1}}}}})});
    const Json& systems = rig.Client().Get(kSystems);
    EXPECT_EQ(systems, Json({{"Name", "n"},
                             {"Status", {{"State", "Enabled"}}},
                             {"Members", {{{"@odata.id", "/m"}}}}}));
}

// Every link is read as a path on the endpoint or refused: user information, another host or
// port, a scheme-relative link or a bare word would take the credentials elsewhere.
TEST(RedfishClient, TakesLinksAsPathsOnTheEndpointOnly) {
    const std::optional<std::string> refused;
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> rows = {
        {kEndpoint, "/redfish/v1/Systems/1/", "/redfish/v1/Systems/1"},
        {kEndpoint, "https://bmc.example.test:443/redfish/v1/Systems/1", "/redfish/v1/Systems/1"},
        {kEndpoint, "HTTPS://BMC.example.test:443/redfish/v1?$skip=1", "/redfish/v1/?$skip=1"},
        {kEndpoint, "https://bmc.example.test/redfish/v1/Chassis", "/redfish/v1/Chassis"},
        {kEndpoint, "http://bmc.example.test:443", "/"},
        {"[fd00::7]:8443", "https://[fd00::7]:8443/redfish/v1/Chassis", "/redfish/v1/Chassis"},
        {"[fd00::7]:8443", "https://[fd00::7]/redfish/v1/Chassis", refused},
        {kEndpoint, "/redfish/v1/@other.example.test:443/x",
         "/redfish/v1/@other.example.test:443/x"},
        {kEndpoint, "@other.example.test:443/redfish/v1/Systems", refused},
        {kEndpoint, "https://bmc.example.test:443@other.example.test/redfish/v1", refused},
        {kEndpoint, "https://user:pw@bmc.example.test:443/redfish/v1", refused},
        {kEndpoint, "https://bmc.example.test:4430/redfish/v1", refused},
        {kEndpoint, "https://other.example.test:443/redfish/v1", refused},
        {kEndpoint, "//other.example.test/redfish/v1", refused},
        {kEndpoint, "https://bmc.example.test:443//other.example.test/x", refused},
        {kEndpoint, "0", refused},
        {kEndpoint, "redfish/v1/Systems", refused},
        {kEndpoint, "", refused},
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
        {{"\xC3\xBC", "x"}, "Basic w7w6eA=="},
        {{kUser, kPassword}, kBasic},
    };
    for (const auto& [credentials, header] : rows) {
        EXPECT_EQ(Redfish::BasicAuthorization(credentials), header) << credentials.user;
    }
}

}  // namespace
