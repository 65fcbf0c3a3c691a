// Proxies by settings, by the system, and out of the system's own words. MIT licence.
#include "core/qxproxysettings.h"

#include <cpprest/http_client.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/proxyservers.h"
#include "platform/posix/control.h"
#include "platform/posix/systemproxy.h"
#include "support/log_capture.h"
#include "json/jsondocument.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

const char* const kHttpsUrl = "https://service.example/v1";

std::string Address(const web::web_proxy& proxy)
{
    return proxy.is_default() ? "default" : proxy.is_disabled() ? "disabled" : proxy.address().to_string();
}

QXProxySettings WithSettings(const char* json)
{
    wxJSONDocument document;
    QXProxySettings settings;
    settings.SetSettings(document.Parse(wxString::FromUTF8(json)));
    return settings;
}

std::string Applied(QXProxySettings& settings, const char* url = kHttpsUrl)
{
    web::web_proxy proxy;
    settings.ApplySettings(proxy, url);
    return Address(proxy);
}

// Answers of the system for an http and for an https address.
void SetSystem(std::vector<std::string> http, std::vector<std::string> https)
{
    qxplatform::control::SetSystemProxy([http, https](const std::string& url) {
        return std::make_optional(url.rfind("https:", 0) == 0 ? https : http);
    });
}

std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts;
    for (const LogCapture::Record& record : log.records)
        texts.emplace_back(record.text.utf8_str());
    return texts;
}

} // namespace

TEST(ProxySettings, ConfigurationOfTheSchemeDecides)
{
    const qxplatform::control::Restorer restorer;
    SetSystem({"http://sys:1"}, {"http://sys:2"});
    const struct {
        const char* label;
        const char* json;
        const char* url;
        const char* address;
    } rows[] = {
        {"none", R"({"https":{"proxytype":0},"http":{"proxytype":2,"proxyhost":"h"}})", kHttpsUrl, "disabled"},
        {"the other scheme", R"({"https":{"proxytype":0},"http":{"proxytype":2,"proxyhost":"h"}})", "http://a", "//h/"},
        {"host and port", R"({"https":{"proxytype":2,"proxyhost":"h","proxyport":3128}})", kHttpsUrl, "//h:3128/"},
        {"upper case is no https", R"({"https":{"proxytype":0},"http":{"proxytype":2,"proxyhost":"h"}})", "HTTPS://a",
         "//h/"},
        {"an unknown type asks nobody", R"({"https":{"proxytype":7}})", kHttpsUrl, "default"},
        {"an unknown type with its own values", R"({"https":{"proxytype":7,"useproxy":true,"proxyhost":"h"}})",
         kHttpsUrl, "//h/"},
        {"no type: the system's", R"({"https":{"proxyhost":"h"}})", kHttpsUrl, "//sys:2/"},
        {"type 1, for http", R"({"http":{"proxytype":1}})", "http://a", "//sys:1/"},
        {"empty object: the system's", R"({})", kHttpsUrl, "//sys:2/"},
    };
    for (const auto& row : rows) {
        QXProxySettings settings = WithSettings(row.json);
        EXPECT_EQ(Applied(settings, row.url), row.address) << row.label;
    }
}

TEST(ProxySettings, NullSettingsLeaveTheProxyAsItWas)
{
    QXProxySettings settings;
    web::web_proxy proxy(web::uri("//before:1"));
    settings.ApplySettings(proxy, kHttpsUrl);
    EXPECT_EQ(Address(proxy), "//before:1/");
    EXPECT_TRUE(settings.GetSettings().IsNull());
}

TEST(ProxySettings, ConfigurationFilledByReferenceCarriesCredentials)
{
    QXProxySettings settings;
    wxJSONValue& https = settings.GetConfiguration(true);
    https["proxytype"] = 2;
    https["proxyhost"] = "h";
    https["proxyusername"] = wxString::FromUTF8("us\xc3\xa9r");
    https["proxypassword"] = "secret";
    web::web_proxy proxy;
    settings.ApplySettings(proxy, kHttpsUrl);
    EXPECT_EQ(proxy.credentials().username(), "us\xc3\xa9r");
}

TEST(ProxySettings, HostThatMakesNoAddressIsLoggedAndChangesNothing)
{
    LogCapture log;
    QXProxySettings settings = WithSettings(R"({"https":{"proxytype":2,"proxyhost":"a b","proxypassword":"secret"}})");
    EXPECT_EQ(Applied(settings), "default");
    EXPECT_THAT(Texts(log), ElementsAre("Could not apply proxy settings! Error: provided uri is invalid: //a b"));
}

TEST(ProxySettings, SystemIsAskedOnceAndDropsWhatTheHostPutThere)
{
    const qxplatform::control::Restorer restorer;
    SetSystem({}, {"http://first:1"});
    QXProxySettings settings = WithSettings(R"({"https":{"proxytype":1,"proxyusername":"u","proxyhost":"h"}})");
    EXPECT_EQ(Applied(settings), "//first:1/");
    EXPECT_EQ(settings.GetConfiguration(true)["proxyusername"].AsString(), "");
    SetSystem({}, {"http://second:2"});
    EXPECT_EQ(Applied(settings), "//first:1/");
}

TEST(ProxySettings, OwnValuesOfOneSchemeOutliveTheSystemsForTheOther)
{
    const qxplatform::control::Restorer restorer;
    SetSystem({"http://sys:1"}, {"http://sys:2"});
    QXProxySettings settings = WithSettings(R"({"https":{"proxytype":2,"proxyhost":"own"},"http":{}})");
    EXPECT_EQ(Applied(settings, "http://a"), "//sys:1/");
    EXPECT_EQ(Applied(settings), "//own/");
}

TEST(ProxySettings, SystemWithoutHttpsProxyMeansDirect)
{
    const qxplatform::control::Restorer restorer;
    SetSystem({"http://sys:1"}, {"direct://"});
    QXProxySettings settings = WithSettings("{}");
    EXPECT_EQ(Applied(settings), "default");
    EXPECT_EQ(Applied(settings, "http://a"), "default");
}

TEST(ProxySettings, FailedQueryIsLoggedAndTriedAgain)
{
    const qxplatform::control::Restorer restorer;
    LogCapture log;
    QXProxySettings settings = WithSettings("{}");
    qxplatform::control::SetSystemProxy([](const std::string&) { return std::nullopt; });
    EXPECT_EQ(Applied(settings), "default");
    EXPECT_THAT(Texts(log), ElementsAre("Could not get system proxy settings! Error: 1168"));
    log.records.clear();
    qxplatform::control::SetSystemProxy([](const std::string&) -> std::optional<std::vector<std::string>> {
        SetLastError(7);
        throw std::runtime_error("broken");
    });
    EXPECT_EQ(Applied(settings), "default");
    EXPECT_THAT(Texts(log), ElementsAre("Could not get system proxy settings! Error: 7"));
    SetSystem({}, {"http://sys:2"});
    EXPECT_EQ(Applied(settings), "//sys:2/");
}

TEST(ProxyServers, StringIsSplitByScheme)
{
    const struct {
        const char* servers;
        const char* http; // the last entry for the scheme; "-": none
        const char* https;
    } rows[] = {
        {"http=a:1;https=b:2", "a 1", "b 2"},
        {"a:8080", "a 8080", "a 8080"},
        {"ftp=c:21;a:8080", "a 8080", "a 8080"},
        {"http=a", " -1", "-"},
        {"http=a:1;c:3", "c 3", "c 3"},
        {"c:3;https=b:2;", "c 3", "b 2"},
        {"[::1]:80", "[::1] 80", "[::1] 80"},
        {"HTTP=a:1", "-", "-"},
        {"https=b:x", "-", "b -1"},
        {"b:", "b -1", "b -1"},
        {"", "-", "-"},
        {"long.host.name=a:1", "long.host.name=a 1", "long.host.name=a 1"},
    };
    for (const auto& row : rows) {
        wxString http = "-";
        wxString https = "-";
        for (const qxspeech::ProxyServer& server : qxspeech::SplitProxyServers(row.servers)) {
            const wxString text = wxString::Format("%s %ld", server.host, server.port);
            http = server.http ? text : http;
            https = server.https ? text : https;
        }
        EXPECT_EQ(http, row.http) << row.servers;
        EXPECT_EQ(https, row.https) << row.servers;
    }
}

TEST(SystemProxy, FirstUsableAnswerIsTaken)
{
    const struct {
        std::vector<std::string> answers;
        const char* server;
    } rows[] = {
        {{"http://h:3128"}, "h:3128"},
        {{"h:8080"}, "h:8080"},
        {{"direct://", "socks5://s:1", "pac+http://p/x", "wpad://", "http://h:1"}, "h:1"},
        {{"http://u:p@h:3128/"}, "h:3128"},
        {{"http://u:p/q@h:3128"}, "h:3128"},
        {{"http://h/"}, "h:80"},
        {{"http://[::1]"}, "[::1]:80"},
        {{"http://[::1]:5"}, "[::1]:5"},
        {{"http://"}, ""},
        {{}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(qxplatform::UsableProxy(row.answers), row.server) << testing::PrintToString(row.answers);
}

TEST(SystemProxy, EnvironmentReachesTheRequest)
{
    setenv("https_proxy", "http://user:pass@env.example:4321", 1);
    QXProxySettings settings = WithSettings("{}");
    EXPECT_EQ(Applied(settings), "//env.example:4321/");
    unsetenv("https_proxy");
}
