// The whole Redfish client and the mapping of its resources against a hostile service: a
// scripted transport builds each answer from the fuzzer's bytes (any status, any body or a
// resource), with links of every hostile form (user information, another host or port,
// scheme-relative, bare words, control characters, the service's own absolute URLs) in every
// place a scan follows one (Links.Sessions, Systems, members, next pages, the log-in's and a
// redirect's Location), nested and padded to any depth and size. The client walks it as a scan
// does, every mapping function reads what comes back, and the client logs out.
//
// What must hold: every request the client sends stays on the endpoint (its target is a path
// in origin form, so that no URL built from it can name another host), only Redfish::Error
// leaves the client, the mapping functions throw nothing, and no error text holds the password
// or the token.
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
using Redfish::Json;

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
        // Bytes that are no UTF-8 become U+FFFD: the resource stays JSON, so the client reads on.
        response.body = (headers & 4)
                            ? Text()
                            : Resource().dump(-1, ' ', false, Json::error_handler_t::replace);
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

    Json LinkObject() { return {{"@odata.id", Link()}}; }

    // An object with links where a scan looks for them, then some nesting and padding. One
    // statement for each link, so that the bytes are read in the same order by every compiler.
    Json Resource() {
        Json body = {{"RedfishVersion", "1.15.0"}, {"@odata.id", Link()}};
        const std::uint8_t parts = input_->Byte();
        if (parts & 1) {
            Json& links = body["Links"];
            links["Sessions"] = LinkObject();
            links["ManagedBy"] = Json::array({LinkObject()});
            links["Contains"] = Json::array({LinkObject()});
        }
        for (const char* name : {"Systems", "Chassis", "Managers", "UpdateService"}) {
            if (parts & 2) {
                body[name] = LinkObject();
            }
        }
        if (parts & 4) {
            Json& members = body["Members"] = Json::array();
            for (int i = input_->Byte() % 6; i > 0; --i) {
                members.push_back(LinkObject());
            }
        }
        if (parts & 8) {
            body["Members@odata.nextLink"] = Link();
        }
        if (parts & 16) {
            body["FirmwareInventory"] = LinkObject();
            body["PowerSupplies"] = LinkObject();
            body["RelatedItem"] = Json::array({LinkObject()});
        }
        if (parts & 32) {
            // Nested around the limit of 64 levels, in a property that is kept or not.
            Json nested = 0;
            for (int depth = input_->Byte() % 80; depth > 0; --depth) {
                nested = {{"Status", Json::array({nested})}};
            }
            body[(parts & 64) ? "Status" : "Oem"] = nested;
        }
        if (parts & 128) {
            body["Name"] = std::string(std::size_t{input_->Byte()} << 8, 'n');
        }
        return body;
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

// Every mapping function on a resource: they promise nothing, so only a crash or a sanitizer's
// finding counts.
void Map(const Json& resource) {
    Redfish::SoftwareIdentityFrom(resource);
    Redfish::MachineTypeFrom(resource);
    Redfish::ChassisInfoFrom(resource);
    Redfish::IsStandby(resource);
    Redfish::IsEnclosureManager(resource);
    Redfish::CMMDataFrom(resource);
    Redfish::SMMFirmwareFrom(resource);
    Redfish::PowerSupplyFrom(resource, 0);
    Redfish::IsIOModule(resource);
    Redfish::BayOf(resource);
    Redfish::SwitchTypeOf(resource);
    Redfish::RelatesTo(resource, {"/redfish/v1/Chassis/1"});
    Redfish::IOModuleDataFrom(resource, {Redfish::IOModuleFirmwareFrom(resource)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    Redfish::Policy policy;
    policy.retries = 1;
    policy.max_pages = 8;
    policy.max_redirects = 3;
    policy.sleep = [](std::chrono::milliseconds) {};
    // Both ways of handling what cannot be read: failing the read, or naming what is missing.
    policy.partial = size % 2 == 1;
    Redfish::Client client(
        kEndpoint, {"fuzz", kPassword}, std::make_unique<HostileService>(&input), policy,
        [](Tesmora::Severity, Tesmora::Cause, const std::string& text, const std::string& missing) {
            Check(text);
            Check(missing);
        });
    for (int call = 0; call < 4 && !input.empty(); ++call) {
        try {
            const Json& root = client.Root();
            Map(root);
            for (const char* name : {"Systems", "Chassis", "Managers"}) {
                if (const std::string link = Redfish::Link(root, {name}); !link.empty()) {
                    const std::vector<const Json*> members = client.Members(link);
                    for (const Json* member : members) {
                        Map(*member);
                        for (const std::string& more : Redfish::Links(*member, {"RelatedItem"})) {
                            Map(client.Get(more));
                        }
                    }
                    Redfish::SelectEnclosure(members);
                    client.FirstMember(link);
                }
            }
            if (const std::string update = Redfish::Link(root, {"UpdateService"});
                !update.empty()) {
                for (const Json* member :
                     client.Members(Redfish::NormalisePath(update) + "/FirmwareInventory")) {
                    Map(*member);
                }
            }
        } catch (const Redfish::Error& error) {
            Check(error.what());
            Check(error.hint());
        }
    }
    client.Close();
    return 0;
}
