// What the command line and the text of the program behind ./speak mean. MIT licence.
#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include "console.h"
#include "exitstatus.h"
#include "htmltext.h"
#include "longspeech.h"
#include "options.h"
#include "support/mediafile.h"
#include "textinput.h"
#include "values.h"

namespace
{

using say::InputForm;
using say::Options;
using say::Quantity;
using say::TextSource;

Options Parse(const std::vector<std::string>& arguments, bool inputIsTerminal = true)
{
    return say::ParseOptions(arguments, inputIsTerminal);
}

TEST(SayQuantity, TakesNativeNumbersAndPercentFromZeroToHundred)
{
    const struct {
        const char* text;
        bool valid;
        bool percent;
        int value;
    } rows[] = {
        {"3", true, false, 3},     {"-5", true, false, -5},
        {"+2", true, false, 2},    {"400", true, false, 400},
        {"0%", true, true, 0},     {"100%", true, true, 100},
        {"101%", false, false, 0}, {"-1%", false, false, 0},
        {"%", false, false, 0},    {"", false, false, 0},
        {"fast", false, false, 0}, {"3x", false, false, 0},
        {"2.5", false, false, 0},  {" 3", false, false, 0},
        {"60 %", false, false, 0}, {"99999999999", false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Quantity quantity;
        ASSERT_EQ(say::ParseQuantity(row.text, quantity), row.valid);
        EXPECT_EQ(quantity.given, row.valid);
        EXPECT_EQ(quantity.percent, row.percent);
        EXPECT_EQ(quantity.value, row.value);
    }
}

TEST(SayEngine, IsFoundByShortNameOrIdIfRegistered)
{
    wxArrayString registered;
    registered.Add("Microsoft SAPI");
    registered.Add("Amazon Polly");
    registered.Add("Somebody's Own");
    const struct {
        const char* name;
        const char* id;
    } rows[] = {
        {"sapi", "Microsoft SAPI"},
        {"local", "Microsoft SAPI"},
        {"LOCAL", "Microsoft SAPI"},
        {"polly", "Amazon Polly"},
        {"microsoft sapi", "Microsoft SAPI"},
        {"Somebody's Own", "Somebody's Own"},
        {"azure", ""}, // known, but not registered
        {"espeak", ""},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(say::FindEngineId(row.name, registered), row.id) << row.name;
    EXPECT_EQ(say::DescribeEngines(registered), "sapi (Microsoft SAPI), polly (Amazon Polly), Somebody's Own");
}

TEST(SayInput, FormFollowsTheExtensionOfTheFile)
{
    const struct {
        const char* file;
        InputForm form;
    } rows[] = {
        {"a.txt", InputForm::kText},      {"a", InputForm::kText},     {"dir.html/a", InputForm::kText},
        {"a.HTML", InputForm::kHtml},     {"a.htm", InputForm::kHtml}, {"a.b.ssml", InputForm::kSsml},
        {"/x/a.xml", InputForm::kNative}, {".html", InputForm::kText}, {"a.xht", InputForm::kHtml},
        {"a.shtml", InputForm::kHtml},
    };
    for (const auto& row : rows)
        EXPECT_EQ(say::GuessInputForm(row.file), row.form) << row.file;
}

TEST(SayInput, InputOptionOverridesTheExtension)
{
    EXPECT_EQ(Parse({"-f", "a.html", "--input", "Text"}).inputForm, InputForm::kText);
    EXPECT_EQ(Parse({"-f", "a.ssml"}).inputForm, InputForm::kSsml);
    EXPECT_EQ(Parse({"--input", "native", "<sapi/>"}).inputForm, InputForm::kNative);
}

TEST(SayLanguage, PrefixMatchesWholeSubtags)
{
    EXPECT_TRUE(say::LanguageMatches("en-US", "en"));
    EXPECT_TRUE(say::LanguageMatches("en_US", "EN-us"));
    EXPECT_TRUE(say::LanguageMatches("en", "en"));
    EXPECT_FALSE(say::LanguageMatches("en", "en-US"));
    EXPECT_FALSE(say::LanguageMatches("eng", "en"));
    EXPECT_FALSE(say::LanguageMatches("en-US", ""));
}

TEST(SayText, EncodingIsSniffed)
{
    const wxString expected = wxString::FromUTF8("h\xC3\xA9 \xE2\x82\xAC");
    const struct {
        const char* label;
        std::string bytes;
        wxString text;
    } rows[] = {
        {"UTF-8", "h\xC3\xA9 \xE2\x82\xAC", expected},
        {"UTF-8 with mark", "\xEF\xBB\xBFh\xC3\xA9 \xE2\x82\xAC", expected},
        {"UTF-16LE", std::string("\xFF\xFEh\0\xE9\0 \0\xAC\x20", 10), expected},
        {"UTF-16BE", std::string("\xFE\xFF\0h\0\xE9\0 \x20\xAC", 10), expected},
        {"UTF-32LE", std::string("\xFF\xFE\0\0h\0\0\0", 8), "h"},
        {"UTF-32BE", std::string("\0\0\xFE\xFF\0\0\0h", 8), "h"},
        {"Latin-1", "h\xE9", wxString::FromUTF8("h\xC3\xA9")},
        {"nothing", "", ""},
        {"mark alone", "\xEF\xBB\xBF", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        wxString text;
        wxString reason;
        ASSERT_TRUE(say::DecodeText(row.bytes, text, reason));
        EXPECT_EQ(text, row.text);
    }
}

TEST(SayText, BinaryDataIsRefused)
{
    const struct {
        const char* label;
        std::string bytes;
    } rows[] = {
        {"zero byte", std::string("RIFF\0\0abc", 9)},
        {"zero byte in Latin-1", std::string("\xE9\0x", 3)},
        {"UTF-16 without mark", std::string("h\0i\0", 4)},
        {"zero character in UTF-16", std::string("\xFF\xFEh\0\0\0", 6)},
        {"half a UTF-16 unit", std::string("\xFF\xFEh\0x", 5)},
        {"bad UTF-8 behind its mark", "\xEF\xBB\xBFh\xE9x"},
    };
    for (const auto& row : rows) {
        wxString text;
        wxString reason;
        EXPECT_FALSE(say::DecodeText(row.bytes, text, reason)) << row.label;
        EXPECT_FALSE(reason.empty()) << row.label;
    }
}

TEST(SayHtml, EncodingIsByMarkElseDeclaredElseGuessed)
{
    const wxString word = wxString::FromUTF8("na\xC3\xAFve");
    const struct {
        const char* label;
        std::string bytes;
        wxString end;
    } rows[] = {
        {"quoted", "<meta charset=\"iso-8859-2\">\xB1", wxString::FromUTF8("\xC4\x85")},
        {"long form", "<META CONTENT='text/html; CharSet = KOI8-R'>\xC1", wxString::FromUTF8("\xD0\xB0")},
        {"bare", "<meta charset=windows-1252>\x93", wxString::FromUTF8("\xE2\x80\x9C")},
        {"as browsers have it", "<meta charset=ISO-8859-1>\x93", wxString::FromUTF8("\xE2\x80\x9C")},
        {"XML declaration", "<?xml version='1.0' encoding='windows-1251'?>\xE0", wxString::FromUTF8("\xD0\xB0")},
        {"unknown name", "<meta charset=martian>na\xC3\xAFve", word},
        {"wrong name", "<meta charset=utf-16>na\xC3\xAFve", word},
        {"none, UTF-8", "<p>na\xC3\xAFve", word},
        {"none, Latin-1", "<p>na\xEFve", word},
        {"declared UTF-8, is Latin-1", "<meta charset=utf-8>na\xEFve", word},
        {"mark wins", "\xEF\xBB\xBF<meta charset=koi8-r>na\xC3\xAFve", word},
        {"too far down", std::string(1100, ' ') + "charset=koi8-r>na\xC3\xAFve", word},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        wxString text;
        wxString reason;
        ASSERT_TRUE(say::DecodeHtml(row.bytes, text, reason));
        EXPECT_TRUE(text.EndsWith(row.end)) << text;
    }
    wxString text;
    wxString reason;
    EXPECT_FALSE(say::DecodeHtml(std::string("<meta charset=koi8-r>\0", 22), text, reason));
}

TEST(SayHtml, MarkupIsTagsCommentsAndEntities)
{
    for (const char* html : {"a<br>b", "</p>", "<!-- x -->", "<?xml?>", "a &amp; b", "&#233;", "&#xE9;", "1 < 2 <b>"})
        EXPECT_TRUE(say::HasMarkup(html)) << html;
    for (const char* text : {"", "<", "&", "1 < 2 > 0", "a <b", "AT&T", "Q&A; more", "fish & chips;", "</>", "a > b"})
        EXPECT_EQ(say::HasMarkup(text), wxString(text) == "Q&A; more") << text;
}

TEST(SayHtml, EveryBlockIsAParagraphWhetherClosedOrNot)
{
    for (const char* name :
         {"address", "article", "aside",   "blockquote", "body",     "button",     "caption", "dd",
          "details", "div",     "dl",      "dt",         "fieldset", "figcaption", "figure",  "footer",
          "form",    "h6",      "header",  "legend",     "main",     "nav",        "option",  "p",
          "section", "select",  "summary", "table",      "tbody",    "tr",         "LI",      "Pre"}) {
        const wxString open = wxString("<") + name + " class='a>b'>";
        const wxString close = wxString("</") + name + " >";
        const wxString item = wxString(name) == "LI" ? "<p><li>" : "<p>";
        EXPECT_EQ(say::TidyHtml(open + "One" + close + "\n" + open + "Two" + close + "end"),
                  item + "One</p>" + item + "Two</p><p>end</p>");
        EXPECT_EQ(say::TidyHtml("begin" + open + "One" + open + "Two"),
                  "<p>begin</p>" + item + "One</p>" + item + "Two</p>");
    }
}

TEST(SayHtml, WordsStayApartAndNothingButWordsIsLeft)
{
    const struct {
        const char* html;
        const char* tidy;
    } rows[] = {
        {"<b>Fish</b> & chips; <i>x</i>", "<p>Fish &#38; chips; x</p>"},
        {"<p>1 < 2 &lt; 3</p>", "<p>1 &#60; 2 &#60; 3</p>"},
        {"<p>open <end", "<p>open &#60;end</p>"},
        {"&apos;tis & &AMP; &bogus; &copy2 &#x80;&#0;&#150;",
         "<p>'tis &#38; &#38; &#38;bogus; \u00A92 \u20AC \u2013</p>"},
        {"in&shy;to&nbsp; a<wbr>b", "<p>into ab</p>"},
        {"<!DOCTYPE x><?y?><title>T <b></title>a<!-- <p> -->b<!-->c<![CDATA[ <d> ]]>e", "<p>abc &#60;d&#62; e</p>"},
        {"a<SCRIPT>if (x<y) \"</p>\"</Script >b<style>c{}</style>d<script src=x />e", "<p>a b d e</p>"},
        {"a<scripture>b</scripture>", "<p>ab</p>"},
        {"a<script>never closed <b>x</b>", "<p>a</p>"},
        {"<a x=\"unclosed>b</a> c <!-- d <title>e", "<p>b c e</p>"},
        {"<a title='x>y' b=\">\" c=it's>d</a><textarea><b>&amp;</textarea>", "<p>d &#60;b&#62;&#38;</p>"},
        {"<b>x</b>\n<i>y</i> <br/>z<img>w<br><br>v<hr>u", "<p>x y,<br>z w</p><p>v</p><p>u</p>"},
        {"<tr><td>12<td>34.</td> <th>56</th><tr><td></td><td>7", "<p>12, 34. 56</p><p>7</p>"},
        {"<pre>a\n b\n\nc</pre>", "<p>a<br>b</p><p>c</p>"},
        {"<h1><div>A<br>b</div></h1><h2>C<p>d", "<h1>A,<br>b</h1><h2>C</h2><p>d</p>"},
        {"<ol><li>a<ol><li>b</ol>c<li><li><p>d</ol><menu><li>e",
         "<ol><p><li>a</p><ol><p><li>b</p></ol><p>c</p><p><li></p><p><li>d</p></ol><ul><p><li>e</p>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(say::TidyHtml(row.html), wxString::FromUTF8(row.tidy));
}

TEST(SayInput, BeginningTellsTheFormWhereNoNameDoes)
{
    const struct {
        const char* text;
        InputForm form;
    } rows[] = {
        {" \n<!doctype HTML>x", InputForm::kHtml},
        {"<!-- x --><html>", InputForm::kHtml},
        {"<?xml version='1.0'?><html xmlns='x'>", InputForm::kHtml},
        {"<p>x", InputForm::kHtml},
        {"<?xml version='1.0'?>\n<speak>x</speak>", InputForm::kSsml},
        {"<speak version='1.0'>x</speak>", InputForm::kSsml},
        {"<?xml version='1.0'?><x>", InputForm::kNative},
        {"<sapi>x</sapi>", InputForm::kNative},
        {"<x@example.org> wrote", InputForm::kText},
        {"a <p>", InputForm::kText},
        {"< 3", InputForm::kText},
        {"", InputForm::kText},
    };
    for (const auto& row : rows)
        EXPECT_EQ(say::FindInputForm(row.text), row.form) << row.text;
    for (const std::vector<std::string>& open : std::vector<std::vector<std::string>>{{"-"}, {"-f", "/dev/fd/5"}})
        EXPECT_TRUE(Parse(open).isFormOpen);
    for (const std::vector<std::string>& told :
         std::vector<std::vector<std::string>>{{"<p>"}, {"-f", "a.txt"}, {"-", "--input", "text"}})
        EXPECT_FALSE(Parse(told).isFormOpen);
    EXPECT_EQ(say::DeclareXml("<sapi>x"), "<?xml version=\"1.0\"?><sapi>x");
}

TEST(SayHtml, TextOfTheConversionIsWithoutEnvelopeAndEntities)
{
    wxString text;
    EXPECT_TRUE(say::TextOfSapi("<?xml ?>\n<sapi>\n\nA &amp;lt;\n\n\n\nb\n\n</sapi>\n", text));
    EXPECT_EQ(text, "A &lt;\n\nb");
    EXPECT_FALSE(say::TextOfSapi("<?xml ?>\n<sapi>\nHalf a fi", text));
}

TEST(SayText, AngleBracketInFrontIsNotLeftToTheEngine)
{
    EXPECT_EQ(say::ProtectPlainText("<b> is a tag"), " <b> is a tag");
    EXPECT_EQ(say::ProtectPlainText("a < b"), "a < b");
}

TEST(SayText, WhiteSpaceAloneIsAUsageError)
{
    for (const char* text : {"", " ", "\n\t "}) {
        Options options;
        options.text = text;
        try {
            say::ReadText(options);
            ADD_FAILURE() << "read: \"" << text << '"';
        } catch (const say::Failure& failure) {
            EXPECT_EQ(failure.status, say::kExitUsage);
        }
    }
}

TEST(SayOptions, SourceOfTheTextFollowsTheArguments)
{
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        bool terminal;
        TextSource source;
        std::string text;
    } rows[] = {
        {"words", {"hello", "big world"}, true, TextSource::kArguments, "hello big world"},
        {"empty argument", {""}, false, TextSource::kArguments, ""},
        {"behind --", {"--rate", "3", "--", "-x"}, true, TextSource::kArguments, "-x"},
        {"dash alone", {"-"}, true, TextSource::kStandardInput, ""},
        {"dash among words", {"a", "-", "b"}, true, TextSource::kArguments, "a - b"},
        {"nothing, piped", {"--rate", "3"}, false, TextSource::kStandardInput, ""},
        {"file", {"-f", "x"}, false, TextSource::kFile, ""},
        {"file dash", {"-f", "-"}, true, TextSource::kStandardInput, ""},
        {"UTF-8", {"h\xC3\xA9"}, true, TextSource::kArguments, "h\xC3\xA9"},
        {"bytes that are no UTF-8", {"h\xE9"}, true, TextSource::kArguments, "h\xE9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Options options = Parse(row.arguments, row.terminal);
        EXPECT_EQ(options.source, row.source);
        EXPECT_EQ(options.text, row.text);
    }
}

TEST(SayOptions, ValuesMayBeginWithADash)
{
    const Options options = Parse({"--rate", "-5", "-o", "-", "--volume=60%", "hi"});
    EXPECT_EQ(options.rate.value, -5);
    EXPECT_TRUE(options.volume.percent);
    EXPECT_EQ(options.output, "-");
    EXPECT_EQ(options.text, "hi");
    EXPECT_FALSE(options.pitch.given);
}

TEST(SayOptions, PathsKeepTheirBytes)
{
    EXPECT_EQ(Parse({"-f", "na\xEFve \xC3\xA9.txt"}).file, "na\xEFve \xC3\xA9.txt");
    EXPECT_EQ(Parse({"-o", "\xFF.wav", "x"}).output, "\xFF.wav");
}

TEST(SayOptions, NonsenseIsAUsageErrorWithOneLine)
{
    const std::vector<std::vector<std::string>> rows = {
        {},
        {"--no-such-option", "x"},
        {"--rate"},
        {"--rate", "fast", "x"},
        {"--volume", "120%", "x"},
        {"--input", "pdf", "x"},
        {"-f", "a", "b"},
        {"-f", ""},
        {"-o", "", "x"},
        {"--json", "x"},
        {"--dict", "", "x"},
        {"--headings", "x"},
        {"--headings", "-f", "a.txt"},
        {"--save-text", "a", "-o", "b", "x"},
        {"--config", "", "x"},
        {"--proxy", "ftp://user:SECRET@host:1", "x"},
        {"--test-auth", "x"},
        {"-L", "x"},
    };
    for (const std::vector<std::string>& arguments : rows) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        try {
            Parse(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const say::Failure& failure) {
            EXPECT_EQ(failure.status, say::kExitUsage);
            EXPECT_FALSE(failure.text.empty());
            EXPECT_EQ(failure.text.find('\n'), wxString::npos);
            EXPECT_EQ(failure.text.find("SECRET"), wxString::npos);
        }
    }
}

TEST(SayOptions, WebEnginesTakeAnAccountAWayAndALanguage)
{
    const Options options =
        Parse({"-e", "azure", "--config", "\xFF", "--proxy", "http://proxy:8080", "--lang", "de", "--refresh", "hi"});
    EXPECT_EQ(options.config, "\xFF");
    EXPECT_TRUE(options.hasProxy);
    EXPECT_EQ(options.proxy.host, "proxy");
    EXPECT_EQ(options.language, "de");
    EXPECT_TRUE(options.refresh);
    EXPECT_FALSE(options.testAuth);
    EXPECT_EQ(options.text, "hi");
    EXPECT_TRUE(Parse({"-e", "polly", "--test-auth"}).testAuth);
    EXPECT_FALSE(Parse({"hi"}).hasProxy);
}

TEST(SayOptions, HelpNamesEveryOptionAndNeedsNothingElse)
{
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"--version", "-f", "a", "b"}).version);
    const wxString usage = say::UsageText();
    for (const char* option : {"-f",
                               "-o",
                               "-e",
                               "-v",
                               "-L",
                               "--lang",
                               "--json",
                               "--list-engines",
                               "--rate",
                               "--pitch",
                               "--volume",
                               "--input",
                               "--dict",
                               "--no-dict",
                               "--simplify-punctuation",
                               "--headings",
                               "--save-text",
                               "--config",
                               "--proxy",
                               "--refresh",
                               "--test-auth",
                               "AZURE_SPEECH_REGION",
                               "--progress",
                               "--verbose",
                               "--help",
                               "--version"})
        EXPECT_NE(usage.find(option), wxString::npos) << option;
}

TEST(SayConsole, NothingSteersATerminal)
{
    EXPECT_EQ(say::Printable(wxString::FromUTF8("\x1B[2J\xC2\x9BK\a\r\x7F \xC3\xA9\t\r\n")),
              wxString::FromUTF8("?[2J?K??? \xC3\xA9\t\r\n"));
}

TEST(SayLongSpeech, PiecesEndWhereAReaderPausesAndJoinToTheText)
{
    const struct {
        const char* text;
        std::vector<wxString> pieces;
    } rows[] = {
        {"One. Two", {"One. Two"}},
        {"One two.\n\nA b. C d", {"One two.\n\n", "A b. C d"}},
        {"One two.\nA b. C", {"One two.\n", "A b. C"}},
        {"Ready. Two three", {"Ready. ", "Two three"}},
        {"One two three", {"One two ", "three"}},
        {"A. b2345678901", {"A. b23456789", "01"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(say::PiecesOf(wxString::FromUTF8(row.text), 12), row.pieces) << row.text;
}

TEST(SayLongSpeech, JoinedFileIsWavUpToTheLimitAndRf64Beyond)
{
    if (!HaveFFmpeg())
        GTEST_SKIP() << "no ffmpeg command";
    const ScratchDir folder;
    const std::string piece = MakeWavFile(folder, "piece.wav", 16000, 1, MakeTone(16000, 1, 0.5));
    const std::string sound = DecodeWithFFmpeg(folder, piece, 0, "s16le");
    ASSERT_EQ(sound.size(), 16000u);
    const std::string path = MakeFile(folder, "joined.wav", "old");
    say::JoinedWav joined(path, "joined", 20000); // in place of 4 GiB
    std::string all;
    for (const char* head : {"RIFF", "RF64", "RF64"}) {
        joined.Append(piece);
        all += sound;
        EXPECT_EQ(ReadWholeFile(path).substr(0, 4), head);
        EXPECT_EQ(DecodeWithFFmpeg(folder, path, 0, "s16le"), all);
    }
    EXPECT_THROW(joined.Append(MakeFile(folder, "emptied", "")), say::Failure);
}

} // namespace
