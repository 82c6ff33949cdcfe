// The six orientation commands of the real viewer in both views, and their arithmetic from
// tables.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/OrientationMath.h"
#include "shell/SettingsStore.h"
#include "support/CommandSession.h"
#include "support/FolderFixtures.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"
#include "support/ViewerSession.h"

namespace {

// ---- Arithmetic ----

TEST(OrientationMath, EachCommandFromEachQuarterTurn)
{
    // Each row gives the step expected for a command from a start value: the new value, the road,
    // and the axis on the mirror road. Initial position takes the quarter-turn road from turned
    // values and the mirror road on both axes from mirrored ones.
    struct {
        UINT command;
        uint32_t from;
        uint32_t to;
        OrientationRoad road;
        int32_t axis;
    } const cases[] = {
        {IDM_INITIAL_POSITION, 0, 0, NoOrientationChange, 0},
        {IDM_INITIAL_POSITION, 1, 0, QuarterTurnRoad, 0},
        {IDM_INITIAL_POSITION, 11, 0, QuarterTurnRoad, 0},
        {IDM_INITIAL_POSITION, 2, 0, MirrorRoad, MirrorBoth},
        {IDM_INITIAL_POSITION, 24, 0, MirrorRoad, MirrorBoth},
        {IDM_ROTATE_LEFT, 0, 3, QuarterTurnRoad, 0},
        {IDM_ROTATE_LEFT, 1, 0, QuarterTurnRoad, 0},
        {IDM_ROTATE_LEFT, 2, 1, QuarterTurnRoad, 0},
        {IDM_ROTATE_LEFT, 3, 2, QuarterTurnRoad, 0},
        {IDM_ROTATE_LEFT, 8, 11, QuarterTurnRoad, 0},
        {IDM_ROTATE_RIGHT, 0, 1, QuarterTurnRoad, 0},
        {IDM_ROTATE_RIGHT, 1, 2, QuarterTurnRoad, 0},
        {IDM_ROTATE_RIGHT, 2, 3, QuarterTurnRoad, 0},
        {IDM_ROTATE_RIGHT, 3, 0, QuarterTurnRoad, 0},
        {IDM_ROTATE_RIGHT, 16, 17, QuarterTurnRoad, 0},
        {IDM_ROTATE_180, 0, 2, MirrorRoad, MirrorBoth},
        {IDM_ROTATE_180, 24, 26, MirrorRoad, MirrorBoth},
        {IDM_FLIP_HORIZONTAL, 0, 8, MirrorRoad, MirrorColumns},
        {IDM_FLIP_HORIZONTAL, 8, 0, MirrorRoad, MirrorColumns},
        {IDM_FLIP_VERTICAL, 8, 24, MirrorRoad, MirrorRows},
        {IDM_ABOUT, 3, 3, NoOrientationChange, 0},
    };
    // IDM_ABOUT, which is none of the six commands, must leave the value alone and report no
    // change. The axis is compared only on MirrorRoad rows.
    for (auto const& c : cases) {
        OrientationStep const step = OrientationCommandStep(c.command, c.from);
        EXPECT_EQ(step.orientation, c.to) << c.command << " from " << c.from;
        EXPECT_EQ(step.road, c.road) << c.command << " from " << c.from;
        if (c.road == MirrorRoad) {
            EXPECT_EQ(step.axis, c.axis) << c.command << " from " << c.from;
        }
    }
}

TEST(OrientationMath, NormalizeTurnsTheHalfTurnUnderOneMirror)
{
    // Input and expected output pairs: 9 and 11 swap, 8 goes to 10, 16 to 18, 17 to 19 and 26 to
    // 0, while 24, 25 and 27 stay.
    struct {
        uint32_t in;
        uint32_t out;
    } const cases[] = {
        {0, 0},   {1, 1},   {3, 3},   {9, 11},  {11, 9},  {8, 10},
        {17, 19}, {24, 24}, {25, 25}, {26, 0},  {16, 18}, {27, 27},
    };
    for (auto const& c : cases)
        EXPECT_EQ(NormalizeOrientation(c.in), c.out) << c.in;
}

// Quarter turns as the commands apply them, with the normalisation of that road.
uint32_t Apply(uint32_t orientation, std::initializer_list<UINT> commands)
{
    // Only the quarter-turn road is normalised. A mirror step's value is kept as the step gives
    // it.
    for (UINT command : commands) {
        OrientationStep const step = OrientationCommandStep(command, orientation);
        orientation = step.road == QuarterTurnRoad ? NormalizeOrientation(step.orientation)
                                                   : step.orientation;
        // The identity value is folded to 0, so a sequence that returns to the decoded picture
        // compares equal to 0.
        if (orientation == IdentityOrientationValue)
            orientation = 0;
    }
    return orientation;
}

TEST(OrientationMath, SequencesOfCommands)
{
    uint32_t const R = IDM_ROTATE_RIGHT, L = IDM_ROTATE_LEFT, T = IDM_ROTATE_180,
                   H = IDM_FLIP_HORIZONTAL, V = IDM_FLIP_VERTICAL;
    // Four turns either way, or one turn each way, come back to 0.
    EXPECT_EQ(Apply(0, {R, R, R, R}), 0u);
    EXPECT_EQ(Apply(0, {L, L, L, L}), 0u);
    EXPECT_EQ(Apply(0, {R, L}), 0u);
    // Flip then turn gives 11, the same value the viewer reaches in
    // FlipThenQuarterTurnTurnsTheMirroredPicture.
    EXPECT_EQ(Apply(0, {H, R}), 11u);
    EXPECT_EQ(Apply(0, {H, R, L}), 8u);
    // H from 0 gives 8, and V from 8 gives 24, as in the table above.
    EXPECT_EQ(Apply(0, {H, V}), 24u);
    // Both mirrors and a half turn, in each of the orders tried, come back to 0.
    EXPECT_EQ(Apply(0, {H, V, T}), 0u);
    EXPECT_EQ(Apply(0, {T, V, H}), 0u);
    EXPECT_EQ(Apply(0, {V, T, H}), 0u);
}

// ---- The windows ----

wchar_t const ChangedText[] =
    L"The file was changed or removed by another program since it was opened. It was not saved.";

// Three colours far enough apart that NearColor can tell which part of the picture is painted at a
// point.
COLORREF const Red = RGB(220, 30, 40);
COLORREF const Blue = RGB(30, 40, 220);
COLORREF const Green = RGB(30, 200, 40);

class OrientationCommandsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Clears any allocation gate still set, so a test stopped while memory was refused does
        // not refuse allocations to the tests after it.
        SetAllocationGate(nullptr);
        if (g_windows.mainWindow)
            CloseViewer();
    }

    // A 24-bit PNG of width × height: red on the left half, blue on the right, with a green
    // top row band of `band` rows over the red half.
    std::wstring WriteImageFile(int width, int height, int band = 0)
    {
        // FreeImage must be set up before it allocates.
        EnsureFreeImage();
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            // FreeImage keeps scan lines bottom-up, so line height - 1 - y is row y from the top.
            // The green band therefore covers the top `band` rows.
            BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
            for (int x = 0; x < width; ++x) {
                // Columns from width / 2 on are blue. For example, width 200 gives red in columns
                // 0 to 99 and blue in 100 to 199.
                COLORREF const color = x >= width / 2 ? Blue : y < band ? Green : Red;
                // The FI_RGBA_* offsets give the byte order of FreeImage's pixels on this
                // platform.
                row[3 * x + FI_RGBA_RED] = GetRValue(color);
                row[3 * x + FI_RGBA_GREEN] = GetGValue(color);
                row[3 * x + FI_RGBA_BLUE] = GetBValue(color);
            }
        }
        // Always a.png in the fixture's folder, so a second call writes over it.
        std::wstring const path = folder_.File(L"a.png");
        EXPECT_TRUE(WriteImage(bitmap, FIF_PNG, path));
        FreeImage_Unload(bitmap);
        return path;
    }

    void ShowStandard(int width, int height, BYTE fitMode = ActualSize, int band = 0)
    {
        StartStandardViewer(WriteImageFile(width, height, band), fitMode, 400, 300);
        // Every caller needs a built display buffer and a document that can be saved.
        ASSERT_NE(g_displayImage.pixels, nullptr);
        ASSERT_TRUE(g_imageDocument.canSave);
    }

    void Command(UINT command) { SendCommand(g_windows.mainWindow, command); }

    static bool SaveAvailable()
    {
        // Save counts as available only when it is enabled on both toolbars and not greyed in the
        // context menu.
        return ButtonState(g_windows.mainToolbar, IDM_SAVE) == TBSTATE_ENABLED &&
               ButtonState(g_windows.fullToolbar, IDM_SAVE) == TBSTATE_ENABLED &&
               !(GetMenuState(g_windows.contextMenu, IDM_SAVE, MF_BYCOMMAND) & MF_GRAYED);
    }

    // The painted colour at a fraction of the placement rectangle of the standard view.
    static COLORREF At(double fx, double fy)
    {
        // For example, a placement 100 wide at left 10 gives x = 10 + 50 for fx 0.5. The cast
        // truncates.
        RECT const& p = g_displayImage.placement;
        return ImageWindowPixel(p.left + static_cast<int>((p.right - p.left) * fx),
                                p.top + static_cast<int>((p.bottom - p.top) * fy));
    }

    TempFolder folder_{L"pelmora-orientation"};
};

TEST_F(OrientationCommandsTest, QuarterTurnsTurnThePictureAndFollowTheSaveRule)
{
    ShowStandard(200, 100);
    // Unturned, there is nothing to save.
    EXPECT_FALSE(SaveAvailable());
    Command(IDM_ROTATE_RIGHT);
    EXPECT_EQ(g_imageDocument.orientation, 1u);
    EXPECT_TRUE(SaveAvailable());
    // At actual size the built buffer swaps width and height: 200 by 100 becomes 100 by 200.
    EXPECT_EQ(g_displayImage.builtWidth, 100);
    EXPECT_EQ(g_displayImage.builtHeight, 200);
    // Clockwise: the left half is on top.
    EXPECT_TRUE(NearColor(At(0.5, 0.1), Red));
    EXPECT_TRUE(NearColor(At(0.5, 0.9), Blue));
    // Three more right turns make four in all, back to 0, and Save is disabled again.
    for (int i = 0; i < 3; ++i)
        Command(IDM_ROTATE_RIGHT);
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    EXPECT_FALSE(SaveAvailable());

    Command(IDM_ROTATE_LEFT);
    // A left turn from 0 gives 3.
    EXPECT_EQ(g_imageDocument.orientation, 3u);
    EXPECT_TRUE(NearColor(At(0.5, 0.1), Blue));
    EXPECT_TRUE(NearColor(At(0.5, 0.9), Red));
}

TEST_F(OrientationCommandsTest, SaveInTheStandardWindowWritesTheTurnedImageOrSaysItFailed)
{
    ShowStandard(200, 100);
    // The file ShowStandard wrote and the viewer opened.
    std::wstring const path = folder_.File(L"a.png");

    // Not turned: nothing to save, nothing shown.
    {
        MessageBoxCapture capture;
        Command(IDM_SAVE);
        EXPECT_TRUE(capture.Boxes().empty());
    }

    // A read-only file cannot be replaced: the failure is reported and the file is kept.
    Command(IDM_ROTATE_RIGHT);
    // The bytes before the failed save, compared after it.
    std::vector<BYTE> const original = ReadBytes(path);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        MessageBoxCapture capture;
        Command(IDM_SAVE);
        ASSERT_EQ(capture.Boxes().size(), 1u);
        EXPECT_EQ(capture.Boxes()[0].text, L"Failed to save the image.");
        EXPECT_EQ(capture.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(capture.Boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_EQ(ReadBytes(path), original);
    // A failed save keeps the turn, so it can still be saved later.
    EXPECT_EQ(g_imageDocument.orientation, 1u);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    // Saved: the file holds the turned picture, shown again unturned.
    {
        MessageBoxCapture capture;
        Command(IDM_SAVE);
        EXPECT_TRUE(capture.Boxes().empty());
    }
    // A successful save resets the orientation to 0, since the file now holds the turned picture.
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    FIBITMAP* saved = FreeImage_LoadU(FIF_PNG, path.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    // The saved PNG is the turned picture, 100 by 200.
    EXPECT_EQ(FreeImage_GetWidth(saved), 100u);
    EXPECT_EQ(FreeImage_GetHeight(saved), 200u);
    FreeImage_Unload(saved);
}

TEST_F(OrientationCommandsTest, SaveLeavesAFileChangedByAnotherProgramAndSaysSo)
{
    struct {
        char const* name;
        OtherWrite way;
        bool jpeg;
    } const cases[] = {
        {"in place, new size", OtherWrite::InPlaceNewSize, false},
        {"in place, new time", OtherWrite::InPlaceNewTime, false},
        {"renamed over", OtherWrite::AsideRenamedOver, false},
        // A lossless transformation is possible for 64 x 48 pixels.
        {"jpeg renamed over", OtherWrite::AsideRenamedOver, true},
        {"jpeg in place", OtherWrite::InPlaceNewSize, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file: a.png from ShowStandard, or a.jpg from a pattern bitmap.
        std::wstring path = folder_.File(L"a.png");
        if (c.jpeg) {
            path = folder_.File(L"a.jpg");
            FIBITMAP* const bitmap = MakePatternBitmap(64, 48, 24);
            ASSERT_TRUE(WriteImage(bitmap, FIF_JPEG, path));
            FreeImage_Unload(bitmap);
            StartStandardViewer(path, ActualSize, 400, 300);
        } else {
            ShowStandard(200, 100);
        }
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
        Command(IDM_ROTATE_RIGHT);
        // The other program writes between the turn and the save, in the given way. Its bytes are
        // kept for comparison.
        std::vector<BYTE> const theirs = WriteAsAnotherProgram(path, c.way);
        {
            MessageBoxCapture capture;
            Command(IDM_SAVE);
            ASSERT_EQ(capture.Boxes().size(), 1u);
            EXPECT_EQ(capture.Boxes()[0].text, ChangedText);
            EXPECT_EQ(capture.Boxes()[0].caption, L"Pelmora");
            EXPECT_EQ(capture.Boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
        }
        // The file holds exactly what the other program wrote.
        EXPECT_TRUE(ReadBytes(path) == theirs);
        // Only that one file is left in the folder, no other file beside it.
        EXPECT_EQ(FolderNames(folder_.Path()),
                  std::vector<std::wstring>{path.substr(path.rfind(L'\\') + 1)});
        // The turn is kept and Save stays offered.
        EXPECT_EQ(g_imageDocument.orientation, 1u);
        EXPECT_TRUE(SaveAvailable());
        // Each case closes and resets the viewer and deletes its file, so the next case starts
        // from an empty folder.
        CloseViewer();
        ResetViewerState();
        DeleteFileW(path.c_str());
    }
}

TEST_F(OrientationCommandsTest, AnUnchangedFileSavesAgainAndAgain)
{
    ShowStandard(200, 100);
    std::wstring const path = folder_.File(L"a.png");
    // One capture spans both saves, so no box may appear in either.
    MessageBoxCapture capture;
    for (int save = 1; save <= 2; ++save) {
        Command(IDM_ROTATE_RIGHT);
        Command(IDM_SAVE);
        // Each save resets the orientation, so each pass turns a freshly saved file.
        EXPECT_EQ(g_imageDocument.orientation, 0u) << save;
        // What the folder's watch reports of the save is handled in between.
        PumpMessagesUntil([] { return false; }, 300);
    }
    EXPECT_TRUE(capture.Boxes().empty());
    // The title still names the file after the viewer's own saves.
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"a.png - Pelmora");
    // A half turn in all: the blue right half is on the left.
    FIBITMAP* const saved = FreeImage_LoadU(FIF_PNG, path.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(saved), 200u);
    RGBQUAD left;
    // Two right turns make a half turn, so the saved picture is 200 wide again. Column 20 lies in
    // its left half, which is now blue.
    FreeImage_GetPixelColor(saved, 20, 50, &left);
    EXPECT_TRUE(NearColor(RGB(left.rgbRed, left.rgbGreen, left.rgbBlue), Blue));
    FreeImage_Unload(saved);
    EXPECT_EQ(FolderNames(folder_.Path()), std::vector<std::wstring>{L"a.png"});
}

TEST_F(OrientationCommandsTest, MirrorsAndTheHalfTurnWorkOnTheBufferOnScreen)
{
    // A 20-row green band over the red half marks the top-left corner, so the mirrors can be told
    // apart.
    ShowStandard(200, 100, ActualSize, 20);
    // Saved to show that the mirrors and the half turn leave the placement unchanged.
    RECT const placement = g_displayImage.placement;
    Command(IDM_FLIP_HORIZONTAL);
    EXPECT_EQ(g_imageDocument.orientation, 8u);
    EXPECT_TRUE(SaveAvailable());
    // Horizontal mirror: blue on the left, red on the right, and the band at top right.
    EXPECT_TRUE(NearColor(At(0.1, 0.5), Blue));
    EXPECT_TRUE(NearColor(At(0.9, 0.5), Red));
    EXPECT_TRUE(NearColor(At(0.9, 0.05), Green));

    Command(IDM_FLIP_VERTICAL);
    // The vertical mirror takes 8 to 24 and moves the band to the bottom right.
    EXPECT_EQ(g_imageDocument.orientation, 24u);
    EXPECT_TRUE(SaveAvailable());
    EXPECT_TRUE(NearColor(At(0.9, 0.95), Green));

    // Both mirrors and a half turn are the picture as decoded.
    Command(IDM_ROTATE_180);
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    EXPECT_FALSE(SaveAvailable());
    // Back as decoded, with the band at top left again.
    EXPECT_TRUE(NearColor(At(0.1, 0.05), Green));
    EXPECT_TRUE(EqualRect(&placement, &g_displayImage.placement));
}

TEST_F(OrientationCommandsTest, FlipThenQuarterTurnTurnsTheMirroredPicture)
{
    ShowStandard(200, 100, ActualSize, 20);
    Command(IDM_FLIP_HORIZONTAL);
    Command(IDM_ROTATE_RIGHT);
    // The viewer's value for a flip then a right turn matches what Apply gives.
    EXPECT_EQ(g_imageDocument.orientation, 11u);
    // The mirrored picture (green band top right) turned clockwise: the band is bottom right.
    EXPECT_TRUE(NearColor(At(0.95, 0.9), Green));
    EXPECT_TRUE(NearColor(At(0.5, 0.1), Blue));
}

TEST_F(OrientationCommandsTest, InitialPositionByEachRoad)
{
    ShowStandard(600, 300);
    // A snapshot of the pipeline's state, to show that initial position from 0 changes nothing.
    PipelineSnapshot const atStart = TakePipelineSnapshot();
    Command(IDM_INITIAL_POSITION);
    EXPECT_EQ(DifferencesFrom(atStart), "");

    // Only mirrors: the zoom and the scroll positions stay.
    Command(IDM_ZOOM_IN);
    // Sets the horizontal scroll position to 50 through a thumb-track message.
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
    Command(IDM_FLIP_VERTICAL);
    Command(IDM_INITIAL_POSITION);
    // Undoing a mirror takes the mirror road, so the zoom factor 1.25 and the scroll position 50
    // stay.
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 50);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);

    // A quarter turn: laid out again at the custom factor.
    Command(IDM_ROTATE_LEFT);
    Command(IDM_INITIAL_POSITION);
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    // Undoing a quarter turn lays the image out again: 600 at 1.25 is 750 wide, and the horizontal
    // scroll goes back to 0.
    EXPECT_EQ(g_displayImage.builtWidth, 750);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
}

TEST_F(OrientationCommandsTest, QuarterTurnAtACustomZoomKeepsTheFactor)
{
    ShowStandard(600, 300);
    Command(IDM_ZOOM_IN);
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), 0);
    // 600 at 1.25 is 750.
    ASSERT_EQ(g_displayImage.builtWidth, 750);
    Command(IDM_ROTATE_RIGHT);
    // Turned, the 600 by 300 picture is 300 by 600; at 1.25 that is 375 by 750, and the zoom box
    // still shows 125%.
    EXPECT_EQ(g_displayImage.builtWidth, 375);
    EXPECT_EQ(g_displayImage.builtHeight, 750);
    EXPECT_EQ(WindowTitle(g_windows.zoomEdit), L"125%");
    EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
    EXPECT_EQ(g_scrollState.vScroll.nPos, 0);
    // Both scroll positions start again at 0, and the vertical bar is shown.
    EXPECT_TRUE(g_scrollState.vScrollShown);
}

TEST_F(OrientationCommandsTest, QuarterTurnInAFitModeFitsAnew)
{
    ShowStandard(800, 200, FitAll);
    // 800 by 200 fitted to width 400 is a factor of 0.5.
    ASSERT_EQ(g_displayImage.builtWidth, 400);
    Command(IDM_ROTATE_RIGHT);
    EXPECT_EQ(g_viewGeometry.standardZoomState, FitAll);
    // Turned to 200 by 800, the fit is set by height 300. 300 / 800 = 0.375 gives 75 by 300, shown
    // rounded as 38%.
    EXPECT_EQ(g_displayImage.builtWidth, 75);
    EXPECT_EQ(g_displayImage.builtHeight, 300);
    EXPECT_EQ(WindowTitle(g_windows.zoomEdit), L"38%");
}

TEST_F(OrientationCommandsTest, FailuresAreReportedAndChangeNothing)
{
    ShowStandard(200, 100);
    Command(IDM_ZOOM_IN);
    // Taken after the zoom, so each failed command must leave the 125% state as it was.
    PipelineSnapshot const before = TakePipelineSnapshot();
    struct {
        UINT command;
        wchar_t const* message;
    } const cases[] = {
        {IDM_ROTATE_RIGHT, L"Impossible to rotate the image \u2013 not enough free memory."},
        {IDM_ROTATE_LEFT, L"Impossible to rotate the image \u2013 not enough free memory."},
        {IDM_ROTATE_180, L"Impossible to rotate the image \u2013 not enough free memory."},
        {IDM_FLIP_HORIZONTAL, L"Impossible to flip the image \u2013 not enough free memory."},
        {IDM_FLIP_VERTICAL, L"Impossible to flip the image \u2013 not enough free memory."},
    };
    for (auto const& c : cases) {
        MessageBoxCapture boxes;
        // The gate refuses every allocation, whatever its size, for this one command.
        SetAllocationGate([](uint64_t) { return false; });
        Command(c.command);
        SetAllocationGate(nullptr);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.command;
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONWARNING});
        // Nothing in the pipeline changed, and Save stays off.
        EXPECT_EQ(DifferencesFrom(before), "") << c.command;
        EXPECT_FALSE(SaveAvailable());
        EXPECT_EQ(WindowTitle(g_windows.zoomEdit), L"125%");
    }
    // A later zoom works on the unchanged image.
    Command(IDM_ZOOM_IN);
    // 200 at 1.25 × 1.25 = 1.5625 is 312.5, built as 313.
    EXPECT_EQ(g_displayImage.builtWidth, 313);
}

TEST_F(OrientationCommandsTest, WithNoImageNothingChanges)
{
    // A viewer started with no file, from cleared settings, unlike ShowStandard.
    EnsureFreeImage();
    ClearSettings();
    ResetViewerState();
    WriteSettingsDword(L"Options", 0);
    StartViewer(L"");
    ASSERT_EQ(g_imageDocument.currentDecoded, nullptr);
    int const saveState = ButtonState(g_windows.mainToolbar, IDM_SAVE);
    // Sends every command id from IDM_INITIAL_POSITION through IDM_FLIP_VERTICAL.
    for (UINT command = IDM_INITIAL_POSITION; command <= IDM_FLIP_VERTICAL; ++command)
        Command(command);
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    EXPECT_EQ(g_displayImage.pixels, nullptr);
    // Save's button keeps the state it had at the start.
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_SAVE), saveState);
}

// Runs the same commands in the full-screen window.
class FullScreenOrientationTest : public OrientationCommandsTest {
protected:
    void ShowFullScreen(int width, int height, BYTE fitMode = FitLargeOnly)
    {
        StartFullScreenViewer(WriteImageFile(width, height), fitMode);
        ASSERT_EQ(g_viewMode, FullScreen);
        ASSERT_NE(g_displayImage.pixels, nullptr);
    }

    // Hides the base class's Command, so the tests here send to the full-screen window.
    void Command(UINT command) { SendCommand(g_windows.fullWindow, command); }
};

TEST_F(FullScreenOrientationTest, TurnAtACustomZoomThatOutgrowsTheScreenIsFitted)
{
    ShowFullScreen(1200, 600);
    Command(IDM_ZOOM_IN);
    ASSERT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);
    ASSERT_EQ(g_displayImage.builtWidth, 1280);
    Command(IDM_ROTATE_RIGHT);
    EXPECT_EQ(g_imageDocument.orientation, 1u);
    // The turned picture is 600 by 1200, scaled so that its height is 1024: 1024 / 1200 of 600 is
    // 512.
    EXPECT_EQ(g_displayImage.builtWidth, 512);
    EXPECT_EQ(g_displayImage.builtHeight, 1024);
    // The factor is recomputed for that fit, while the state stays custom.
    EXPECT_DOUBLE_EQ(g_viewGeometry.fullScreenZoom, 1024.0 / 1200.0);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);
    EXPECT_TRUE(SaveAvailable());
    // Turned clockwise, the red left half is on top and the blue half at the bottom.
    EXPECT_TRUE(NearColor(FullWindowPixel(640, 100), Red));
    EXPECT_TRUE(NearColor(FullWindowPixel(640, 900), Blue));
}

TEST_F(FullScreenOrientationTest, FailuresAreReportedThenAMirrorRepaints)
{
    ShowFullScreen(400, 200);
    struct {
        UINT command;
        wchar_t const* message;
    } const cases[] = {
        {IDM_ROTATE_RIGHT, L"Impossible to rotate the image \u2013 not enough free memory."},
        {IDM_FLIP_VERTICAL, L"Impossible to flip the image \u2013 not enough free memory."},
    };
    for (auto const& c : cases) {
        // A snapshot is taken in each case and compared after the refused command.
        PipelineSnapshot const before = TakePipelineSnapshot();
        MessageBoxCapture boxes;
        SetAllocationGate([](uint64_t) { return false; });
        Command(c.command);
        SetAllocationGate(nullptr);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.command;
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONWARNING});
        EXPECT_EQ(DifferencesFrom(before), "") << c.command;
    }

    // With allocations allowed again, a mirror works and repaints.
    Command(IDM_FLIP_HORIZONTAL);
    EXPECT_EQ(g_imageDocument.orientation, 8u);
    EXPECT_TRUE(SaveAvailable());
    RECT const& p = g_displayImage.placement;
    // Mirrored, blue is near the top left of the placement and red near the top right.
    EXPECT_TRUE(NearColor(FullWindowPixel(p.left + 10, p.top + 10), Blue));
    EXPECT_TRUE(NearColor(FullWindowPixel(p.right - 10, p.top + 10), Red));
}

TEST_F(FullScreenOrientationTest, SlideshowIgnoresTheCommands)
{
    ShowFullScreen(400, 200);
    // Set by hand so the commands arrive during a slideshow. It is put back before the check, so
    // TearDown closes the full-screen view.
    g_viewMode = SlideshowFromFullScreen;
    for (UINT command = IDM_INITIAL_POSITION; command <= IDM_FLIP_VERTICAL; ++command)
        Command(command);
    g_viewMode = FullScreen;
    EXPECT_EQ(g_imageDocument.orientation, 0u);
}

TEST_F(FullScreenOrientationTest, SaveOfAFileChangedByAnotherProgramIsRefusedWithTheCursorShown)
{
    ShowFullScreen(400, 200);
    std::wstring const path = folder_.File(L"a.png");
    Command(IDM_FLIP_HORIZONTAL);
    // After the mirror, a new file is renamed over the shown one.
    std::vector<BYTE> const theirs = WriteAsAnotherProgram(path, OtherWrite::AsideRenamedOver);
    MessageBoxCapture capture;
    Command(IDM_SAVE);
    ASSERT_EQ(capture.Boxes().size(), 1u);
    EXPECT_EQ(capture.Boxes()[0].text, ChangedText);
    EXPECT_EQ(capture.Boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
    // ShowCursor's counter shows the cursor at 0 or above: the cursor was shown while the box was
    // up, and hidden again afterwards.
    EXPECT_GE(capture.Boxes()[0].cursorCount, 0);
    EXPECT_LT(CursorCount(), 0);
    EXPECT_TRUE(ReadBytes(path) == theirs);
    EXPECT_EQ(g_imageDocument.orientation, 8u);
}

}  // namespace
