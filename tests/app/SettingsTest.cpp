/*
 * Checks the way from a settings file and the command line to a Config, mostly through the log,
 * which names rejected lines and prints the resulting settings. The first test reads a file in
 * which every line is good, the second one bad line at a time, and the last parses arguments
 * alone.
 */
#include <gmock/gmock.h>

#include "app/Options.h"
#include "support/LogCapture.h"

namespace quest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST(Settings, EveryKeyIsReadAndOptionsWinOverTheFile) {
    const mrd::test::TempFolder folder;
    const mrd::test::LogCapture log;
    // The text also covers what the reader puts up with: CRLF, blanks around keys and values,
    // comments after a value and empty list entries. Of the two modes the later wins.
    const std::string file = folder.write(
        "settings.txt",
        "# comment\r\n refreshHz = 120 # why\r\n\nsort=cpu\nfoveation=2.0\nadaptive=0\nquality=3\n"
        "renderScale=0.25\nmode=review\nmode=bench\ndepthRows=topDown\ndepthFormat=24\n"
        "budget=12345.7\ncapScale=20\nsnapTurn=30\neyeViews=mutable\ncpuLevel=low\ngpuLevel=boost\n"
        "bench= a ,, b\nbenchSplats=1e6, 1000\nbenchSeconds=2\nbenchSettle=0\nbenchSpin=360");
    // "--budget x" is no number, so the file's budget stays, cut from 12345.7 to 12345.
    const Config config =
        configFor(parseOptions({"--hz", "1000", "--config", file, "--budget", "x"}));

    EXPECT_THAT(log.text(), Not(HasSubstr("ignoring")));
    // The log shows the file's 120 Hz although the config ends up with 1000: this line tells the
    // settings before the options are applied.
    EXPECT_THAT(
        log.text(),
        HasSubstr("Config: mode=bench refreshHz=120 sort=cpu foveation=2 adaptive=0 quality=3 "
                  "renderScale=0.25 budget=12345 capScale=20 snapTurn=30 eyeViews=mutable "
                  "cpuLevel=25 gpuLevel=75 depthRows=topDown depthFormat=24\n"));
    EXPECT_THAT(log.text(), HasSubstr("0 s settle + 2 s each, turning 360 degrees"));
    EXPECT_THAT(config.benchScenes, ElementsAre("a", "b"));
    EXPECT_THAT(config.benchSplats, ElementsAre(1'000'000, 1000));
    EXPECT_EQ(config.refreshHz, 1000);
    EXPECT_EQ(config.budget, 12345u);
}

TEST(Settings, ABadLineIsReportedAndChangesNothing) {
    const mrd::test::TempFolder folder;
    // Most values lie just outside a range or are almost numbers. In "benchSplats=2000,999" one
    // bad entry rejects the whole list, and "Sort" shows that keys are case sensitive.
    for (const std::string line :
         {"refreshHz=0", "refreshHz=90x", "refreshHz=nan", "refreshHz=", "refreshHz",
          "foveation=2.5", "budget=9999", "Sort=cpu", "mode=other", "bench=, ,",
          "benchSplats=2000,999", "benchSplats=2000.5"}) {
        const mrd::test::LogCapture log;
        // The line feed and the comment put the bad line third, hence the ":3:" in the message.
        const Config config = loadConfig(folder.write("f", "\n#\n" + line), startConfig());
        EXPECT_THAT(log.text(), HasSubstr(":3: ignoring \"" + line + "\""));
        EXPECT_THAT(log.text(), HasSubstr("mode=view refreshHz=90 sort=gpu foveation=0 adaptive=1 "
                                          "quality=0 renderScale=1 budget=4000000 capScale=3.5 "));
        EXPECT_EQ(config.benchSplats, Config().benchSplats);
    }
}

TEST(Options, StopAtHelpOrAtTheFirstUnknownArgument) {
    // Parsing ends at the first help or unknown argument, so what follows isn't looked at.
    // "--data" takes the next argument whatever it is, even "--help", while "--scale" without a
    // value counts as unknown. An empty argument doesn't use up the place of the scene, so "a"
    // still gets it and "b" is one too many.
    const struct {
        std::vector<std::string> arguments;
        bool help;
        std::optional<std::string> unknown;
        std::string scene;
    } cases[] = {
        {{"/?", "--what"}, true, {}, ""},
        {{"--what", "-h"}, false, "--what", ""},
        {{"--data", "--help", "-x"}, false, {}, "-x"},
        {{"a", "--scale"}, false, "--scale", "a"},
        {{"", "a", "b"}, false, "b", "a"},
    };
    for (const auto& c : cases) {
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(std::tie(options.help, options.unknown, options.scene),
                  std::tie(c.help, c.unknown, c.scene));
    }
}

} // namespace
} // namespace quest
