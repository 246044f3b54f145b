// The background dialog's record and the pattern's background settings.
#include <cstring>

#include "bridge/processing.hpp"
#include "fixture.hpp"

namespace {

// Gives these tests a suite name of their own while they keep the set-up of Bridge.
class BackgroundRecord : public Bridge {};

TEST_F(BackgroundRecord, ConversionsCopyEveryFieldAndZeroTheFillers) {
    datasetmod::background_settings s;
    s.type = datasetmod::kBackFilter;
    s.automatic = false;
    s.ncoef = 17;
    s.iterations = 8;
    s.half_window = 33;
    // 12.25 and 71.5 are exact in binary, so widening them to double allows an exact comparison
    // below.
    s.range_min = 12.25f;
    s.range_max = 71.5f;
    BackgroundDialogRecord r;
    std::memset(&r, 0x5a, sizeof r);  // whatever the caller's memory held
    bridge::background_record_from_settings(s, r);
    EXPECT_EQ(r.type, 5);
    EXPECT_EQ(r.automatic, 0);
    EXPECT_EQ(r.coefficients, 17);
    EXPECT_EQ(r.iterations, 8);
    EXPECT_EQ(r.half_window, 33);
    EXPECT_EQ(r.range_min, 12.25);
    EXPECT_EQ(r.range_max, 71.5);
    // The OR is 0 only when the three bytes are 0; a byte left unwritten would still show the 0x5a
    // fill.
    EXPECT_EQ(r.filler1[0] | r.filler1[1] | r.filler1[2], 0);
    EXPECT_EQ(r.filler2, 0);

    // and back, the reals narrowed to single precision
    r.automatic = 1;
    // 71.1 has no exact binary form, so the way back must give the float nearest to it, 71.1f.
    r.range_max = 71.1;
    datasetmod::background_settings t;
    bridge::background_settings_from_record(r, t);
    EXPECT_EQ(t.type, 5);
    EXPECT_TRUE(t.automatic);
    EXPECT_EQ(t.ncoef, 17);
    EXPECT_EQ(t.iterations, 8);
    EXPECT_EQ(t.half_window, 33);
    EXPECT_EQ(t.range_min, 12.25f);
    EXPECT_EQ(t.range_max, 71.1f);
}

TEST_F(BackgroundRecord, SetupFillsTheRecordWithoutComputing) {
    BackgroundDialogRecord r{};
    r.type = 3;
    bridge::background_setup(r);  // no pattern yet: the record stays as it was
    EXPECT_EQ(r.type, 3);

    startup(0, 0);
    ASSERT_EQ(open(writeFile("setup.xy", columns(21))), 0);
    const auto& p = *datasetmod::current_dataset();
    // Opening the pattern has drawn it already; without this the check for no redraw would see
    // those events.
    log().events.clear();
    bridge::background_setup(r);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.automatic, 1);
    EXPECT_EQ(r.coefficients, 6);
    EXPECT_EQ(r.iterations, 5);
    EXPECT_EQ(r.half_window, 50);
    EXPECT_EQ(r.range_min, 10.0);
    EXPECT_EQ(r.range_max, 30.0);
    // The pattern's own settings receive the range too, not just the dialog's record: columns(21)
    // runs from 10 to 30.
    EXPECT_EQ(p.background_settings.range_max, 30.0f);
    EXPECT_TRUE(p.background.empty());
    EXPECT_TRUE(p.anchor_points.empty());
    EXPECT_TRUE(log().events.empty());  // no redraw
}

}  // namespace
