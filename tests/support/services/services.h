// Loopback stand-ins of the three speech services behind a CONNECT proxy that ends TLS; nothing leaves this machine.
// MIT licence.
#ifndef QXSPEECH_TESTS_SUPPORT_SERVICES_SERVICES_H
#define QXSPEECH_TESTS_SUPPORT_SERVICES_SERVICES_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace loopback
{

using Headers = std::vector<std::pair<std::string, std::string>>;

enum class Service { kPolly, kAzure, kGoogle };

// What the services accept. The Azure key is valid in its region alone; the Polly keys are valid in every region.
struct Credentials {
    std::string awsAccessKey = "AKIALOOPBACKEXAMPLE0";
    std::string awsSecretKey = "loopback/secret+key/EXAMPLE0123456789abc";
    std::string awsRegion = "eu-central-1";
    std::string azureKey = "0123456789abcdef0123456789abcdef";
    std::string azureRegion = "westeurope";
    std::string googleKey = "AIzaLoopbackExampleKey0123456789abcdefg";
};

// One request as it came in. What the proxy itself is asked (a CONNECT) is one, too, and stands in a list of its own.
struct Request {
    bool toProxy = false;
    std::uint64_t order = 0;      // rises over all requests and CONNECTs, from 1
    std::uint64_t connection = 0; // the connection on which it came, from 1
    std::chrono::steady_clock::time_point time;
    std::string method;
    std::string host;   // the CONNECT's target, lower case, without the port
    std::string sni;    // the server name that the TLS handshake asked for; empty in a CONNECT
    std::string target; // as sent
    std::string path;
    std::string query; // without "?"
    Headers headers;   // as sent, in the order of the wire
    std::string body;
    int status = 0; // of the answer; 0 while there is none

    // By name, whatever the case; the first one, empty if there is none.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// A body of any length without holding it: prefix, then unit repeated, then suffix.
struct Body {
    std::string prefix;
    std::string unit;
    std::uint64_t repeat = 0;
    std::string suffix;

    std::uint64_t Size() const { return prefix.size() + unit.size() * repeat + suffix.size(); }
    void Set(std::string text) { *this = Body{std::move(text), {}, 0, {}}; }
};

// What goes back. The length and the connection's headers are added on the way out.
struct Answer {
    int status = 200;
    std::string reason = "OK";
    Headers headers;
    Body body;
    bool chunked = false; // else with Content-Length

    void SetHeader(const std::string& name, const std::string& value); // replaces, whatever the case
    void RemoveHeader(const std::string& name);
};

// Where in the life of a connection or a request something goes wrong. The first two belong to the connection, and a
// path does not matter to them.
enum class Stage { kConnect, kHandshake, kBeforeHeaders, kWithinHeaders, kWithinBody };

enum class Certificate { kGood, kUntrusted, kExpired, kNotYetValid, kWrongHost };

// kService is the error as the service itself words it; kJson is {"error":{"message":"..."}}.
enum class ErrorBody { kService, kJson, kHtml, kNone };

// One thing that goes wrong. Made by the functions below; value type. Everything that a fault does not change stays
// as the service answers.
struct Fault {
    enum class Action { kAnswer, kClose, kStall, kDelay };

    static Fault Close(Stage stage);
    static Fault Stall(Stage stage);                     // until Services::Release
    static Fault Delay(std::chrono::milliseconds delay); // before the headers
    static Fault BadCertificate(Certificate certificate);
    static Fault ConnectStatus(int status, std::string reason = {}); // the proxy's answer to CONNECT
    // These bytes in place of the proxy's (kConnect) or the service's (any other) answer, then the end.
    static Fault Raw(Stage stage, std::string bytes);

    static Fault Status(int status, ErrorBody body, std::string message = "Scripted refusal.");
    // Polly's error header, exactly as given, with a JSON message.
    static Fault PollyError(int status, std::string type);
    static Fault Text(std::string contentType, std::string body, int status = 200); // empty type: header missing
    static Fault ContentType(std::string contentType);                              // empty: header missing
    static Fault MalformedJson();  // the body is no JSON, the length is right
    static Fault TruncatedJson();  // half of the service's own body, the length is right
    static Fault DamagedBase64();  // a letter of Google's audio becomes "!"
    static Fault NoReasonPhrase(); // of whatever status there is
    // The audio of a 200 goes on until the body has at least this many bytes. Streamed, and valid to its end.
    static Fault LargeBody(std::uint64_t bytes);
    // Anything else, done to the answer that the service gives.
    static Fault Change(std::function<void(const Request&, Answer&)> change);

    // Two of them as one: this one's stage and action, both changes. For example Status(...).And(NoReasonPhrase()).
    Fault And(const Fault& other) const;
    // The answer as chunks, or with Content-Length, whatever Services::SetChunked says.
    Fault Chunked(bool chunked) const;

    Action action = Action::kAnswer;
    Stage stage = Stage::kBeforeHeaders;
    Certificate certificate = Certificate::kGood;
    std::chrono::milliseconds delay{0};
    std::string raw;
    std::function<void(const Request&, Answer&)> change; // may be empty
};

struct Options {
    Credentials credentials;
    std::uint16_t port = 0;       // 0: one that is free
    unsigned msPerCharacter = 60; // length of the audio; blanks are silent
};

// The services. Created and deleted by a test or a program, from whose threads all members may be called at any time.
// The constructor returns when the port listens, and throws std::runtime_error if it cannot (the port is taken, no MP3
// encoder in FFmpeg). The destructor ends every connection, also stalled ones, and joins all threads.
//
// A host is answered if it is one of
//   polly.<region>.amazonaws.com, polly.<cn-region>.amazonaws.com.cn,
//   <region>.api.cognitive.microsoft.com (token), <region>.tts.speech.microsoft.com, <china...>.tts.speech.azure.cn,
//   <usgov...|usdod...>.tts.speech.azure.us, texttospeech.googleapis.com,
// on port 443; a CONNECT to any other gets 502, like a name that the proxy cannot resolve.
class Services
{
public:
    static constexpr int kForever = -1;

    explicit Services(const Options& options = {});
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    std::uint16_t Port() const;
    std::string ProxyUrl() const;               // "http://127.0.0.1:PORT"
    const std::string& CertificateFile() const; // the CA in PEM, for SSL_CERT_FILE; removed by the destructor
    // SSL_CERT_FILE, the keys and the regions, by the names under which the command-line program looks for them.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    Credentials GetCredentials() const;
    void SetCredentials(const Credentials& credentials);
    // CONNECT wants these by the Basic scheme, else 407; an empty user: it wants none.
    void SetProxyCredentials(const std::string& user, const std::string& password);
    // Audio and lists as chunks, or with Content-Length (the start).
    void SetChunked(bool chunked);
    // Content type of Azure's token; "application/jwt; charset=us-ascii" at the start.
    void SetTokenType(const std::string& contentType);
    // The service's voice list, as text. Synthesis refuses voices that are not in it; with a text that is no voice
    // list, no voice is refused.
    void SetVoiceList(Service service, const std::string& json);
    // Tokens given out until now are refused with 401.
    void ExpireAzureTokens();
    // While on, connecting to the port is refused by the system.
    void RefuseConnections(bool on);

    // The next requests (or connections, by the fault's stage) to the host and path go wrong; empty: any. The oldest
    // fault that fits is used, one per request and one per connection.
    void Inject(const std::string& host, const std::string& path, int times, const Fault& fault);
    void ClearFaults();
    std::size_t PendingFaults() const; // those that still wait for a request; kForever counts always
    // Lets all that stall now go on.
    void Release();

    std::vector<Request> Requests() const;                                                 // in order
    std::vector<Request> Requests(const std::string& host, const std::string& path) const; // empty: any
    std::vector<Request> Connects() const;                                                 // in order
    void ClearRequests(); // forgets requests and CONNECTs; `order` goes on
    // False after the limit. Requests counts since the start or the last ClearRequests, stalls count those that stall
    // now.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool WaitForStalls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Called with each request or CONNECT after its answer, on a connection's thread, one at a time; it must not call
    // the services. Set it before the first request.
    void SetObserver(std::function<void(const Request&)> observer);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace loopback

#endif
