/*
 * Checks the way from a help command to the text shown for it. HelpSectionId turns a command and
 * number into a section id, LoadHelpTopic looks that id up in a help file and fills the caller's
 * html, and ExtractHelpSection does the cutting on text already in memory. Most tests read one
 * shared fixture; the byte-order mark and damaged input are supplied by the test itself.
 */
#include <gtest/gtest.h>

#include "dialogs/help.h"
#include "platform/helpfile.h"
#include "test_support.h"

namespace {

std::string Fixture() { return testsupport::HandFixture("help/topics.hlp"); }

TEST(HelpFile, SectionIdFollowsTheCommand) {
    EXPECT_EQ(HelpSectionId(HELP_CONTEXT, 102), "topic-102");
    EXPECT_EQ(HelpSectionId(HELP_CONTEXT, 2001), "topic-2001");
    EXPECT_EQ(HelpSectionId(HELP_CONTENTS, 0), "contents");
    EXPECT_EQ(HelpSectionId(HELP_FINDER, 0), "contents");
    // Quitting has no page to show, so the id is empty, and LoadHelpTopic refuses an empty id.
    EXPECT_EQ(HelpSectionId(HELP_QUIT, 0), "");
}

TEST(HelpFile, LoadsExactlyTheAskedTopicWithItsNestedParts) {
    CString html;
    ASSERT_TRUE(LoadHelpTopic(Fixture(), "topic-102", html));
    EXPECT_NE(html.find("Choose the export file first."), std::string::npos);
    EXPECT_NE(html.find("Nested detail stays with its topic."), std::string::npos);
    // This text follows the inner section's end tag. Stopping at the first end tag would lose it,
    // so nesting has to be counted.
    EXPECT_NE(html.find("After the nested part."), std::string::npos);
    EXPECT_EQ(html.find("Messages</h1>"), std::string::npos);
    // The id topic-10 is the beginning of topic-102, so its text must not slip in through a prefix
    // match.
    EXPECT_EQ(html.find("Ten, not"), std::string::npos);
    // The head's style sheet travels with the topic.
    EXPECT_NE(html.find("h1 { font-size: 14pt; }"), std::string::npos);
}

TEST(HelpFile, MatchesIdsExactlyWhateverTheAttributeOrder) {
    CString html;
    ASSERT_TRUE(LoadHelpTopic(Fixture(), "topic-2001", html));
    // Entities are handed on as written, not decoded.
    EXPECT_NE(html.find("Caf&eacute; &amp; more &gt; text"), std::string::npos);
    ASSERT_TRUE(LoadHelpTopic(Fixture(), "topic-10", html));
    EXPECT_NE(html.find("Ten, not to be confused"), std::string::npos);
    EXPECT_EQ(html.find("The main window"), std::string::npos);
    ASSERT_TRUE(LoadHelpTopic(Fixture(), "contents", html));
    EXPECT_NE(html.find("href=\"#topic-102\""), std::string::npos);
}

TEST(HelpFile, MissingFileTopicOrCommentedTopicFails) {
    // The start value shows that a failed load leaves the caller's text alone; it is checked once,
    // after all the failures.
    CString html = "unchanged";
    // Both topic-10 and topic-102 begin with this id, yet neither may match.
    EXPECT_FALSE(LoadHelpTopic(Fixture(), "topic-1", html));
    EXPECT_FALSE(LoadHelpTopic(Fixture(), "topic-999", html));   // only inside a comment
    EXPECT_FALSE(LoadHelpTopic(Fixture(), "", html));
    EXPECT_FALSE(LoadHelpTopic(testsupport::HandFixture("help/absent.hlp"), "contents", html));
    testsupport::TempDir dir;
    EXPECT_FALSE(LoadHelpTopic(dir.path(), "contents", html));   // a folder
    EXPECT_EQ(html, "unchanged");
}

TEST(HelpFile, DamagedDocumentsDoNotReadPastTheEnd) {
    CString html;
    // Each text breaks off at a different point: inside the section, the id, a style sheet, a tag
    // or a comment. All must fail rather than return a partial topic.
    const char* damaged[] = {
        "<section id=\"topic-1\"><p>never closed",
        "<section id=\"topic-1",
        "<section id=\"topic-1\"><style>x",
        "<",
        "<!-- <section id=\"topic-1\">",
        "<style>p{}",
    };
    for (const char* doc : damaged) EXPECT_FALSE(ExtractHelpSection(doc, "topic-1", html)) << doc;
    // A byte-order mark and upper-case tags are accepted.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("bom.hlp"), "\xEF\xBB\xBF<SECTION ID=\"topic-5\">five</Section><section id=topic-6>six</section>");
    ASSERT_TRUE(LoadHelpTopic(dir.file("bom.hlp"), "topic-5", html));
    EXPECT_NE(html.find("five"), std::string::npos);
    // The two sections touch, so the first must end exactly at its mixed-case end tag. The second
    // has an id without quotes.
    EXPECT_EQ(html.find("six"), std::string::npos);
    ASSERT_TRUE(LoadHelpTopic(dir.file("bom.hlp"), "topic-6", html));
    EXPECT_NE(html.find("six"), std::string::npos);
}

}  // namespace
