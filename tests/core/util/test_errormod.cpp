/*
 * Checks the error record: how setting an error or a warning affects the other flag, how the
 * message is cut, joined and cleared, and what reaches the report sink. The sink and the report
 * mode outlive a test, and the sinks here write to local variables, so each test that installs one
 * must remove it before it ends. Arrays of records are resized last.
 */
#include "core/util/errormod.hpp"

#include <gtest/gtest.h>

using namespace errormod;

TEST(ErrorRecord, SetWarningAppendAndConversions) {
    ERROR_TYPE e;
    error_set(e, std::string(600, 'x'));
    EXPECT_TRUE(e.error);
    EXPECT_EQ(e.message.size(), 500u);
    EXPECT_EQ(e.code, 0);

    error_set(e, "bad", 3);
    error_set_warning(e, "ignored", 9);  // a pending error stays
    EXPECT_TRUE(e.error);
    EXPECT_FALSE(e.warning);
    EXPECT_EQ(error_message(e), "bad");
    EXPECT_EQ(e.code, 3);

    error_clear(e);
    EXPECT_EQ(e.code, 3);  // clearing keeps the code
    EXPECT_EQ(error_message(e), "");

    error_set_warning(e, "careful");
    // A later error replaces a pending warning, the reverse of the case above.
    error_set(e, "now an error");
    EXPECT_TRUE(e.error);
    EXPECT_FALSE(e.warning);

    error_clear(e);
    error_append_message(e, "file x.xy   ");
    // Trailing blanks of the earlier text are dropped before joining, leaving the one blank that
    // separates the words.
    error_append_message(e, " not found");
    EXPECT_EQ(error_message(e), "file x.xy not found");

    ERROR_TYPE full;
    error_set(full, std::string(500, 'a'));
    // The record is already full at 500 characters, so nothing is added.
    error_append_message(full, "more");
    EXPECT_EQ(full.message, std::string(500, 'a'));

    error_error_to_warning(full);
    EXPECT_FALSE(full.error);
    EXPECT_TRUE(full.warning);
    error_warning_to_error(full);
    EXPECT_TRUE(full.error);
    EXPECT_FALSE(full.warning);
}

TEST(ErrorRecord, ReportUsesTitleByWarningFlag) {
    std::string seenTitle, seenMessage;
    set_report_sink([&](const std::string& t, const std::string& m, BoxKind kind) {
        seenTitle = t;
        seenMessage = m;
        EXPECT_EQ(kind, BoxKind::Warning);
        return BoxAnswer::None;
    });
    set_report_mode(true, false);
    ERROR_TYPE e;
    error_set_warning(e, "w");
    error_report(e);
    EXPECT_EQ(seenTitle, "WARNING   ");
    EXPECT_EQ(seenMessage.size(), 500u);
    // A cleared record is reported too; with no warning flag set its title is the error one.
    ERROR_TYPE cleared;
    error_report(cleared);
    EXPECT_EQ(seenTitle, "ERROR     ");
    set_report_sink(nullptr);
    set_report_mode(false, false);
}

// A text set whole keeps the record's message and the rest beside it,
// both reported; every other setter leaves no rest.
TEST(ErrorRecord, TextSetWholeIsReportedWhole) {
    std::string seen;
    set_report_sink([&](const std::string&, const std::string& m, BoxKind) {
        seen = m;
        return BoxAnswer::None;
    });
    set_report_mode(true, false);
    ERROR_TYPE e;
    // The cut at 500 falls just after the b, so the rest begins with a blank, which must survive
    // when the two are joined again.
    const std::string text = std::string(498, 'a') + " b c" + std::string(100, 'd');
    error_set_whole(e, text, true);
    EXPECT_TRUE(e.warning);
    EXPECT_EQ(e.message, std::string(498, 'a') + " b");
    EXPECT_EQ(error_text(e), text);
    error_report(e);
    EXPECT_EQ(seen, text);
    error_set(e, "short");
    EXPECT_EQ(error_text(e), "short");
    error_set_whole(e, text, true);  // a pending error stays
    EXPECT_EQ(error_text(e), "short");
    set_report_sink(nullptr);
    set_report_mode(false, false);
}

TEST(ErrorRecord, ResizeKeepsLeadingRecords) {
    std::vector<ERROR_TYPE> a;
    resize_error_array(a, 2);
    a[0].code = 1;
    a[1].code = 2;
    resize_error_array(a, 5);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[1].code, 2);
    EXPECT_EQ(a[4].code, 0);
    resize_error_array(a, 2);
    EXPECT_EQ(a[0].code, 1);
    // The size is unchanged, but false still resets the records.
    resize_error_array(a, 2, false);
    EXPECT_EQ(a[0].code, 0);
    resize_error_array(a, 0);
    EXPECT_TRUE(a.empty());
}
