// Texts of the host: derived names, page assembly, file filters and the
// page <-> host messages.
#include <gtest/gtest.h>

#include "host/file_filter.h"
#include "host/host_names.h"
#include "host/page_assembly.h"
#include "host/web_messages.h"

namespace quarrow::host {
namespace {

TEST(HostNames, ApplicationNameFromExecutable) {
  // The last extension goes, so "Tool.x64.bin" keeps ".x64", but a name that starts with its only
  // dot stays whole. A path without a file name gives the fixed fallback.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/quarrow", "quarrow"},   {"/opt/Tool.x64.bin", "Tool.x64"}, {"/opt/.bin", ".bin"},
      {"relative/quarrow-copy", "quarrow-copy"}, {"", "WebView2Tool"},      {"/dir/", "WebView2Tool"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(AppNameFromExePath(path), name) << path;
}

TEST(HostNames, EverythingFollowsTheApplicationName) {
  // Empty overrides let each name be derived from the executable.
  const HostNames n = DeriveHostNames("/usr/bin/quarrow", "", "", true);
  EXPECT_EQ(n.className, "Hollin.WebView2ToolHost.quarrow");
  EXPECT_EQ(n.splashClassName, "Hollin.WebView2ToolHost.quarrow.Splash");
  EXPECT_EQ(n.instanceName, "Caskel.Single.quarrow");
  EXPECT_EQ(n.settingsKey, "Software\\Tamsel\\quarrow");
  EXPECT_EQ(n.userDataSubfolder, "quarrow/webkit");
  // Overrides replace the class name and data folder as given, while the instance name still
  // follows the executable, here "other".
  const HostNames copy = DeriveHostNames("/tmp/other", "Base", "custom/data", false);
  EXPECT_EQ(copy.className, "Base");
  EXPECT_EQ(copy.instanceName, "Caskel.Single.other");
  EXPECT_EQ(copy.userDataSubfolder, "custom/data");
}

TEST(PageAssembly, Base64MatchesTheStandardVectors) {
  // The cases cover one, two and no padding characters. The last input needs an explicit length,
  // because a plain literal would end at its NUL; its 24 bits split into 63, 63, 56, 0, which is
  // "//4A".
  const std::pair<std::string_view, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out);
}

TEST(PageAssembly, IconPlaceholdersAreAllReplacedOrRemoved) {
  const std::string page = "<img src=\"{{APP_ICON}}\"><link href=\"{{APP_ICON}}\">";
  const std::string url = IconDataUrl("ab");
  EXPECT_EQ(url, "data:image/x-icon;base64,YWI=");
  EXPECT_EQ(ReplaceAppIcon(page, url), "<img src=\"" + url + "\"><link href=\"" + url + "\">");
  // An empty icon gives an empty URL, so the placeholders vanish instead of staying in the page as
  // text.
  EXPECT_EQ(ReplaceAppIcon(page, IconDataUrl("")), "<img src=\"\"><link href=\"\">");
  // The inserted text is not searched again.
  EXPECT_EQ(ReplaceAppIcon("{{APP_ICON}}", "{{APP_ICON}}"), "{{APP_ICON}}");
}

TEST(PageAssembly, TitleAndMetaReaders) {
  // The title reader returns the raw text: outer spaces stay and entities are not decoded. A
  // missing end tag or an absent meta name gives an empty string rather than an error.
  const std::string page =
      "<head><meta name=\"tool-cli\" content=\"quarrow\"><title> 文件 &amp; </title></head>";
  EXPECT_EQ(ReadPageTitle(page), " 文件 &amp; ");
  EXPECT_EQ(ReadPageTitle("<title></title>"), "");
  EXPECT_EQ(ReadPageTitle("<title>open"), "");
  EXPECT_EQ(ReadPageMeta(page, "tool-cli"), "quarrow");
  EXPECT_EQ(ReadPageMeta(page, "tool-desc"), "");
  EXPECT_EQ(ReadPageMeta("<meta content=\"x\" name=\"tool-cli\">", "tool-cli"), "") << "name must come first";
}

TEST(PageAssembly, StylesheetGoesBeforeTheFirstHeadEnd) {
  EXPECT_EQ(InlineStylesheet("<head></head><p></head>", "a{}"),
            "<head><style id=\"__inlineAppCss\">a{}</style></head><p></head>");
  // Without a head end the style block leads the page, so the styles are never dropped.
  EXPECT_EQ(InlineStylesheet("<p>x</p>", "a{}"), "<style id=\"__inlineAppCss\">a{}</style><p>x</p>");
}

TEST(PageAssembly, ErrorPageUsesTheThemeColour) {
  // Colours are packed with red in the low byte: 0x181514 holds red 0x14, green 0x15 and blue
  // 0x18, so the CSS form reverses the byte order.
  EXPECT_EQ(ColorHex(0x181514), "#141518");
  EXPECT_NE(ErrorPage(0xF9F5F3).find("background:#F3F5F9;"), std::string::npos);
  EXPECT_NE(ErrorPage(0x181514).find("<工具>.html 资源缺失（RCDATA 100）</body>"), std::string::npos);
}

TEST(PageAssembly, ScriptsCarryAnyTextAsAsciiLiterals) {
  // Both variables are assigned before the supplied script, so B() can already read them.
  EXPECT_EQ(DocumentCreationScript("", "", "B();"), "window.__toolExeName=\"\";window.__toolLaunchArgs=\"\";B();");
  EXPECT_EQ(DocumentCreationScript("q\"x", "--gui \"a b\" 中", ""),
            "window.__toolExeName=\"q\\\"x\";window.__toolLaunchArgs=\"--gui \\\"a b\\\" \\u4e2d\";");
  EXPECT_EQ(LaunchArgsScript("a\\b\n"), "window.__toolLaunchArgs=\"a\\\\b\\u000a\";");
}

TEST(FileFilter, TypeListFromFilterText) {
  using E = FileTypeEntry;
  // The catch-all entry is expected at the end of each list below, so the user can always fall
  // back to every file.
  const E all{"所有文件 (*)", "*"};
  EXPECT_EQ(ParseFileFilter(""), (std::vector<E>{all}));
  // Text without a separator is taken as a bare pattern and gets a generated name.
  EXPECT_EQ(ParseFileFilter("*.log"), (std::vector<E>{{"匹配的文件 (*.log)", "*.log"}, all}));
  EXPECT_EQ(ParseFileFilter("文本|*.txt;*.log|图片|*.png"),
            (std::vector<E>{{"文本", "*.txt;*.log"}, {"图片", "*.png"}, all}));
  EXPECT_EQ(ParseFileFilter("图片|*.png|"), (std::vector<E>{{"图片", "*.png"}, all})) << "unpaired last piece";
  // The pieces pair up as ("", "*.a"), ("空", "") and ("x", ""). The first borrows its pattern as
  // its name; the other two have no pattern and are dropped.
  EXPECT_EQ(ParseFileFilter("|*.a|空||x|"), (std::vector<E>{{"*.a", "*.a"}, all})) << "empty name, empty pattern";
}

TEST(FileFilter, PatternsBecomeCaseInsensitiveGlobs) {
  // "*.*" turns into "*" because a glob with a literal dot would hide files that have no
  // extension.
  EXPECT_EQ(PatternToGlobs("*.*"), (std::vector<std::string>{"*"}));
  // Each letter becomes a two-case set, spaces around a piece are trimmed and empty pieces between
  // semicolons vanish.
  EXPECT_EQ(PatternToGlobs("*.Txt; *.log ;;"), (std::vector<std::string>{"*.[tT][xX][tT]", "*.[lL][oO][gG]"}));
  // Brackets are special in a glob, so each is wrapped in a set of its own: "[" becomes "[[]" and
  // "]" becomes "[]]".
  EXPECT_EQ(PatternToGlobs("a[1].7z"), (std::vector<std::string>{"[aA][[]1[]].7[zZ]"}));
}

TEST(WebMessages, ThemeAndBorderCommands) {
  EXPECT_EQ(ThemeColorFromMessage("__theme:light"), kLightThemeColor);
  // After the prefix, anything but the exact word "light" means dark. Without the prefix the
  // message is no theme command and gives no value.
  for (const char* dark : {"__theme:dark", "__theme:", "__theme:x", "__theme:Light"})
    EXPECT_EQ(ThemeColorFromMessage(dark), kDarkThemeColor) << dark;
  EXPECT_FALSE(ThemeColorFromMessage("theme:light"));

  EXPECT_TRUE(BorderCommandFromMessage("__border:reset")->reset);
  // The message spells red, green, blue, while the result keeps red in the low byte: 1e2030
  // becomes 0x30201E.
  EXPECT_EQ(BorderCommandFromMessage("__border:1e2030")->color, 0x30201Eu);
  EXPECT_EQ(BorderCommandFromMessage("__border:1E2030")->color, 0x30201Eu);
  // Exactly six hex digits are required; shorter, longer or non-hex text yields no command instead
  // of a partly read colour.
  for (const char* ignored : {"__border:1e203", "__border:zz2030", "__border:1e20300", "__border:"})
    EXPECT_FALSE(BorderCommandFromMessage(ignored)) << ignored;
}

TEST(WebMessages, PickModeAndWebUrls) {
  // The second argument decides only when the first is empty. Matching is case-sensitive and
  // unknown words fall back to Open, which is why "Save" does not give a save dialog.
  EXPECT_EQ(PickModeFrom("", "folder"), PickMode::Folder);
  EXPECT_EQ(PickModeFrom("", "files"), PickMode::Open);
  EXPECT_EQ(PickModeFrom("folder", "open"), PickMode::Folder);
  EXPECT_EQ(PickModeFrom("save", ""), PickMode::Save);
  EXPECT_EQ(PickModeFrom("multi", ""), PickMode::Multi);
  EXPECT_EQ(PickModeFrom("Save", ""), PickMode::Open);

  for (const char* yes : {"http://a", "https://a/b", "HTTPS://A", "hTtP://x"}) EXPECT_TRUE(IsWebUrl(yes)) << yes;
  // The scheme is compared without regard to case but must start the text and include both
  // slashes, so a leading space is enough to refuse.
  for (const char* no : {"ftp://a", "mailto:a@b", "file:///etc/passwd", "https:/a", " https://a", ""})
    EXPECT_FALSE(IsWebUrl(no)) << no;
}

TEST(WebMessages, RepliesHaveTheExactShape) {
  // "path" repeats the first entry of "paths", and is empty when the list is.
  EXPECT_EQ(PickReply("p1", false, {"/a \"b\"", "/c\\d"}),
            R"({"type":"pick","id":"p1","cancel":false,"path":"/a \"b\"","paths":["/a \"b\"","/c\\d"]})");
  EXPECT_EQ(PickReply("p2", true, {}), R"({"type":"pick","id":"p2","cancel":true,"path":"","paths":[]})");
  EXPECT_EQ(ActionReply("", true), R"({"type":"action","id":"","ok":true})");
  EXPECT_EQ(WinprefReply("w", false, true),
            R"({"type":"action","id":"w","ok":true,"saveSize":false,"savePos":true})");
  // The tab has a short escape and keeps it, while the control character 0x01 is replaced by a
  // space.
  EXPECT_EQ(ClipboardReply("c", true, "a\tb\x01中"), "{\"type\":\"clipboard\",\"id\":\"c\",\"ok\":true,\"text\":\"a\\tb 中\"}");
  EXPECT_EQ(DropMessage({"/x", "/y"}), R"({"type":"drop","paths":["/x","/y"]})");
  EXPECT_EQ(DropMessage({}), R"({"type":"drop","paths":[]})");
  EXPECT_EQ(LaunchMessage("--gui \"a\"", {}), R"({"type":"launch","args":"--gui \"a\"","paths":[]})");
  EXPECT_EQ(LaunchMessage("", {"/a b", "/c\"d"}), R"({"type":"launch","args":"","paths":["/a b","/c\"d"]})");
  // Success leaves out the message text "x"; failure leaves out host and base URL and carries the
  // message instead.
  EXPECT_EQ(MapFolderReply("m", true, "media.local", "http://127.0.0.1:1/t/1/", "x"),
            R"({"type":"result","id":"m","ok":true,"host":"media.local","baseUrl":"http://127.0.0.1:1/t/1/"})");
  EXPECT_EQ(MapFolderReply("m", false, "media.local", "", "路径为空"),
            R"({"type":"result","id":"m","ok":false,"message":"路径为空"})");
}

}  // namespace
}  // namespace quarrow::host
