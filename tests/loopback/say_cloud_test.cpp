// The program behind ./speak with the web engines, as a child process against the loopback services. MIT licence.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <unistd.h>

#include "audio_check.h"
#include "childprocess.h"
#include "support/pulse_sink.h"
#include "support/run_tests.h"
#include "support/services/services.h"

namespace
{

namespace fs = std::filesystem;
using loopback::Fault;
using loopback::Service;
using loopback::Stage;
using Result = ChildProcess::Result;
using Arguments = std::vector<std::string>;

constexpr unsigned kMsPerCharacter = 20;
const std::string kText = "The quick brown fox jumps over the lazy dog by the river.";
const double kSeconds = static_cast<double>(kText.size()) * kMsPerCharacter / 1000;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct Engine {
    const char* name;
    const char* id;
    const char* synthesis; // path
    const char* list;      // path
    const char* key;       // a variable, the secret one
    const char* cache;
};
const Engine kEngines[] = {
    {"polly", "Amazon Polly", "/v1/speech", "/v1/voices", "AWS_SECRET_ACCESS_KEY", "voices-polly.json"},
    {"azure", "Microsoft Azure", "/cognitiveservices/v1", "/cognitiveservices/voices/list", "AZURE_SPEECH_KEY",
     "voices-azure.json"},
    {"google", "Google Cloud", "/v1/text:synthesize", "/v1/voices", "GOOGLE_API_KEY", "voices-google.json"},
};

// Seconds of audio that is whole; negative for anything else.
double AudioSeconds(const Engine& engine, const std::string& bytes)
{
    if (engine.name == std::string("polly"))
        return Mp3Seconds(bytes);
    const WavFacts facts = MeasureWav(bytes);
    return facts.isWhole ? facts.seconds : -1;
}

loopback::Options ServiceOptions()
{
    loopback::Options options;
    options.msPerCharacter = kMsPerCharacter;
    return options;
}

// Each test has folders of its own for output, cache, state and temporary files; those for temporary files are empty
// again at the end. The sound configuration opens but does not pace.
class SayCloud : public testing::Test
{
protected:
    SayCloud() : services(ServiceOptions())
    {
        for (const char* name : {"out", "tmp", "home", "run"})
            fs::create_directory(folder / name);
        fs::permissions(folder / "run", fs::perms::owner_all);
        WriteFile(folder / "sound.conf", "pcm.!default { type null }\n");
        for (const auto& [name, value] : services.Environment())
            Set(name, value);
        Set("HOME", folder / "home");
        Set("XDG_CACHE_HOME", folder / "cache");
        Set("XDG_STATE_HOME", folder / "state");
        Set("TMPDIR", folder / "tmp");
        Set("XDG_RUNTIME_DIR", folder / "run"); // where sound servers keep what they keep
        Set("ALSA_CONFIG_PATH", folder / "sound.conf");
        Set("LC_ALL", "C");
    }
    ~SayCloud() override
    {
        for (const std::string& name : m_variables)
            unsetenv(name.c_str());
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override { EXPECT_EQ(Names("tmp"), std::set<std::string>()) << "temporary files stayed"; }

    void Set(const std::string& name, const std::string& value)
    {
        setenv(name.c_str(), value.c_str(), 1);
        m_variables.insert(name);
    }
    std::string Out(const std::string& name) const { return folder / ("out/" + name); }
    std::set<std::string> Names(const std::string& name) const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / name))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string CacheFile(const Engine& engine) const
    {
        return folder / (std::string("cache/qxspeech/") + engine.cache);
    }
    size_t Count(const std::string& path) const { return services.Requests("", path).size(); }

    ChildProcess Say(const Engine& engine, Arguments arguments, const std::string& input = {}) const
    {
        arguments.insert(arguments.begin(), {QX_SAY_PROGRAM, "-e", engine.name});
        if (std::find(arguments.begin(), arguments.end(), "--proxy") == arguments.end() &&
            std::find(arguments.begin(), arguments.end(), "--config") == arguments.end())
            arguments.insert(arguments.end() - 1, {"--proxy", services.ProxyUrl()});
        ChildProcess child;
        child.arguments = std::move(arguments);
        child.input = input;
        return child;
    }
    Result Run(const Engine& engine, const Arguments& arguments, const std::string& input = {}) const
    {
        return Say(engine, arguments, input).Run();
    }
    // The body of the only request for speech that a successful run made.
    std::string SpokenBody(const Engine& engine, const Arguments& arguments, const std::string& input = {})
    {
        services.ClearRequests();
        Arguments all = {"-o", Out("spoken")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Result result = Run(engine, all, input);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<loopback::Request> requests = services.Requests("", engine.synthesis);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.front().body;
    }

    loopback::Services services;
    ScratchDir folder;

private:
    std::set<std::string> m_variables;
};

TEST_F(SayCloud, EachEngineWritesItsAudioAtNormalSpeed)
{
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result file = Run(engine, {"-o", Out("spoken"), kText});
        EXPECT_EQ(file.status, 0);
        EXPECT_EQ(file.out + file.err, "");
        EXPECT_NEAR(AudioSeconds(engine, ReadFile(Out("spoken"))), kSeconds, 0.1);
        const Result pipe = Run(engine, {"-o", "-", kText});
        EXPECT_EQ(pipe.status, 0) << pipe.err;
        EXPECT_NEAR(AudioSeconds(engine, pipe.out), kSeconds, 0.1);
        EXPECT_EQ(Count(engine.synthesis), 2u);
        services.ClearRequests();
    }
    EXPECT_EQ(Names("out"), (std::set<std::string>{"spoken"}));
}

TEST_F(SayCloud, RateAndVoiceReachTheService)
{
    const std::string google = SpokenBody(kEngines[2], {"-v", "de-DE-Standard-A", "--rate", "100%", kText});
    EXPECT_TRUE(Holds(google, "\"de-DE-Standard-A\"")) << google;
    EXPECT_TRUE(Holds(google, "\"speakingRate\":4")) << google;
    EXPECT_TRUE(Holds(SpokenBody(kEngines[0], {"--lang", "fr", kText}), "\"Celine\""));
    EXPECT_TRUE(Holds(SpokenBody(kEngines[1], {kText}), "en-US-JennyNeural"));
    Set("LC_ALL", "de_DE.UTF-8");
    EXPECT_TRUE(Holds(SpokenBody(kEngines[1], {kText}), "de-DE-KatjaNeural"));
}

TEST_F(SayCloud, TextAndHtmlArriveAsWordsAndSsmlAsItIs)
{
    WriteFile(folder / "words.txt", "fox,vixen\n");
    const Arguments dictionary = {"--dict", folder / "words.txt"};
    const auto with = [&](Arguments arguments) {
        arguments.insert(arguments.begin(), dictionary.begin(), dictionary.end());
        return arguments;
    };
    EXPECT_TRUE(Holds(SpokenBody(kEngines[1], with({"A fox & a dog"})), ">A vixen &amp; a dog<"));
    const std::string html = SpokenBody(kEngines[0], with({"--input", "html", "-"}),
                                        "<h1>Head</h1><p>A <b>fox</b> &amp; more</p><script>no</script>");
    EXPECT_TRUE(Holds(html, "\"TextType\":\"text\"")) << html;
    EXPECT_TRUE(Holds(html, "Head") && Holds(html, "vixen & more")) << html;
    EXPECT_FALSE(Holds(html, "<") || Holds(html, "no")) << html;
    const std::string ssml = SpokenBody(kEngines[2], with({"--input", "ssml", "<speak>A fox<break/></speak>"}));
    EXPECT_TRUE(Holds(ssml, "\"ssml\":\"<speak>A fox<break")) << ssml;
}

TEST_F(SayCloud, AzureTakesTheVoiceOfMarkupFromTheMarkup)
{
    const std::string ssml = "<speak><voice name=\"de-DE-KatjaNeural\">Hallo</voice></speak>";
    const Result result = Run(kEngines[1], {"-o", Out("x.wav"), "-v", "en-US-GuyNeural", "--input", "ssml", ssml});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Holds(result.err, "warning: Microsoft Azure takes the voice")) << result.err;
    EXPECT_EQ(Count(kEngines[1].list), 0u) << "no voice is chosen, so no list is needed";
    EXPECT_FALSE(Holds(SpokenBody(kEngines[1], {"--input", "ssml", ssml}), "Guy"));
}

TEST_F(SayCloud, RefusalsOfTheServiceAreToldAndLeaveTheOutputAlone)
{
    WriteFile(Out("old.wav"), "old");
    const struct {
        const char* label;
        Arguments arguments;
    } rows[] = {
        {"markup that is none", {"--input", "ssml", "<speak>Unclosed"}},
        {"long text", {std::string(10000, 'a')}},
    };
    for (const Engine& engine : kEngines) {
        for (const auto& row : rows) {
            const bool hasLimit = engine.name != std::string("azure");
            if (!hasLimit && row.arguments.size() == 1)
                continue;
            SCOPED_TRACE(std::string(engine.name) + ": " + row.label);
            Arguments arguments = {"-o", Out("old.wav")};
            arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
            const Result result = Run(engine, arguments);
            EXPECT_EQ(result.status, 1);
            EXPECT_GT(result.err.size(), std::string("qxspeech-say: \n").size());
            EXPECT_FALSE(Holds(result.err, "cannot speak this")) << result.err;
            EXPECT_FALSE(Holds(result.err, "API Key")) << result.err;
            EXPECT_EQ(ReadFile(Out("old.wav")), "old");
        }
    }
    EXPECT_EQ(Names("out"), (std::set<std::string>{"old.wav"}));
}

TEST_F(SayCloud, TenThousandCharactersAreSpokenWhereTheServiceTakesThem)
{
    const Result result = Run(kEngines[1], {"-o", Out("long.wav"), std::string(10000, 'a')});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NEAR(AudioSeconds(kEngines[1], ReadFile(Out("long.wav"))), 10000 * kMsPerCharacter / 1000.0, 1);
}

TEST_F(SayCloud, AuthenticationIsTestedAndABadKeyTold)
{
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result good = Run(engine, {"--test-auth"});
        EXPECT_EQ(good.status, 0);
        EXPECT_EQ(good.out, "ok\n");
        EXPECT_EQ(good.err, "");
        Set(engine.key, "WrongSecret0123456789");
        for (const Arguments& arguments :
             {Arguments{"--test-auth"}, Arguments{"-L"}, Arguments{"-o", Out("x"), "hi"}}) {
            const Result bad = Run(engine, arguments);
            EXPECT_EQ(bad.status, 1) << arguments.front();
            EXPECT_EQ(bad.out, "");
            EXPECT_GT(bad.err.size(), std::string("qxspeech-say: \n").size());
            EXPECT_FALSE(Holds(bad.err, "WrongSecret")) << bad.err;
        }
    }
    EXPECT_TRUE(Names("out").empty());
}

TEST_F(SayCloud, WithoutCredentialsNothingIsAsked)
{
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        Set(engine.key, "");
        for (const Arguments& arguments : {Arguments{"--test-auth"}, Arguments{"-L"}, Arguments{"hi"}}) {
            const Result result = Run(engine, arguments);
            EXPECT_EQ(result.status, 2) << arguments.front();
            EXPECT_TRUE(Holds(result.err, engine.key)) << result.err;
        }
    }
    EXPECT_TRUE(services.Connects().empty());
}

TEST_F(SayCloud, WrongRegionIsToldByTheEngineThatHasOne)
{
    for (const char* region : {"northeurope", "no such region", "x/../y"}) {
        SCOPED_TRACE(region);
        Set("AZURE_SPEECH_REGION", region);
        const Result result = Run(kEngines[1], {"-o", Out("x.wav"), "hi"});
        EXPECT_EQ(result.status, 1);
        EXPECT_GT(result.err.size(), std::string("qxspeech-say: \n").size());
    }
    EXPECT_TRUE(Names("out").empty());
}

TEST_F(SayCloud, ProxyThatIsDownIsAClearFailure)
{
    services.RefuseConnections(true);
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result result = Run(engine, {"-o", Out("x.wav"), "hi"});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(Holds(result.err, "The proxy 127.0.0.1:")) << result.err;
    }
    services.RefuseConnections(false);
    services.Inject("", "", loopback::Services::kForever, Fault::Close(Stage::kConnect));
    for (const Engine& engine : kEngines) {
        services.ClearRequests();
        EXPECT_EQ(Run(engine, {"-o", Out("x.wav"), "hi"}).status, 1);
        EXPECT_EQ(services.Connects().size(), 1u) << engine.name << ": one failure is enough to wait for";
    }
    EXPECT_TRUE(Names("out").empty());
}

TEST_F(SayCloud, VoiceListIsKeptAndAskedForAnewOnRequest)
{
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        services.ClearRequests();
        const Result first = Run(engine, {"-L"});
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.err, "");
        EXPECT_TRUE(Holds(first.out, "en-US")) << first.out;
        EXPECT_EQ(Run(engine, {"-L"}).out, first.out);
        EXPECT_EQ(Count(engine.list), 1u);
        EXPECT_EQ(Run(engine, {"-L", "--refresh"}).out, first.out);
        EXPECT_EQ(Count(engine.list), 2u);

        WriteFile(CacheFile(engine), ReadFile(CacheFile(engine)).substr(0, 200));
        EXPECT_EQ(Run(engine, {"-L"}).out, first.out);
        EXPECT_EQ(Count(engine.list), 3u) << "the broken file was believed";
        EXPECT_EQ(Run(engine, {"-L"}).out, first.out);
        EXPECT_EQ(Count(engine.list), 3u) << "the broken file was not replaced";

        services.RefuseConnections(true);
        const Result offline = Run(engine, {"-L", "--refresh"});
        services.RefuseConnections(false);
        EXPECT_EQ(offline.status, 0);
        EXPECT_EQ(offline.out, first.out);
        EXPECT_TRUE(Holds(offline.err, "this is the list of 20")) << offline.err;
        fs::remove(CacheFile(engine));
    }
    EXPECT_TRUE(Names("cache/qxspeech").empty());
}

TEST_F(SayCloud, UnknownVoiceIsLookedForInAFreshListOnce)
{
    const Engine& engine = kEngines[2];
    ASSERT_EQ(Run(engine, {"-L"}).status, 0);
    services.ClearRequests();
    const Result result = Run(engine, {"-v", "Nobody", "hi"});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(Holds(result.err, "Nobody")) << result.err;
    EXPECT_EQ(Count(engine.list), 1u);
    EXPECT_EQ(Count(engine.synthesis), 0u);
    EXPECT_TRUE(Holds(SpokenBody(engine, {"-v", "EN-us-standard-b", "hi"}), "en-US-Standard-B"));
    EXPECT_EQ(Count(engine.list), 0u) << "a known voice needs no list";
}

TEST_F(SayCloud, ConfigurationFileServesAloneAndMustBePrivate)
{
    std::string text = "# for the tests\n";
    for (const auto& [name, value] : services.Environment()) {
        if (name == "SSL_CERT_FILE")
            continue;
        text += name + "=" + value + "\n";
        Set(name, "overruled");
    }
    services.SetProxyCredentials("me", "p@ss:ProxySecret");
    const std::string proxy = "http://me:p%40ss%3AProxySecret@127.0.0.1:" + std::to_string(services.Port());
    const std::string path = folder / "account";
    WriteFile(path, text + "PROXY=" + proxy + "\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result result = Run(engine, {"--config", path, "-o", Out("spoken"), kText});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_GT(AudioSeconds(engine, ReadFile(Out("spoken"))), 0);
    }
    services.ClearRequests();
    fs::permissions(path, fs::perms::group_read, fs::perm_options::add);
    const Result refused = Run(kEngines[2], {"--config", path, "--test-auth"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_TRUE(Holds(refused.err, "chmod 600")) << refused.err;
    EXPECT_TRUE(services.Connects().empty());
}

TEST_F(SayCloud, VerboseLogHoldsNoSecret)
{
    services.SetProxyCredentials("me", "ProxySecret");
    const std::string proxy = "http://me:ProxySecret@127.0.0.1:" + std::to_string(services.Port());
    const std::string wrongProxy = "http://me:ProxyMistake@127.0.0.1:" + std::to_string(services.Port());
    std::string log;
    for (const Engine& engine : kEngines) {
        for (const std::string& way : {proxy, wrongProxy, std::string("http://me:ProxySecret@:x")}) {
            for (const Arguments& arguments : {Arguments{"--test-auth"}, Arguments{"-L", "--refresh"},
                                               Arguments{"-o", Out("x"), "hi"}, Arguments{"hi"}}) {
                Arguments all = {"--verbose", "--proxy", way};
                all.insert(all.end(), arguments.begin(), arguments.end());
                const Result result = Run(engine, all);
                log += result.out + result.err;
            }
        }
    }
    EXPECT_GT(log.size(), 1000u);
    const loopback::Credentials keys = services.GetCredentials();
    for (const std::string& secret :
         {keys.awsSecretKey, keys.azureKey, keys.googleKey, std::string("ProxySecret"), std::string("ProxyMistake"),
          std::string("Bearer"), std::string("Signature="), std::string("eyJhbGci")})
        EXPECT_FALSE(Holds(log, secret)) << secret << " in\n" << log;
}

TEST_F(SayCloud, ExtensionThatIsNotTheDataIsWarnedOf)
{
    const struct {
        const Engine& engine;
        const char* name;
        const char* warning;
    } rows[] = {
        {kEngines[0], "a.mp3", ""}, {kEngines[0], "a.wav", "holds MP3 data, not wav"},
        {kEngines[1], "a.wav", ""}, {kEngines[2], "a.MP3", "holds WAV data, not MP3"},
        {kEngines[2], "a.raw", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.engine.name) + " " + row.name);
        const Result result = Run(row.engine, {"-o", Out(row.name), "hi"});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(*row.warning ? Holds(result.err, row.warning) : result.err.empty()) << result.err;
    }
}

TEST_F(SayCloud, AnswerWithoutAudioIsAFailureAndLeavesTheOldFile)
{
    const struct {
        const Engine& engine;
        Fault fault;
    } rows[] = {
        {kEngines[2], Fault::Text("application/json", "{\"audioContent\":\"\"}")},
        {kEngines[2], Fault::Text("application/json", "{\"audioContent\":\"PGh0bWw+PGJvZHk+\"}")},
        {kEngines[0], Fault::Text("text/html", "<html><body>Please log in.</body></html>")},
        {kEngines[0], Fault::Text("audio/mpeg", std::string("\x1f\x8b\b\0\0\0\0\0\0\x03\x33\x34\x04\0", 14))},
        {kEngines[1], Fault::Text("text/html", "<html><body>Please log in.</body></html>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.engine.name);
        WriteFile(Out("x.wav"), "old");
        services.Inject("", row.engine.synthesis, 1, row.fault);
        const Result written = Run(row.engine, {"-o", Out("x.wav"), "hi"});
        EXPECT_EQ(written.status, 1);
        EXPECT_TRUE(Holds(written.err, "audio")) << written.err;
        EXPECT_EQ(ReadFile(Out("x.wav")), "old");
        services.ClearFaults();
    }
    services.Inject("", kEngines[2].synthesis, 1, rows[0].fault);
    EXPECT_EQ(Run(kEngines[2], {"hi"}).status, 1);
}

TEST_F(SayCloud, FullDeviceIsAFileFailure)
{
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result result = Run(engine, {"-o", "/dev/full", kText});
        EXPECT_EQ(result.status, 4);
        EXPECT_TRUE(Holds(result.err, "No space left")) << result.err;
    }
}

TEST_F(SayCloud, WithoutASoundDeviceNothingIsAsked)
{
    WriteFile(folder / "sound.conf", "pcm.!default { type hw card 77 }\n");
    const Result result = Run(kEngines[0], {kText});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(Holds(result.err, "-o FILE")) << result.err;
    EXPECT_TRUE(services.Connects().empty());
}

// A signal when the service has the request and keeps it; the request's own limit is 30 seconds.
TEST_F(SayCloud, InterruptEndsTheWaitAtOnceAndLeavesNothingHalfDone)
{
    WriteFile(Out("old.wav"), "old");
    for (const Engine& engine : kEngines) {
        ASSERT_EQ(Run(engine, {"-L"}).status, 0);
        for (const bool plays : {false, true}) {
            for (const int number : {SIGINT, SIGTERM}) {
                SCOPED_TRACE(std::string(engine.name) + (plays ? " plays, " : " writes, ") + std::to_string(number));
                services.ClearRequests();
                services.Inject("", engine.synthesis, 1, Fault::Stall(Stage::kBeforeHeaders));
                ChildProcess say = Say(engine, plays ? Arguments{kText} : Arguments{"-o", Out("old.wav"), kText});
                bool sent = false;
                say.whileRunning = [&](pid_t pid) {
                    if (!sent && Count(engine.synthesis) == 1 &&
                        services.WaitForStalls(1, std::chrono::milliseconds(1)))
                        sent = kill(pid, number) == 0;
                };
                const auto start = std::chrono::steady_clock::now();
                const Result result = say.Run();
                EXPECT_TRUE(sent);
                EXPECT_EQ(result.status, 130);
                EXPECT_EQ(result.out + result.err, "");
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
                EXPECT_EQ(ReadFile(Out("old.wav")), "old");
                EXPECT_EQ(Names("tmp"), std::set<std::string>());
                EXPECT_EQ(Names("out").size(), 1u);
                services.Release();
                services.ClearFaults();
            }
        }
    }
    // The four requests that were given up count.
    const std::string history = ReadFile(folder / "state/qxspeech/requests");
    EXPECT_EQ(std::count(history.begin(), history.end(), ';'), 3) << history;
}

// What a killed process left goes with the next run; what belongs to one that still waits stays.
TEST_F(SayCloud, NextRunRemovesWhatAKilledOneLeftAndNothingElse)
{
    const Engine& engine = kEngines[0];
    ASSERT_EQ(Run(engine, {"-L"}).status, 0);
    for (const bool plays : {false, true}) {
        SCOPED_TRACE(plays ? "plays" : "writes");
        const Arguments arguments = plays ? Arguments{kText} : Arguments{"-o", Out("old.mp3"), kText};
        WriteFile(Out("old.mp3"), "old");
        services.ClearRequests();
        services.Inject("", engine.synthesis, 1, Fault::Stall(Stage::kBeforeHeaders));
        ChildProcess killed = Say(engine, arguments);
        killed.whileRunning = [&](pid_t pid) {
            if (Count(engine.synthesis) == 1)
                kill(pid, SIGKILL);
        };
        killed.Run();
        services.Release();
        EXPECT_EQ(ReadFile(Out("old.mp3")), "old");
        EXPECT_EQ(Names(plays ? "tmp" : "out").size(), plays ? 1u : 2u);

        services.ClearRequests();
        services.ClearFaults();
        services.Inject("", engine.synthesis, 1, Fault::Stall(Stage::kBeforeHeaders));
        ChildProcess waiting = Say(engine, arguments);
        bool asked = false;
        waiting.whileRunning = [&](pid_t) {
            if (asked || Count(engine.synthesis) == 0 || !services.WaitForStalls(1, std::chrono::milliseconds(1)))
                return;
            asked = true;
            EXPECT_EQ(Run(engine, {"-o", Out("other.mp3"), kText}).status, 0);
            EXPECT_EQ(Names(plays ? "tmp" : "out").size(), plays ? 1u : 3u);
            services.Release();
        };
        const Result result = waiting.Run();
        EXPECT_TRUE(asked);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Names("tmp"), std::set<std::string>());
        EXPECT_EQ(Names("out").size(), 2u);
    }
}

TEST_F(SayCloud, InterruptEndsTheOtherRequestsToo)
{
    const Engine& engine = kEngines[0];
    for (const Arguments& arguments : {Arguments{"-L"}, Arguments{"--test-auth"}, Arguments{"-o", Out("x"), "hi"}}) {
        SCOPED_TRACE(arguments.front());
        services.ClearRequests();
        services.Inject("", engine.list, 1, Fault::Stall(Stage::kBeforeHeaders));
        ChildProcess say = Say(engine, arguments);
        bool sent = false;
        say.whileRunning = [&](pid_t pid) {
            if (!sent && Count(engine.list) == 1 && services.WaitForStalls(1, std::chrono::milliseconds(1)))
                sent = kill(pid, SIGINT) == 0;
        };
        const Result result = say.Run();
        EXPECT_TRUE(sent);
        EXPECT_EQ(result.status, 130);
        EXPECT_EQ(result.out + result.err, "");
        services.Release();
    }
    EXPECT_TRUE(Names("out").empty());
    EXPECT_FALSE(fs::exists(CacheFile(engine)));
}

TEST_F(SayCloud, KeyEndsTheWaitOnATerminalAndTheLineSaysWhatFor)
{
    ASSERT_EQ(Run(kEngines[1], {"-L"}).status, 0);
    services.Inject("", kEngines[1].synthesis, 1, Fault::Stall(Stage::kBeforeHeaders));
    ChildProcess say = Say(kEngines[1], {"-o", Out("x.wav"), kText});
    say.onTerminal = true;
    say.input = "q";
    say.typeAfter = "waiting for the synthesis by Microsoft Azure ... 1 s";
    const Result result = say.Run();
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(result.terminalRestored);
    EXPECT_TRUE(Names("out").empty());
}

TEST_F(SayCloud, RateLimitIsKeptBetweenRunsAndTold)
{
    const Engine& engine = kEngines[1];
    const std::string history = folder / "state/qxspeech/requests";
    WriteFile(history, "rubbish");
    ASSERT_EQ(Run(engine, {"-o", Out("x.wav"), "hi"}).status, 0);
    const std::string first = ReadFile(history);
    ASSERT_GT(first.size(), 10u);
    EXPECT_EQ(first.find_first_not_of("0123456789\n"), std::string::npos) << first;

    std::string full;
    for (int i = 0; i < 19; ++i)
        full += (i > 0 ? ";" : "") + first.substr(0, first.size() - 1);
    WriteFile(history, full + "\n");
    services.ClearRequests();
    ChildProcess say = Say(engine, {"--progress", "-o", Out("y.wav"), "hi"});
    bool told = false;
    bool sent = false;
    say.type = [&](const std::string& err) {
        told = told || Holds(err, "waiting for the rate limit");
        return std::string();
    };
    say.whileRunning = [&](pid_t pid) {
        if (told && !sent)
            sent = kill(pid, SIGINT) == 0;
    };
    const Result result = say.Run();
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(told);
    EXPECT_TRUE(services.Connects().empty()) << "the service was asked in spite of its limit";
    EXPECT_EQ(ReadFile(history), full + "\n") << "no request was made, so none counts";
}

TEST_F(SayCloud, ProgressTellsWhatIsWaitedForWithoutATerminal)
{
    ASSERT_EQ(Run(kEngines[0], {"-L"}).status, 0);
    for (const bool wanted : {true, false}) {
        services.Inject("", kEngines[0].synthesis, 1, Fault::Delay(std::chrono::milliseconds(2500)));
        Arguments arguments = {"-o", Out("x.mp3"), "hi"};
        if (wanted)
            arguments.insert(arguments.begin(), "--progress");
        const Result result = Run(kEngines[0], arguments);
        EXPECT_EQ(result.status, 0);
        const std::string line = "qxspeech-say: waiting for the synthesis by Amazon Polly\n";
        EXPECT_TRUE(wanted ? result.err.compare(0, line.size(), line) == 0 : result.err.empty()) << result.err;
    }
}

// Mounting takes rights; a case that cannot mount shows as a skipped test.
class SayCloudFullDisk : public SayCloud
{
};

TEST_F(SayCloudFullDisk, CutAudioIsAFileFailureAndLeavesTheOldFile)
{
    const std::string disk = folder / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no right to mount";
    WriteFile(disk + "/old.wav", "old");
    Set("TMPDIR", disk);
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const Result result = Run(engine, {"-o", disk + "/old.wav", std::string(2000, 'a')});
        EXPECT_EQ(result.status, 4);
        EXPECT_TRUE(Holds(result.err, "No space left")) << result.err;
        EXPECT_EQ(ReadFile(disk + "/old.wav"), "old");
        EXPECT_EQ(Run(engine, {std::string(2000, 'a')}).status, 4) << "plays from a temporary file";
    }
    umount(disk.c_str());
}

// Half a minute of speech.
std::string LongText()
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += kText + " ";
    return text;
}

const Engine kLocal = {"sapi", "Microsoft SAPI", "", "", "", ""};

// Needs a sound server.
class SayCloudSink : public SayCloud
{
};

TEST_F(SayCloudSink, SpeechIsHeardToItsEnd)
{
    unsetenv("ALSA_CONFIG_PATH");
    const PulseSink sink;
    if (!sink.Ok())
        GTEST_SKIP() << sink.Why();
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        const std::string text(100, 'a'); // one tone without a gap
        SinkRecording recording(sink);
        const Result result = Run(engine, {text});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, "");
        const std::vector<Stretch> stretches = LoudStretches(recording.Stop(), 0.5);
        ASSERT_EQ(stretches.size(), 1u);
        EXPECT_NEAR(stretches.front().to - stretches.front().from, 100 * kMsPerCharacter / 1000.0, 0.3);
    }
}

TEST_F(SayCloudSink, PauseKeepsTheSpeechAndGoesOn)
{
    unsetenv("ALSA_CONFIG_PATH");
    const PulseSink sink;
    if (!sink.Ok())
        GTEST_SKIP() << sink.Why();
    ChildProcess say = Say(kEngines[2], {"--progress", std::string(100, 'a')});
    say.onTerminal = true;
    say.typeAfter = "playing, 0.6 s";
    say.input = " ";
    bool resumed = false;
    say.type = [&](const std::string& err) {
        if (resumed || !Holds(err, "paused at"))
            return std::string();
        resumed = true;
        return std::string(" ");
    };
    const Result result = say.Run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(resumed) << result.err;
}

// The engines on the network and the local one.
TEST_F(SayCloudSink, ServerThatDiesIsOneLine)
{
    unsetenv("ALSA_CONFIG_PATH");
    std::vector<Engine> engines(std::begin(kEngines), std::end(kEngines));
    if (QX_HAS_LOCAL_ENGINE)
        engines.push_back(kLocal);
    for (const Engine& engine : engines) {
        SCOPED_TRACE(engine.name);
        PulseSink sink;
        if (!sink.Ok())
            GTEST_SKIP() << sink.Why();
        ChildProcess say = Say(engine, {LongText()});
        bool killed = false;
        say.whileRunning = [&](pid_t) {
            const std::string ask = "pactl -s " + sink.Socket() + " list short sink-inputs 2>/dev/null | grep -q .";
            if (!killed && std::system(ask.c_str()) == 0) {
                sink.Kill();
                killed = true;
            }
        };
        const Result result = say.Run();
        EXPECT_TRUE(killed);
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(Holds(result.err, "device")) << result.err;
    }
}

#if QX_HAS_LOCAL_ENGINE
TEST_F(SayCloudSink, ServerThatHangsEndsTheLocalSpeechAndHoldsUpNoInterrupt)
{
    unsetenv("ALSA_CONFIG_PATH");
    for (const bool interrupts : {false, true}) {
        PulseSink sink;
        if (!sink.Ok())
            GTEST_SKIP() << sink.Why();
        ChildProcess say = Say(kLocal, {"--progress", LongText()});
        std::chrono::steady_clock::time_point frozen;
        bool sent = false;
        say.onTerminal = true;
        say.type = [&](const std::string& err) {
            if (frozen.time_since_epoch().count() == 0 && Holds(err, "playing, 0.4 s")) {
                sink.Freeze();
                frozen = std::chrono::steady_clock::now();
            }
            return std::string();
        };
        say.whileRunning = [&](pid_t pid) {
            if (interrupts && !sent && frozen.time_since_epoch().count() != 0)
                sent = kill(pid, SIGINT) == 0;
        };
        const Result result = say.Run();
        EXPECT_NE(frozen.time_since_epoch().count(), 0) << result.err;
        EXPECT_EQ(result.status, interrupts ? 130 : 3) << result.err;
        EXPECT_EQ(Holds(result.err, "The audio device is no longer available."), !interrupts) << result.err;
        if (interrupts) {
            EXPECT_LT(std::chrono::steady_clock::now() - frozen, std::chrono::seconds(25)) << "as its calls take";
            EXPECT_TRUE(result.terminalRestored);
        }
    }
}
#endif

TEST_F(SayCloudSink, InterruptWhilePlayingStopsAndRemovesTheAudio)
{
    unsetenv("ALSA_CONFIG_PATH");
    const PulseSink sink;
    if (!sink.Ok())
        GTEST_SKIP() << sink.Why();
    for (const Engine& engine : kEngines) {
        SCOPED_TRACE(engine.name);
        ChildProcess say = Say(engine, {"--progress", std::string(1500, 'a')}); // half a minute
        bool plays = false;
        bool sent = false;
        say.onTerminal = true;
        say.type = [&](const std::string& err) {
            plays = plays || Holds(err, "playing, 0.4 s");
            return std::string();
        };
        say.whileRunning = [&](pid_t pid) {
            if (plays && !sent)
                sent = kill(pid, SIGINT) == 0;
        };
        const std::set<std::string> before = Names("tmp"); // the server's
        EXPECT_EQ(say.Run().status, 130);
        EXPECT_TRUE(sent);
        EXPECT_EQ(Names("tmp"), before);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RunTests();
}
