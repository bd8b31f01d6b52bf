// The layout's source rules: the client's own tree against its allowlist, and
// each rule on a small planted tree, so that a rule that stops seeing its
// fault fails here rather than passing quietly over the client.
#include "layout/source_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace layout {
namespace {

// A file that cannot be opened reads as empty. Neither use passes quietly: an empty header list
// makes scanSources add an error, and an empty allowlist excuses nothing.
std::string readText(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> widgetsHeaders()
{
    std::set<std::string> names;
    // The list has one bare header name a line, and its path comes in as a macro from the build.
    std::istringstream lines(readText(VELMORA_WIDGETS_HEADERS));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

// The homes every tree needs: the session's keys, the envelope prefixes and
// two registered screens.
std::vector<SourceFile> homes()
{
    // One screen comes from a route's name and the other from an addStandIn call, so both ways of
    // collecting names are run. Without these files each scan would carry errors about missing
    // homes. They must cause no findings themselves, since the allowlist test counts the findings
    // of the whole tree.
    return {
        { "src/core/app/session.cpp",
          "const QString kMyId = QStringLiteral(\"myId\");\n"
          "const QString kMyName = QStringLiteral(\"myName\");\n" },
        { "src/core/app/session.h", "static constexpr QLatin1StringView kTokenKey { \"jwt_token\" };\n" },
        { "src/security/envelope_prefixes.h",
          "inline constexpr QLatin1StringView kPeerEnvelopeV1Prefix(\"E2E:v1:\");\n"
          "inline constexpr QLatin1StringView kGroupEnvelopePrefix(\"GRP_E2E:\");\n" },
        { "src/conversation/conversation_routes.h",
          "struct ChatRoute\n{\n    static constexpr QLatin1StringView name { \"ChatScreen\" };\n"
          "    using Arguments = ChatScreenArguments;\n};\n" },
        { "src/conversation/ui/conversation_screens.cpp",
          "void registerConversationScreens(ScreenRegistry &screens)\n{\n"
          "    addStandIn(screens, QStringLiteral(\"AiChatScreen\"), Kind::page);\n}\n" },
    };
}

const std::set<std::string> kWidgets { "QWidget", "QLabel", "qwidget.h" };

// Gives the findings of one file as "rule:line", in the scan's own order: by line, then by rule
// within a line.
std::vector<std::string> findingsIn(const std::vector<SourceFile> &files, const std::string &path)
{
    const ScanResult scan = scanSources(files, kWidgets);
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(scan.errors.empty()) << scan.errors.front();
    std::vector<std::string> found;
    for (const Finding &finding : scan.findings) {
        if (finding.path == path)
            found.push_back(finding.rule + ":" + std::to_string(finding.line));
    }
    return found;
}

// One planted file and all the findings it must give. `expected` is compared as a whole, so it has
// to be in the scan's order, and an empty list says that the file breaks no rule.
struct Case
{
    const char *name;
    const char *path;
    const char *text;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// "a widget class header in logic" -> "a_widget_class_header_in_logic"
std::string caseName(const testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.name;
    for (char &c : name) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name, and the
        // names must differ, so two cases may not differ in punctuation alone. The cast is needed
        // because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

class EachRule : public testing::TestWithParam<Case>
{
};

TEST_P(EachRule, FindsItsFaultAtItsLineAndNothingElse)
{
    // The planted file is added to the homes, so that the written-once rule knows the names it
    // might break.
    std::vector<SourceFile> files = homes();
    files.push_back({ GetParam().path, GetParam().text });
    EXPECT_EQ(findingsIn(files, GetParam().path), GetParam().expected);
}

// Several cases hold their meaning in what is not expected. The bare timer's second line names
// QTimer twice but gives one finding, and its QTimerEvent line gives none. In the raw string case
// each line has a QTimer after a quote that is easily misread; were one taken for the start of a
// string, the timer behind it would be lost and the list would come out short. The files cut off
// in the middle check that the lexer stops at the end of the text.
INSTANTIATE_TEST_SUITE_P(PlantedFaults, EachRule, testing::Values(
    // Qt Widgets headers in logic code.
    Case { "a widget class header in logic", "src/core/net/socket_provider.cpp",
           "#include <QString>\n#include <QWidget>\n#include \"qwidget.h\"\n",
           { "widgets-include:2", "widgets-include:3" } },
    Case { "a Qt Widgets module path in logic", "src/media/waveform.cpp",
           "#include <QtWidgets/QAbstractButton>\n  #  include <QtSvgWidgets>\n#include <QtGui/QColor>\n",
           { "widgets-include:1", "widgets-include:2" } },
    Case { "widgets in a screen's folder", "src/core/ui/widgets/avatar.cpp", "#include <QWidget>\n#include <QLabel>\n", {} },
    Case { "widgets in the runner", "src/runner/engine_window.cpp", "#include <QWidget>\n", {} },
    Case { "an include commented out", "src/core/net/a.cpp", "// #include <QWidget>\n/*\n#include <QLabel>\n*/\n", {} },
    // The time of day and timers outside the clock.
    Case { "the time read in the network layer", "src/core/net/api_client.cpp",
           "void f()\n{\n    const auto at = QDateTime::currentDateTime();\n"
           "    const qint64 ms = QDateTime::currentMSecsSinceEpoch();\n    auto d = QDate::currentDate();\n"
           "    auto t = std::chrono::steady_clock::now();\n}\n",
           { "now:3", "now:4", "now:5", "now:6" } },
    Case { "a bare timer, declared, held and fired once", "src/home/ui/tile_press_tracker.cpp",
           "class QTimer;\nQTimer *m_timer = new QTimer(this);\n\nQTimer::singleShot(0, this, [] {});\n"
           "void timerEvent(QTimerEvent *) override;\n",
           { "timer:1", "timer:2", "timer:4" } },
    Case { "the clock's own folder", "src/core/async/system_clock.cpp",
           "QTimer m_timer;\nreturn QDateTime::currentDateTimeUtc();\n", {} },
    Case { "time words in comments and texts", "src/core/store/draft.h",
           "// never QDateTime::currentDateTime() here\nqInfo() << \"QTimer fired at QTime::currentTime\";\n", {} },
    Case { "code after a raw string and a quote character", "src/core/net/b.cpp",
           "auto a = R\"x(say \"hi\" // not a comment)x\"; QTimer *t;\nchar q = '\"'; QTimer *u;\n"
           "int n = 1'000 + 0xFF'FF; QTimer *v;\nauto c = u8'\"'; QTimer *w;\n",
           { "timer:1", "timer:2", "timer:3", "timer:4" } },
    Case { "a file cut off inside a character literal", "src/core/net/c.cpp", "QTimer *t;\nchar c = '\\", { "timer:1" } },
    Case { "a file cut off inside a raw string or a comment", "src/core/net/d.cpp",
           "QTimer *t;\nauto s = R\"x(never closed\nQTimer *u;\n/* nor this", { "timer:1" } },
    // Guards of an object on itself.
    Case { "QPointer self-guards in their forms", "src/profile/ui/settings_screen.cpp",
           "QPointer<SettingsScreen> self = this;\nQPointer<Dialog> guard(this);\nauto g = QPointer(this);\n"
           "detach(load(QPointer<LottieSticker>(this)));\n[](QPointer<TopicCreateDialog> self, int) {};\n"
           "const QPointer<Foo> &self = other;\n",
           { "self-guard:1", "self-guard:2", "self-guard:3", "self-guard:4", "self-guard:5", "self-guard:6" } },
    Case { "QPointers to other objects", "src/conversation/ui/composer/sheets.cpp",
           "QPointer<ChatProvider> chat = m_chat;\nQPointer<QWidget> anchor(anchorWidget);\nQPointer<Foo> m_last;\n"
           "QPointer<Foo> x = thisOne;\nbool same = QPointer<Foo>(a) == this;\n",
           {} },
    // Names with one home.
    Case { "a screen's name, a session key, the token key and an envelope outside their homes", "src/home/ui/users_list_screen.cpp",
           "push(QStringLiteral(\"ChatScreen\"));\nmap[QStringLiteral(\"myId\")] = id;\nstore.read(\"jwt_token\");\n"
           "const QString sealed = QStringLiteral(\"E2E:v1:\") + fingerprint;\nif (text.startsWith(u\"GRP_E2E:\"_s)) {}\n",
           { "written-once:1", "written-once:2", "written-once:3", "written-once:4", "written-once:5" } },
    Case { "a name inside a longer text or a comment", "src/home/ui/users_list_screen.cpp",
           "// opens \"ChatScreen\" with \"myId\"\nsetObjectName(QStringLiteral(\"ChatScreenView\"));\nauto s = \"my E2E:v1: text\";\n",
           {} }),
    caseName);

TEST(SourceRules, ARuleWithNothingToLookForFailsInsteadOfPassingQuietly)
{
    // One harmless file and no header names: every rule that depends on something collected has
    // nothing to go by.
    const ScanResult scan = scanSources({ { "src/core/net/a.cpp", "int a;\n" } }, {});
    // An ASSERT, since the lines below index into the vector. Their order is that of the scan: the
    // header names are checked first, then the session's files, the prefixes and the screens.
    ASSERT_EQ(scan.errors.size(), 4u);
    EXPECT_NE(scan.errors[0].find("widgets-include"), std::string::npos);
    EXPECT_NE(scan.errors[1].find("session"), std::string::npos);
    EXPECT_NE(scan.errors[2].find("envelope"), std::string::npos);
    EXPECT_NE(scan.errors[3].find("screen name"), std::string::npos);
}

TEST(SourceRules, TheAllowlistExcusesByFileFolderLineOrPatternAndNamesItsOwnMistakes)
{
    std::vector<SourceFile> files = homes();
    files.push_back({ "src/core/net/a.cpp", "QTimer *a;\nQTimer *b;\nauto t = QDateTime::currentDateTime();\n" });
    files.push_back({ "src/core/net/b.cpp", "QTimer *c;\nQPointer<B> self = this;\n" });
    files.push_back({ "src/home/c.cpp", "QTimer *d;\nQTimer *e;\n" });
    const ScanResult scan = scanSources(files, kWidgets);
    // Three in a.cpp, two in b.cpp and two in c.cpp.
    ASSERT_EQ(scan.findings.size(), 7u);

    const Allowlist allowlist = parseAllowlist(
        "# comment lines and blank lines are skipped\n"
        "\n"
        "timer src/core/net/a.cpp:2 — by line\n"
        "now src/core/net/a.cpp — by file\n"
        "timer src/core/net/ -- by folder, with the ASCII dash\n"
        "self-guard src/core/net/b.cpp:QPointer<B> self — by the line's text\n"
        "timer src/home/c.cpp:QTimer *e;\n"
        "timer src/home/c.cpp —   \n"
        "clock src/home/c.cpp — an unknown rule\n"
        "timer src/home/c.cpp:QTimer *never — excuses nothing\n"
        "timer src/home/gone.cpp — names no file\n");
    ASSERT_EQ(allowlist.entries.size(), 6u);
    ASSERT_EQ(allowlist.errors.size(), 3u);
    EXPECT_NE(allowlist.errors[0].find("line 7: no reason"), std::string::npos) << allowlist.errors[0];
    EXPECT_NE(allowlist.errors[1].find("line 8: no reason"), std::string::npos) << allowlist.errors[1];
    EXPECT_NE(allowlist.errors[2].find("line 9: unknown rule \"clock\""), std::string::npos) << allowlist.errors[2];

    const ScanResult left = applyAllowlist(scan, allowlist, files);
    std::vector<std::string> findings;
    for (const Finding &finding : left.findings)
        findings.push_back(finding.path + ":" + std::to_string(finding.line));
    // Five of the seven are excused. Both timers of c.cpp stay, because the lines meant for them
    // are broken or match neither.
    EXPECT_EQ(findings, (std::vector<std::string> { "src/home/c.cpp:1", "src/home/c.cpp:2" }));
    ASSERT_EQ(left.errors.size(), 5u);
    // The first three errors are those of the parser, carried over; the entries' own follow in the
    // order of the allowlist.
    EXPECT_NE(left.errors[3].find("line 10 (timer src/home/c.cpp): excuses nothing"), std::string::npos) << left.errors[3];
    EXPECT_NE(left.errors[4].find("line 11 (timer src/home/gone.cpp): names no file"), std::string::npos) << left.errors[4];
}

TEST(SourceRules, TheClientsSourcesKeepTheLayoutsRulesOrTheAllowlistSaysWhy)
{
    const std::vector<SourceFile> files = readSources(VELMORA_SOURCE_ROOT);
    // Guards against a wrong root: with few or no files read, a lack of findings would prove
    // nothing.
    ASSERT_GT(files.size(), 100u);
    // The temporaries are gone after this statement, which is fine because the results hold
    // strings of their own and no views.
    const ScanResult left = applyAllowlist(scanSources(files, widgetsHeaders()),
        parseAllowlist(readText(VELMORA_LAYOUT_ALLOWLIST)), files);
    // ADD_FAILURE does not stop the test, so one run lists every finding and every error.
    for (const Finding &finding : left.findings)
        ADD_FAILURE() << describe(finding);
    for (const std::string &error : left.errors)
        ADD_FAILURE() << error;
    // The advice is given once after the whole list and not with each finding.
    if (!left.findings.empty() || !left.errors.empty()) {
        ADD_FAILURE() << "Mend the code, or where it must stay, add a line to tests/layout/allowlist.txt:\n"
                         "    rule path[:line-or-pattern] — reason\n"
                         "(docs/layout.md, \"The rules, checked by a test\")";
    }
}

} // namespace
} // namespace layout
