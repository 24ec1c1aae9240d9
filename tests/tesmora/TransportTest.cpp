// The platform's transport (libcurl on Linux, WinHTTP under Wine) against the project's test
// Redfish server, which tests/redfish/with_server.py starts and names in QUENDAL_REDFISH_SERVER,
// and against small listeners of the test's own for peers that do not speak HTTP(S).
//
// The server's control endpoints switch faults and report what it saw. They are reached as
// "localhost", the cases as "127.0.0.1": Wine's WinHTTP pools connections per process by host
// name, and the server leaves a connection out of its count when a control request opened it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "transport/Transport.h"

#include <zlib.h>

#include <optional>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Tesmora::Net {

// Failure kinds by name in the test's messages.
void PrintTo(TransportFailure failure, std::ostream* out) {
    static const char* const names[] = {"kNameNotResolved", "kConnectFailed", "kTlsFailed",
                                        "kCertificate",     "kTimedOut",      "kConnectionLost",
                                        "kTruncated",       "kTooLarge",      "kMalformed"};
    *out << names[static_cast<int>(failure)];
}

}  // namespace Tesmora::Net

namespace {

using namespace Tesmora::Net;
using Json = nlohmann::json;
using Seconds = std::chrono::duration<double>;

#ifdef _WIN32
using Socket = SOCKET;
using AddressLength = int;
constexpr int kSendFlags = 0;
void CloseSocket(Socket socket) {
    closesocket(socket);
}
void SetReceiveTimeout(Socket socket, int milliseconds) {
    const DWORD value = static_cast<DWORD>(milliseconds);
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
               sizeof value);
}
const bool kWinsockStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using Socket = int;
using AddressLength = socklen_t;
constexpr int kSendFlags = MSG_NOSIGNAL;
void CloseSocket(Socket socket) {
    close(socket);
}
void SetReceiveTimeout(Socket socket, int milliseconds) {
    timeval value{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}
#endif

// A loopback TCP listener that reads what each connection sends first, answers with a fixed
// text and closes: the peer that is no HTTP(S) server, or a minimal one on IPv6.
class RawListener {
public:
    RawListener(const std::string& address, std::string reply) : reply_(std::move(reply)) {
        const bool ipv6 = address.find(':') != std::string::npos;
        sockaddr_storage storage{};
        AddressLength length = 0;
        if (ipv6) {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
            in6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
            length = sizeof in6;
        } else {
            auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
            in4.sin_family = AF_INET;
            inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
            length = sizeof in4;
        }
        listener_ = socket(storage.ss_family, SOCK_STREAM, 0);
        auto* const where = reinterpret_cast<sockaddr*>(&storage);
        if (bind(listener_, where, length) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, where, &length) != 0) {
            ADD_FAILURE() << "cannot listen on " << address;
        }
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                           : reinterpret_cast<sockaddr_in&>(storage).sin_port);
        bound_ = storage;
        bound_length_ = length;
        thread_ = std::thread([this] { Serve(); });
    }

    ~RawListener() {
        stop_ = true;
        // A connection of its own wakes the accept call up.
        const Socket wake = socket(bound_.ss_family, SOCK_STREAM, 0);
        connect(wake, reinterpret_cast<const sockaddr*>(&bound_), bound_length_);
        thread_.join();
        CloseSocket(wake);
        CloseSocket(listener_);
    }

    std::uint16_t port() const { return port_; }

    // The head of the first request received ("" before any).
    std::string FirstRequest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return first_request_;
    }

private:
    void Serve() {
        while (!stop_) {
            const Socket peer = accept(listener_, nullptr, nullptr);
            if (stop_) {
                CloseSocket(peer);
                break;
            }
            SetReceiveTimeout(peer, 2000);
            std::string received;
            char buffer[4096];
            int got = 0;
            while (received.find("\r\n\r\n") == std::string::npos &&
                   (got = static_cast<int>(recv(peer, buffer, sizeof buffer, 0))) > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
                if (received.rfind("\x16\x03", 0) == 0) {
                    break;  // a TLS handshake: there will be no blank line
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (first_request_.empty()) {
                    first_request_ = received;
                }
            }
            send(peer, reply_.data(), static_cast<int>(reply_.size()), kSendFlags);
            // Closing with unread data would reset the connection and lose the reply.
            shutdown(peer, 1);
            while (recv(peer, buffer, sizeof buffer, 0) > 0) {
            }
            CloseSocket(peer);
        }
    }

    std::string reply_;
    Socket listener_;
    sockaddr_storage bound_{};
    AddressLength bound_length_ = 0;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string first_request_;
    std::thread thread_;
};

// HTTP Basic for the server's default account quendal / Quendal-test-pw1.
const HttpHeader kBasic{"Authorization", "Basic cXVlbmRhbDpRdWVuZGFsLXRlc3QtcHcx"};
// A mail server's greeting: the right shape for a status line, but not HTTP.
const char* const kNotHttp = "220 mx1 ESMTP quendal-test\r\n";

// A CA that signed nothing the server presents.
const char* const kUnrelatedCa = R"(-----BEGIN CERTIFICATE-----
MIIBnjCCAUWgAwIBAgIUV38HSAW0DZM1Nn+UesIuJrxPz9EwCgYIKoZIzj0EAwIw
JDEiMCAGA1UEAwwZUXVlbmRhbCB1bnJlbGF0ZWQgdGVzdCBDQTAgFw0yNjEyMDUy
MDU3MTRaGA8yMTI2MTExMTIwNTcxNFowJDEiMCAGA1UEAwwZUXVlbmRhbCB1bnJl
bGF0ZWQgdGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABJtAIMoMP8Sz
HxmEqKl7Igio45iZAw34vDyvy7OLUHjri7R/ak4eQyaU5n/05oWn7PpVACAT+2z0
6tTtM2zIB1yjUzBRMB0GA1UdDgQWBBQYt5xFUFec9PXYHAtQO8irYy7fBzAfBgNV
HSMEGDAWgBQYt5xFUFec9PXYHAtQO8irYy7fBzAPBgNVHRMBAf8EBTADAQH/MAoG
CCqGSM49BAMCA0cAMEQCIDxHDJyjdo5Kke7EITVXsyi7u382fzJIikk2clCww7zc
AiBUawJf4dWU9W86v9P+8c4k5FwUF7PzK8U9Kcs0BFhU2A==
-----END CERTIFICATE-----
)";

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file in the temporary directory for as long as the object lives.
class TemporaryFile {
public:
    TemporaryFile(const std::string& name, const std::string& content)
        : path_(std::filesystem::temp_directory_path() / name) {
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TemporaryFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* const ready = std::getenv("QUENDAL_REDFISH_SERVER");
        ASSERT_NE(ready, nullptr) << "QUENDAL_REDFISH_SERVER is not set: run the test through "
                                     "tests/redfish/with_server.py";
        const Json server = Json::parse(ReadFile(ready));
        port_ = server.at("port").get<std::uint16_t>();
        ca_file_ = server.at("ca_file").get<std::string>();
        TransportOptions control;
        control.host = "localhost";
        control.port = port_;
        control.ca_file = ca_file_;
        control_ = MakeTransport(control);
        SetFaults(Json::array());
        Control("POST", "/__control/reset");
    }

    void TearDown() override {
        if (control_) {
            SetFaults(Json::array());
        }
    }

    Json Control(const std::string& method, const std::string& target,
                 const std::string& body = "") {
        const HttpResponse answer = control_->Send(
            HttpRequest{method, target, {{"Content-Type", "application/json"}}, body});
        EXPECT_EQ(answer.status, 200) << method << " " << target << ": " << answer.body;
        return answer.body.empty() ? Json() : Json::parse(answer.body, nullptr, false);
    }

    void SetFaults(const Json& faults) { Control("POST", "/__control/faults", faults.dump()); }
    Json Stats() { return Control("GET", "/__control/stats"); }

    // Options for the server as the cases reach it: by address, trusting its CA.
    TransportOptions ServerOptions() const {
        TransportOptions options;
        options.host = "127.0.0.1";
        options.port = port_;
        options.ca_file = ca_file_;
        options.connect_timeout = std::chrono::seconds(5);
        options.request_timeout = std::chrono::seconds(10);
        return options;
    }

    std::uint16_t port_ = 0;
    std::string ca_file_;
    std::unique_ptr<Transport> control_;
};

// Whatever the status, an answer is handed back as it came: nothing is retried, followed or
// authenticated on the caller's behalf.
TEST_F(TransportTest, HandsBackEveryAnswer) {
    const std::string elsewhere =
        "https://elsewhere.invalid:" + std::to_string(port_) + "/redfish/v1/Systems";
    struct Case {
        const char* name;
        std::string fault;  // "" for none
        HttpRequest request;
        int status;
        const char* header;  // one the answer carries (looked up ignoring letter case)
        std::string value;   // its value, "" for any
    };
    const std::string json = "application/json; charset=utf-8";
    const std::string realm = "Basic realm=\"quendal-test\"";
    const HttpRequest systems{"GET", "/redfish/v1/Systems", {kBasic}, ""};
    const std::vector<Case> cases = {
        {"authenticated", "", systems, 200, "odata-VERSION", "4.0"},
        {"public", "", {"GET", "/redfish/v1/", {}, ""}, 200, "CONTENT-TYPE", json},
        {"unauthenticated", "", {"GET", systems.target, {}, ""}, 401, "www-authenticate", realm},
        {"unknown", "", {"GET", "/redfish/v1/Nothing", {kBasic}, ""}, 404, "Content-Type", ""},
        {"not allowed", "", {"PATCH", systems.target, {kBasic}, "{}"}, 405, "Allow", ""},
        {"redirect elsewhere", "redirect", systems, 301, "location", elsewhere},
        {"busy", "error,status=503,retry_after=7", systems, 503, "Retry-After", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFaults(c.fault.empty() ? Json::array() : Json::array({c.fault}));
        Control("POST", "/__control/reset");
        const HttpResponse answer = MakeTransport(ServerOptions())->Send(c.request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        const std::string* const value = answer.Header(c.header);
        ASSERT_NE(value, nullptr) << c.header;
        if (!c.value.empty()) {
            EXPECT_EQ(*value, c.value);
        }
        // Sent once and answered once: no second attempt, no automatic authentication.
        EXPECT_EQ(Stats()["requests"], 1);
    }
}

// gzip is asked for, and the test server compresses what is asked so: the whole body comes back
// decoded.
TEST_F(TransportTest, ReadsTheWholeBodyAsSent) {
    const HttpResponse answer = MakeTransport(ServerOptions())
                                    ->Send(HttpRequest{"GET", "/redfish/v1/Systems", {kBasic}, ""});
    ASSERT_EQ(answer.status, 200);
    ASSERT_NE(answer.Header("Content-Encoding"), nullptr);
    EXPECT_EQ(*answer.Header("Content-Encoding"), "gzip");
    const Json systems = Json::parse(answer.body, nullptr, false);
    ASSERT_FALSE(systems.is_discarded()) << answer.body;
    EXPECT_FALSE(systems.at("Members").empty());
    // A body exactly as large as allowed is taken whole.
    TransportOptions exact = ServerOptions();
    exact.max_body_bytes = answer.body.size();
    EXPECT_EQ(
        MakeTransport(exact)->Send(HttpRequest{"GET", "/redfish/v1/Systems", {kBasic}, ""}).body,
        answer.body);
}

TEST_F(TransportTest, KeepsItsConnectionAcrossRequests) {
    const std::unique_ptr<Transport> transport = MakeTransport(ServerOptions());
    const std::vector<std::string> targets = {"/redfish/v1/", "/redfish/v1/Systems",
                                              "/redfish/v1/Chassis", "/redfish/v1/Managers"};
    for (const std::string& target : targets) {
        EXPECT_EQ(transport->Send(HttpRequest{"GET", target, {kBasic}, ""}).status, 200) << target;
    }
    const Json stats = Stats();
    EXPECT_EQ(stats["requests"], targets.size());
    // Under Wine the first request may take over a connection an earlier case left in WinHTTP's
    // process-wide pool, which the server counted before the reset: hence 0 or 1.
    EXPECT_LE(stats["connections"].get<int>(), 1);
}

// A session's life: created by POST with a JSON body, used, and closed by DELETE.
TEST_F(TransportTest, SendsBodiesAndOtherMethods) {
    const std::unique_ptr<Transport> transport = MakeTransport(ServerOptions());
    const HttpResponse created =
        transport->Send(HttpRequest{"POST",
                                    "/redfish/v1/SessionService/Sessions",
                                    {{"Content-Type", "application/json"}},
                                    R"({"UserName": "quendal", "Password": "Quendal-test-pw1"})"});
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string* const token = created.Header("X-Auth-Token");
    const std::string* const location = created.Header("Location");
    ASSERT_TRUE(token != nullptr && location != nullptr);
    EXPECT_EQ(Json::parse(created.body).at("UserName"), "quendal");
    EXPECT_EQ(Stats()["open_sessions"], 1);

    const HttpHeader session{"X-Auth-Token", *token};
    EXPECT_EQ(transport->Send(HttpRequest{"GET", "/redfish/v1/Systems", {session}, ""}).status,
              200);
    EXPECT_EQ(transport->Send(HttpRequest{"DELETE", *location, {session}, ""}).status, 204);
    EXPECT_EQ(transport->Send(HttpRequest{"DELETE", *location, {kBasic}, ""}).status, 404);
    EXPECT_EQ(Stats()["open_sessions"], 0);
}

TEST_F(TransportTest, TrustsOnlyWhatItIsToldTo) {
    // Named after the server's port: each test program has a server of its own.
    const std::string tag = std::to_string(port_);
    const TemporaryFile unrelated_file("quendal-unrelated-ca-" + tag + ".pem", kUnrelatedCa);
    const TemporaryFile bundle_file("quendal-ca-bundle-" + tag + ".pem",
                                    kUnrelatedCa + ReadFile(ca_file_));
    const std::string unrelated = unrelated_file.path();
    const std::string bundle = bundle_file.path();
    struct Case {
        const char* name;
        std::function<void(TransportOptions&)> adjust;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"its CA, by address", [](TransportOptions&) {}, true},
        {"its CA, by name", [](TransportOptions& o) { o.host = "localhost"; }, true},
        {"its CA among others", [&](TransportOptions& o) { o.ca_file = bundle; }, true},
        {"no verification", [](TransportOptions& o) { o.verify_peer = false, o.ca_file = ""; },
         true},
        {"system store only", [](TransportOptions& o) { o.ca_file = ""; }, false},
        {"system store only, by name",
         [](TransportOptions& o) { o.ca_file = "", o.host = "localhost"; }, false},
        {"an unrelated CA", [&](TransportOptions& o) { o.ca_file = unrelated; }, false},
        {"a CA file that is not there",
         [&](TransportOptions& o) { o.ca_file = unrelated + ".missing"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control("POST", "/__control/reset");
        TransportOptions options = ServerOptions();
        c.adjust(options);
        const HttpRequest request{"GET", "/redfish/v1/Systems", {kBasic}, ""};
        if (c.trusted) {
            EXPECT_EQ(MakeTransport(options)->Send(request).status, 200);
            EXPECT_EQ(Stats()["requests"], 1);
            continue;
        }
        try {
            MakeTransport(options)->Send(request);
            ADD_FAILURE() << "the certificate was accepted";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.failure(), TransportFailure::kCertificate) << error.what();
        }
        // The credentials went nowhere: the server saw no request.
        EXPECT_EQ(Stats()["requests"], 0);
    }
}

TEST_F(TransportTest, ReportsEachFailureAsItsKind) {
    // A port nobody listens on: one that was just free.
    const std::uint16_t refused = RawListener("127.0.0.1", "").port();
    RawListener not_http("127.0.0.1", kNotHttp);
    RawListener unframed("127.0.0.1",
                         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(300, 'x'));
    struct Case {
        const char* name;
        Json faults;
        std::function<void(TransportOptions&)> adjust;
        TransportFailure failure;
        std::string target = "/redfish/v1/Systems";
    };
    const auto timeout = [](TransportOptions& o) { o.request_timeout = std::chrono::seconds(1); };
    const auto cap = [](TransportOptions& o) { o.max_body_bytes = 100; };
    const std::vector<Case> cases = {
        {"name not resolved", Json::array(),
         [](TransportOptions& o) { o.host = "no-such-host.invalid"; },
         TransportFailure::kNameNotResolved},
        {"refused", Json::array(), [&](TransportOptions& o) { o.port = refused; },
         TransportFailure::kConnectFailed},
        // Longer than the bound below: only a transport that gives up at its own limit passes.
        {"answer too late", Json::array({"delay,ms=8000"}), timeout, TransportFailure::kTimedOut},
        {"body trickles", Json::array({"trickle,ms=200"}), timeout, TransportFailure::kTimedOut},
        {"body cut short", Json::array({"truncated"}), {}, TransportFailure::kTruncated},
        {"announced body over the cap", Json::array(), cap, TransportFailure::kTooLarge},
        {"unannounced body over the cap", Json::array(),
         [&](TransportOptions& o) { o.port = unframed.port(), o.use_tls = false, cap(o); },
         TransportFailure::kTooLarge},
        // Both platforms say kTlsFailed here. Plain HTTP to a TLS server is no case: the server
        // closes without a word, which libcurl calls kConnectionLost and WinHTTP kMalformed.
        {"TLS to a peer that does not speak it", Json::array(),
         [&](TransportOptions& o) { o.port = not_http.port(); }, TransportFailure::kTlsFailed},
        {"HTTP to a peer that does not speak it", Json::array(),
         [&](TransportOptions& o) { o.port = not_http.port(), o.use_tls = false; },
         TransportFailure::kMalformed},
        {"a flood of headers",
         Json::array({"header-flood,lines=2000"}),
         {},
         TransportFailure::kHeaderFlood},
        // Glued to a base URL, each would name another host; none may leave at all.
        {"target with user information",
         Json::array(),
         {},
         TransportFailure::kBadTarget,
         "@127.0.0.1:9/redfish/v1/Systems"},
        {"scheme-relative target",
         Json::array(),
         {},
         TransportFailure::kBadTarget,
         "//127.0.0.1:9/redfish/v1/Systems"},
        {"absolute target",
         Json::array(),
         {},
         TransportFailure::kBadTarget,
         "https://127.0.0.1:9/redfish/v1/Systems"},
        {"target with a line break",
         Json::array(),
         {},
         TransportFailure::kBadTarget,
         "/redfish/v1/Systems HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\nGET /x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFaults(c.faults);
        Control("POST", "/__control/reset");
        TransportOptions options = ServerOptions();
        if (c.adjust) {
            c.adjust(options);
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            const HttpResponse answer =
                MakeTransport(options)->Send(HttpRequest{"GET", c.target, {kBasic}, ""});
            ADD_FAILURE() << "answered " << answer.status;
        } catch (const TransportError& error) {
            EXPECT_EQ(error.failure(), c.failure) << error.what();
            EXPECT_EQ(std::string(error.what()).find(kBasic.value), std::string::npos);
        }
        if (c.failure == TransportFailure::kBadTarget) {
            EXPECT_EQ(Stats()["requests"], 0);
            EXPECT_EQ(Stats()["connections"], 0);
        }
        // Generous: the limit is 1 s where one is set, and failing takes no time otherwise.
        EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 5.0);
    }
}

// Bodies a service compressed (gzip asked for, deflate not), decoded alike on both
// platforms; what cannot be decoded is no answer, and what decodes too large is refused.
// Names under .invalid are refused unasked (RFC 6761); no other name is.
TEST(TransportNames, RefusesOnlyNamesUnderInvalid) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"invalid", true},     {"bmc.invalid", true},      {"BMC.Invalid.", true},
        {"notinvalid", false}, {"invalid.example", false}, {"localhost", false}};
    for (const auto& [host, never] : rows) {
        EXPECT_EQ(NeverResolves(host), never) << host;
    }
}

TEST(TransportDecoding, DecodesWhatTheServiceCompressed) {
    const std::string json =
        R"({"@odata.id": "/redfish/v1/", "Name": ")" + std::string(5000, 'x') + R"("})";
    const auto compressed = [](const std::string& text, int window_bits) {
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    };
    const std::string gzip = compressed(json, 16 + MAX_WBITS);
    struct Case {
        const char* name;
        std::string encoding;  // "" for none
        std::string body;
        std::optional<TransportFailure> failure;
        std::size_t cap = 1 << 20;
    };
    const std::vector<Case> cases = {
        {"gzip", "gzip", gzip, std::nullopt},
        {"x-gzip, any letter case", "X-GZip", gzip, std::nullopt},
        {"deflate in zlib's wrapper", "deflate", compressed(json, MAX_WBITS), std::nullopt},
        {"deflate without a wrapper", "deflate", compressed(json, -MAX_WBITS), std::nullopt},
        {"identity", "identity", json, std::nullopt},
        {"none", "", json, std::nullopt},
        {"an encoding not read", "br", gzip, TransportFailure::kMalformed},
        {"gzip cut short", "gzip", gzip.substr(0, gzip.size() / 2), TransportFailure::kMalformed},
        {"not gzip at all", "gzip", json, TransportFailure::kMalformed},
        {"larger than allowed once decoded", "gzip", gzip, TransportFailure::kTooLarge, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response{200, {}, c.body};
        if (!c.encoding.empty()) {
            response.headers.push_back({"Content-Encoding", c.encoding});
        }
        try {
            DecodeContent(response, c.cap);
            EXPECT_FALSE(c.failure) << "decoded";
            EXPECT_EQ(response.body, json);
        } catch (const TransportError& error) {
            EXPECT_EQ(std::optional<TransportFailure>(error.failure()), c.failure) << error.what();
        }
    }
}

TEST_F(TransportTest, ReachesAnIpv6Literal) {
    RawListener listener("::1", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    TransportOptions options;
    options.host = "::1";
    options.port = listener.port();
    options.use_tls = false;
    const HttpResponse answer =
        MakeTransport(options)->Send(HttpRequest{"GET", "/probe?x=1", {}, ""});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok");
    const std::string request = listener.FirstRequest();
    EXPECT_EQ(request.rfind("GET /probe?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nHost: [::1]:" + std::to_string(listener.port()) + "\r\n"),
              std::string::npos)
        << request;
}

}  // namespace
