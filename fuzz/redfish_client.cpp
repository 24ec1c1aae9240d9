// The whole Redfish client against a hostile service: a scripted transport builds each answer
// from the fuzzer's bytes, with links of every hostile form (user information, another host or
// port, scheme-relative, bare words, control characters, the service's own absolute URLs) in
// every place a scan follows one (Links.Sessions, Systems, members, next pages, the log-in's
// and a redirect's Location), nested and padded to any depth and size. The client walks it as a
// scan does and logs out.
//
// What must hold: every request the client sends stays on the endpoint (its target is a path
// in origin form, so that no URL built from it can name another host), only Redfish::Error
// leaves the client, and no error text holds the password or the token.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Input.h"
#include "redfish/Client.h"
#include "redfish/Mapping.h"

namespace {

using Quendal::Fuzz::Input;
namespace Redfish = Tesmora::Redfish;
namespace Net = Tesmora::Net;

constexpr const char* kEndpoint = "fuzz.example.test:443";
constexpr const char* kPassword = "Fuzz-pw-73q";
constexpr const char* kToken = "fuzz-token-5e1";

// Links a service could send, hostile ones first; the last slot takes the fuzzer's own text.
const char* const kLinks[] = {
    "@attacker.example.test:443/redfish/v1/Systems",
    "//attacker.example.test/redfish/v1/Systems",
    "https://attacker.example.test/redfish/v1/Systems",
    "https://fuzz.example.test:443@attacker.example.test/redfish/v1",
    "https://user:pw@fuzz.example.test:443/redfish/v1/Systems",
    "https://fuzz.example.test:4430/redfish/v1/Systems",
    "https://fuzz.example.test:443//attacker.example.test/x",
    "http://attacker.example.test:443/redfish/v1",
    "\\\\attacker.example.test\\share",
    "/redfish/v1/Systems\r\nHost: attacker.example.test",
    "/redfish/v1/Systems HTTP/1.1",
    "0",
    "",
    "redfish/v1/Systems",
    "https://fuzz.example.test:443/redfish/v1/Systems",
    "https://FUZZ.example.test/redfish/v1/Chassis/1",
    "/redfish/v1/Systems",
    "/redfish/v1/Systems/1",
    "/redfish/v1/Chassis",
    "/redfish/v1/Chassis/1",
    "/redfish/v1/Managers/1",
    "/redfish/v1/UpdateService",
    "/redfish/v1/UpdateService/FirmwareInventory",
    "/redfish/v1/Systems?$skip=1",
    "/redfish/v1/SessionService/Sessions",
    "/redfish/v1/SessionService/Sessions/1",
};
constexpr std::size_t kLinkCount = sizeof kLinks / sizeof kLinks[0];

class HostileService : public Net::Transport {
public:
    explicit HostileService(Input* input) : input_(input) {}

    Net::HttpResponse Send(const Net::HttpRequest& request) override {
        if (!Net::IsOriginForm(request.target)) {
            Quendal::Fuzz::Broken("a request would leave the endpoint", request.target);
        }
        if (++requests_ > 200) {
            // A scan of this service is long over; what remains proves nothing more.
            throw Net::TransportError(Net::TransportFailure::kTimedOut, "enough");
        }
        static constexpr int kStatus[] = {200, 200, 200, 200, 201, 301, 302, 307,
                                          404, 401, 500, 503, 204, 200, 200, 200};
        Net::HttpResponse response;
        response.status = kStatus[input_->Byte() % 16];
        const std::uint8_t headers = input_->Byte();
        if (headers & 1) {
            response.headers.push_back({"Location", Link()});
        }
        if ((headers & 2) && request.method == "POST") {
            response.headers.push_back({"X-Auth-Token", kToken});
        }
        response.headers.push_back({"Content-Type", "application/json"});
        response.body = (headers & 4) ? Text() : Resource();
        return response;
    }

private:
    // The fuzzer's own text, less the secrets: the service never knows them, so a secret in a
    // message can only have come from the client.
    std::string Text() {
        std::string text = input_->Text();
        for (const std::string secret : {kPassword, kToken}) {
            for (std::size_t at = text.find(secret); at != std::string::npos;
                 at = text.find(secret, at)) {
                text.replace(at, secret.size(), "(secret)");
            }
        }
        return text;
    }

    std::string Link() {
        const std::size_t pick = input_->Byte() % (kLinkCount + 1);
        return pick < kLinkCount ? kLinks[pick] : Text();
    }

    std::string LinkObject() { return "{\"@odata.id\": " + Quoted(Link()) + "}"; }

    static std::string Quoted(const std::string& text) {
        std::string quoted = "\"";
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                quoted += '\\';
                quoted += c;
            } else if (u < 0x20) {
                static const char* const kHex = "0123456789abcdef";
                quoted += "\\u00";
                quoted += kHex[u >> 4];
                quoted += kHex[u & 15];
            } else {
                quoted += c;
            }
        }
        return quoted + "\"";
    }

    // An object with links where a scan looks for them, then some nesting and padding.
    std::string Resource() {
        std::string body = "{\"RedfishVersion\": \"1.15.0\", \"@odata.id\": " + Quoted(Link());
        const std::uint8_t parts = input_->Byte();
        if (parts & 1) {
            body += ", \"Links\": {\"Sessions\": " + LinkObject() + ", \"ManagedBy\": [" +
                    LinkObject() + "], \"Contains\": [" + LinkObject() + "]}";
        }
        for (const char* name : {"Systems", "Chassis", "Managers", "UpdateService"}) {
            if (parts & 2) {
                body += std::string(", \"") + name + "\": " + LinkObject();
            }
        }
        if (parts & 4) {
            body += ", \"Members\": [";
            const int members = input_->Byte() % 6;
            for (int i = 0; i < members; ++i) {
                body += (i == 0 ? "" : ", ") + LinkObject();
            }
            body += "]";
        }
        if (parts & 8) {
            body += ", \"Members@odata.nextLink\": " + Quoted(Link());
        }
        if (parts & 16) {
            body += ", \"FirmwareInventory\": " + LinkObject() +
                    ", \"PowerSupplies\": " + LinkObject() + ", \"RelatedItem\": [" + LinkObject() +
                    "]";
        }
        if (parts & 32) {
            // Nested around the limit of 64 levels, in a property that is kept or not.
            const int depth = input_->Byte() % 80;
            body += (parts & 64) ? ", \"Status\": " : ", \"Oem\": ";
            for (int i = 0; i < depth; ++i) {
                body += "{\"Status\": [";
            }
            body += "0";
            for (int i = 0; i < depth; ++i) {
                body += "]}";
            }
        }
        if (parts & 128) {
            body += ", \"Name\": \"" + std::string(std::size_t{input_->Byte()} << 8, 'n') + "\"";
        }
        return body + "}";
    }

    Input* input_;
    int requests_ = 0;
};

void Check(const std::string& text) {
    for (const char* secret : {kPassword, kToken}) {
        if (text.find(secret) != std::string::npos) {
            Quendal::Fuzz::Broken("a message holds a secret", text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Redfish::Policy policy;
    policy.retries = 1;
    policy.max_pages = 8;
    policy.max_redirects = 3;
    policy.sleep = [](std::chrono::milliseconds) {};
    Redfish::Client client(
        kEndpoint, {"fuzz", kPassword}, std::make_unique<HostileService>(&input), policy,
        [](Tesmora::Severity, Tesmora::Cause, const std::string& text) { Check(text); });
    for (int call = 0; call < 4 && !input.empty(); ++call) {
        try {
            const Redfish::Json& root = client.Root();
            for (const char* name : {"Systems", "Chassis", "Managers"}) {
                if (const std::string link = Redfish::Link(root, {name}); !link.empty()) {
                    for (const Redfish::Json* member : client.Members(link)) {
                        Redfish::SoftwareIdentityFrom(*member);
                        for (const std::string& more : Redfish::Links(*member, {"RelatedItem"})) {
                            client.Get(more);
                        }
                    }
                    client.FirstMember(link);
                }
            }
            if (const std::string update = Redfish::Link(root, {"UpdateService"});
                !update.empty()) {
                client.Members(Redfish::NormalisePath(update) + "/FirmwareInventory");
            }
        } catch (const Redfish::Error& error) {
            Check(error.what());
            Check(error.hint());
        }
    }
    client.Close();
    return 0;
}
