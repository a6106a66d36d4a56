/*
 * Exercises the entity store on its own. Lines, circles and arcs share one id counter, and a group
 * id ties entities together for selection, lookup and toolpath visibility. The store also holds a
 * view window that maps screen pixels to world coordinates. Mouse wheel, drag and click handlers
 * change that window or the selection and ask for repaints through a callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "dxf/EntityStore.h"

namespace {

constexpr int32_t kWhite = 0x00FFFFFF;

TEST(EntityStore, IdsComeFromOneCounterThatClearResets)
{
    TEntityStore store;
    // Ids count up across all three kinds: here they are 1, 2, 3, the next line after a deletion
    // gets 4, and Clear starts again at 1.
    EXPECT_EQ(store.AddLine(0, 0, 1, 1, kWhite, 1, 0), 1u);
    EXPECT_EQ(store.AddCircle(0, 0, 5, kWhite, 1, 0), 2u);
    EXPECT_EQ(store.AddArc(0, 0, 5, 0, 90, kWhite, 1, 0), 3u);
    store.DeleteLine(1);
    EXPECT_EQ(store.AddLine(0, 0, 1, 1, kWhite, 1, 0), 4u) << "ids are not reused after a deletion";

    store.Clear();
    EXPECT_EQ(store.LineCount(), 0);
    EXPECT_EQ(store.ArcCount(), 0);
    // Id 0 is the answer for no hit, since real ids start at 1.
    EXPECT_EQ(store.FindCircleAt(0, 0, 1), 0u);
    EXPECT_EQ(store.AddArc(0, 0, 5, 0, 90, kWhite, 1, 0), 1u);
}

TEST(EntityStore, NewEntriesAndMissingIds)
{
    TEntityStore store;
    // The arguments are the end points, colour, width and group id; the layer starts at 0, and a
    // new line is visible and unselected.
    const uint32_t id = store.AddLine(1, 2, 3, 4, 0x123456, 2.5f, 7);
    const TGLine line = store.GetLineByID(id);
    EXPECT_EQ(line.ID, id);
    EXPECT_FLOAT_EQ(line.X2, 3);
    EXPECT_EQ(line.Color, 0x123456);
    EXPECT_FLOAT_EQ(line.Width, 2.5f);
    EXPECT_TRUE(line.Visible);
    EXPECT_FALSE(line.Selected);
    EXPECT_EQ(line.Layer, 0);
    EXPECT_EQ(line.GroupID, 7u);

    // An unknown id gives a default record: id 0, width 1, invisible.
    const TGLine none = store.GetLineByID(99);
    EXPECT_EQ(none.ID, 0u);
    EXPECT_FLOAT_EQ(none.Width, 1.0f);
    EXPECT_FALSE(none.Visible);
    EXPECT_EQ(store.FindLineByID(99), -1);
    EXPECT_FALSE(store.LineExists(99));
    EXPECT_EQ(store.FindGroupID(99), 0u);

    // Index access is bounds checked, so one past the end, a negative index and any index into an
    // empty list all throw.
    EXPECT_THROW(store.GetLineByIndex(1), std::out_of_range);
    EXPECT_THROW(store.GetLineByIndex(-1), std::out_of_range);
    EXPECT_THROW(store.GetArcByIndex(0), std::out_of_range);

    // Unknown ids change nothing.
    store.UpdateLine(99, 0, 0, 0, 0);
    store.SetVisible(99, false);
    store.SetSelected(99, true);
    store.DeleteLine(99);
    // The one real line keeps its count, its visibility and its unselected state.
    EXPECT_EQ(store.LineCount(), 1);
    EXPECT_EQ(store.GetVisibleCount(), 1);
    EXPECT_EQ(store.GetSelectedCount(), 0);
}

TEST(EntityStore, LineEditsAndCounts)
{
    TEntityStore store;
    const uint32_t a = store.AddLine(0, 0, 1, 0, kWhite, 1, 0);
    const uint32_t b = store.AddLine(0, 1, 1, 1, kWhite, 1, 0);
    store.UpdateLine(a, 5, 6, 7, 8);
    store.SetColor(a, 0x0000FF00);
    store.SetWidth(a, 3);
    store.SetLayer(a, 4);
    store.SetLayer(b, 4);
    store.Rename(a, "Kontur");
    store.SetVisible(b, false);
    const TGLine line = store.GetLineByIndex(0);
    EXPECT_FLOAT_EQ(line.X1, 5);
    EXPECT_FLOAT_EQ(line.Y2, 8);
    EXPECT_EQ(line.Color, 0x0000FF00);
    EXPECT_FLOAT_EQ(line.Width, 3);
    EXPECT_EQ(line.Name, "Kontur");
    // Both lines were moved to layer 4, which leaves layer 0 with no lines.
    EXPECT_EQ(store.GetLayerCount(4), 2);
    EXPECT_EQ(store.GetLayerCount(0), 0);
    EXPECT_EQ(store.GetVisibleCount(), 1);
    // The point (0.5, 1) lies on line b, which is hidden.
    EXPECT_EQ(store.FindLineAt(0.5f, 1, 0.1f), 0u) << "an invisible line is not hit";
}

TEST(EntityStore, SelectionByGroups)
{
    TEntityStore store;
    // Group 5 holds two lines and the arc, the circle is alone in group 9, and the loose line has
    // group 0.
    const uint32_t l1 = store.AddLine(0, 0, 1, 0, kWhite, 1, 5);
    store.AddLine(1, 0, 1, 1, kWhite, 1, 5);
    const uint32_t loose = store.AddLine(3, 0, 4, 0, kWhite, 1, 0);
    const uint32_t circle = store.AddCircle(10, 10, 2, kWhite, 1, 9);
    const uint32_t arc = store.AddArc(20, 20, 2, 0, 90, kWhite, 1, 5);

    // Selecting a group marks every entity in it, the arc as well as the lines.
    store.SelectGroup(5, true);
    store.SetSelected(loose, true);
    store.SetSelected(circle, true);
    // Two group lines plus the loose line make 3; the selected circle and arc add nothing to this
    // count.
    EXPECT_EQ(store.GetSelectedCount(), 3) << "lines only are counted";
    // Only non-zero groups of selected entities are listed, so the loose line's group 0 does not
    // appear.
    EXPECT_EQ(store.GetSelectedGroupIDs(), (std::vector<uint32_t>{5, 9}));
    EXPECT_TRUE(store.GetArcByIndex(0).Selected);
    EXPECT_EQ(store.FindGroupID(arc), 5u);
    EXPECT_EQ(store.FindGroupID(circle), 9u);
    EXPECT_EQ(store.FindGroupID(l1), 5u);

    store.SelectGroup(0, false);
    EXPECT_EQ(store.GetSelectedCount(), 3) << "group 0 changes nothing";

    store.SelectGroup(5, false);
    EXPECT_EQ(store.GetSelectedGroupIDs(), (std::vector<uint32_t>{9}));
    store.ClearSelection();
    EXPECT_TRUE(store.GetSelectedGroupIDs().empty());
    EXPECT_EQ(store.GetSelectedCount(), 0);
}

TEST(EntityStore, HitTests)
{
    TEntityStore store;
    const uint32_t drawn = store.AddLine(0, 0, 10, 0, kWhite, 1, 3);
    // A line in a toolpath group is never hit, as the check below shows.
    store.AddLine(0, 5, 10, 5, kWhite, 1, TOOLPATH_GROUP_BASE);
    const uint32_t circle = store.AddCircle(50, 50, 10, kWhite, 1, 0);
    const uint32_t arc = store.AddArc(100, 0, 10, 0, 90, kWhite, 1, 0);

    EXPECT_EQ(store.FindLineAt(5, 0.5f, 1), drawn);
    EXPECT_EQ(store.FindLineAt(5, 5, 1), 0u) << "toolpath lines are not hit";
    // The point x = 11.5 is 1.5 past the end point (10, 0), so the distance is measured to the
    // segment and not to its infinite line.
    EXPECT_EQ(store.FindLineAt(11.5f, 0, 1), 0u) << "past the end point";
    EXPECT_EQ(store.FindCircleAt(50, 50, 0.1f), circle) << "inside the disc";
    // A point 1.5 outside radius 10 falls within tolerance 2, while one 2.5 outside does not.
    EXPECT_EQ(store.FindCircleAt(61.5f, 50, 2), circle);
    EXPECT_EQ(store.FindCircleAt(62.5f, 50, 2), 0u);
    // The point (107.07, 7.07) is about 10 from the centre at 45 degrees, inside the arc's 0 to
    // 90.
    EXPECT_EQ(store.FindArcAt(100 + 7.07f, 7.07f, 0.5f), arc) << "45 degrees lies on the arc";
    EXPECT_EQ(store.FindArcAt(100, -10, 0.5f), 0u) << "270 degrees lies off the arc";
    EXPECT_EQ(store.FindArcAt(100, 0, 0.5f), 0u) << "the centre is not on the arc";
    // FindObjectAt also returns circles and arcs, not only lines.
    EXPECT_EQ(store.FindObjectAt(50, 50, 2), circle);
    EXPECT_EQ(store.FindObjectAt(100 + 7.07f, 7.07f, 0.5f), arc);
}

TEST(EntityStore, ToolpathGroups)
{
    TEntityStore store;
    const uint32_t drawing = store.AddLine(0, 0, 1, 0, kWhite, 1, 7);
    store.SetVisible(drawing, false);
    store.AddLine(0, 0, 1, 0, kWhite, 1, TOOLPATH_GROUP_BASE);
    store.AddLine(0, 0, 1, 0, kWhite, 1, TOOLPATH_GROUP_BASE + 1);
    store.AddLine(0, 0, 1, 0, kWhite, 1, 0);

    // The chosen toolpath group is shown and the other toolpath group is hidden; the hidden group
    // 7 line and the group 0 line keep their own flags.
    store.ShowOnlyToolpathGroup(TOOLPATH_GROUP_BASE + 1);
    EXPECT_FALSE(store.GetLineByIndex(0).Visible) << "drawing lines keep their flag";
    EXPECT_FALSE(store.GetLineByIndex(1).Visible);
    EXPECT_TRUE(store.GetLineByIndex(2).Visible);
    EXPECT_TRUE(store.GetLineByIndex(3).Visible);

    // Two toolpath lines and the group 0 line are visible; the drawing line stays hidden.
    store.SetToolpathsVisible(true);
    EXPECT_EQ(store.GetVisibleCount(), 3);

    // This removes the single group 0 line, taking the count from 4 to 3, and then the two
    // toolpath lines go.
    store.RemoveLinesByGroupID(0);
    EXPECT_EQ(store.LineCount(), 3);
    store.RemoveAllToolpaths();
    ASSERT_EQ(store.LineCount(), 1);
    EXPECT_EQ(store.GetLineByIndex(0).ID, drawing);
}

struct TBulgeCase {
    float Bulge;
    float CentreX, CentreY, Radius;
};

TEST(EntityStore, BulgeBecomesArcThroughBothPoints)
{
    // For bulge 0.5 the sagitta is 0.5 * 10 / 2 = 2.5 and r = (5 * 5 + 2.5 * 2.5) / (2 * 2.5) =
    // 6.25, so the centre sits 6.25 - 2.5 = 3.75 from the chord. Bulges above 1 put the centre on
    // the other side, and negative bulges mirror the whole case.
    const TBulgeCase cases[] = {
        {1.0f, 5, 0, 5},           {0.5f, 5, 3.75f, 6.25f}, {2.0f, 5, -3.75f, 6.25f},
        {-0.5f, 5, -3.75f, 6.25f}, {-1.0f, 5, 0, 5},        {-2.0f, 5, 3.75f, 6.25f},
    };
    for (const TBulgeCase& c : cases) {
        SCOPED_TRACE(c.Bulge);
        TEntityStore store;
        const uint32_t id = store.AddBulge(0, 0, 10, 0, c.Bulge, kWhite, 1, 4);
        ASSERT_EQ(id, 1u);
        const TGArc arc = store.GetArcByIndex(0);
        EXPECT_NEAR(arc.X, c.CentreX, 1e-4);
        EXPECT_NEAR(arc.Y, c.CentreY, 1e-4);
        EXPECT_NEAR(arc.Radius, c.Radius, 1e-4);
        EXPECT_EQ(arc.GroupID, 4u);
        // Start angle at the second point, end angle at the first.
        double x1, y1, x2, y2;
        store.GetArcEndpoints(0, x1, y1, x2, y2);
        EXPECT_NEAR(x1, 10, 1e-4);
        EXPECT_NEAR(y1, 0, 1e-4);
        EXPECT_NEAR(x2, 0, 1e-4);
        EXPECT_NEAR(y2, 0, 1e-4);
    }
}

TEST(EntityStore, BulgeWithoutChordStoresNothing)
{
    TEntityStore store;
    // A zero-length chord and a zero bulge each return id 0 and store no arc.
    EXPECT_EQ(store.AddBulge(3, 4, 3, 4, 1, kWhite, 1, 0), 0u);
    EXPECT_EQ(store.AddBulge(0, 0, 10, 0, 0, kWhite, 1, 0), 0u);
    EXPECT_EQ(store.ArcCount(), 0);
    // Id 1 shows that neither refused call used up an id.
    EXPECT_EQ(store.AddLine(0, 0, 1, 1, kWhite, 1, 0), 1u) << "no id was used up";
}

TEST(EntityStore, DistancePointToSegment)
{
    struct {
        float PX, PY, Expected;
    } cases[] = {
        {5, 3, 3},   // above the middle
        {-3, 4, 5},  // before the start
        {13, -4, 5}, // past the end
        {10, 0, 0},  // on the end point
    };
    // Distance is taken to the nearest point of the segment, so (-3, 4) measures to (0, 0) and
    // gives 5.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DistancePointToSegment(c.PX, c.PY, 0, 0, 10, 0), c.Expected);
    // A segment of no length measures to its single point: sqrt(2 * 2 + 3 * 3) = sqrt(13).
    EXPECT_FLOAT_EQ(DistancePointToSegment(3, 4, 1, 1, 1, 1), std::sqrt(13.0f)) << "a segment of no length";
}

TEST(EntityStoreView, AspectCorrectedWindowAndScreenMapping)
{
    TEntityStore store;
    float wx, wy;
    ASSERT_TRUE(store.ScreenToWorld(400, 400, wx, wy));
    EXPECT_FLOAT_EQ(wx, 0);
    EXPECT_FLOAT_EQ(wy, 0);

    // The 200-high window keeps its height, and its width doubles to 400 to match the 2:1 pixels.
    store.SetSize(800, 400); // wider than high: the height is kept, the width grows
    EXPECT_FLOAT_EQ(store.RenderLeft(), -200);
    EXPECT_FLOAT_EQ(store.RenderRight(), 200);
    EXPECT_FLOAT_EQ(store.RenderTop(), 100);
    ASSERT_TRUE(store.ScreenToWorld(0, 0, wx, wy));
    EXPECT_FLOAT_EQ(wx, -200);
    EXPECT_FLOAT_EQ(wy, 100);

    store.SetSize(400, 800); // higher than wide: the width is kept
    // The 100-wide window keeps its width, so height 50 becomes 200 about the centre 25, running
    // from -75 to 125.
    store.SetView(0, 100, 0, 50);
    EXPECT_FLOAT_EQ(store.RenderLeft(), 0);
    EXPECT_FLOAT_EQ(store.RenderRight(), 100);
    EXPECT_FLOAT_EQ(store.RenderBottom(), -75);
    EXPECT_FLOAT_EQ(store.RenderTop(), 125);

    // With zero width there is no mapping, and the call reports false.
    store.SetSize(0, 800);
    EXPECT_FALSE(store.ScreenToWorld(0, 0, wx, wy));
}

TEST(EntityStoreView, ZoomPanAndClickSelection)
{
    TEntityStore store;
    int repaints = 0;
    store.OnRepaintRequest = [&repaints] { ++repaints; };

    store.SetView(0, 100, 0, 100);
    // One wheel step in pulls each side in by a tenth of the width (0 to 100 becomes 10 to 90);
    // the opposite step restores it.
    EXPECT_TRUE(store.MouseWheel(120));
    EXPECT_FLOAT_EQ(store.ViewLeft(), 10);
    EXPECT_FLOAT_EQ(store.ViewTop(), 90);
    store.MouseWheel(-120);
    EXPECT_FLOAT_EQ(store.ViewLeft(), 0);
    EXPECT_FLOAT_EQ(store.ViewRight(), 100);
    EXPECT_GT(repaints, 0);

    // Dragging by 80 pixels of 800 moves a window 100 wide by 10, against the mouse in X.
    store.MouseMiddleDown(400, 400);
    store.MouseMove(480, 440);
    // Moving 40 pixels down raises the bottom by 40 / 800 * 100 = 5.
    EXPECT_FLOAT_EQ(store.ViewLeft(), -10);
    EXPECT_FLOAT_EQ(store.ViewRight(), 90);
    EXPECT_FLOAT_EQ(store.ViewBottom(), 5);
    store.MouseMiddleUp();
    store.MouseMove(0, 0);
    EXPECT_FLOAT_EQ(store.ViewLeft(), -10) << "no pan after the button went up";

    store.SetView(-100, 100, -100, 100);
    store.AddLine(0, 0, 50, 0, kWhite, 1, 8);
    store.AddLine(50, 0, 50, 50, kWhite, 1, 8);
    const uint32_t loose = store.AddLine(-50, -50, -50, 50, kWhite, 1, 0);
    // Pixel (500, 400) is world (25, 0), on the first line of group 8.
    store.MouseLeftDown(500, 400, false);
    // The click hits a line of group 8, which selects both lines of that group.
    EXPECT_EQ(store.GetSelectedCount(), 2) << "the whole group";
    // Pixel (200, 400) is world (-50, 0); with Shift the group stays selected.
    store.MouseLeftDown(200, 400, true);
    EXPECT_EQ(store.GetSelectedCount(), 3);
    EXPECT_TRUE(store.GetLineByID(loose).Selected);
    // Without Shift the click replaces the selection with the loose line alone.
    store.MouseLeftDown(200, 400, false);
    EXPECT_EQ(store.GetSelectedCount(), 1);
    // Pixel (700, 700) is world (75, -75), where no line lies.
    store.MouseLeftDown(700, 700, false);
    EXPECT_EQ(store.GetSelectedCount(), 0) << "a click on nothing clears the selection";
}

} // namespace
