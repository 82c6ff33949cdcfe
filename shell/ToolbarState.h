// The commands of the viewer, the two toolbars' button lists, and the rules that keep the
// command states and the window title in step with the image on screen.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// Image index of a command without a toolbar image (and of the inert slots).
int const NoImage = I_IMAGENONE;

struct CommandInfo {
    UINT command;
    // Accelerator: a virtual key, 0 for none; `control` when Ctrl must be held.
    WORD key;
    bool control;
    wchar_t const* menuText;  // context-menu text, or null
    wchar_t const* tooltip;   // null: no tooltip
    int image;                // toolbar image index, or NoImage
};

// The command with this identifier, or null.
CommandInfo const* FindCommand(UINT command);

enum ToolbarKind { MainToolbarButtons, FullToolbarButtons };
int const ToolbarButtonCount = 29;
// Fills the 29 buttons of a toolbar in their order, with their initial states.
void FillToolbarButtons(ToolbarKind kind, TBBUTTON (&buttons)[ToolbarButtonCount]);
// Index of the zoom slot (40018) in the main toolbar.
int const ZoomSlotIndex = 19;

struct ToolbarState {
    // The image commands of both toolbars are enabled and the zoom box is shown.
    bool imageControlsEnabled;
    // Width of the centring spacer 40001; 0 while it is hidden. The main toolbar's page
    // controls sit this far right of their full-screen positions.
    int32_t spacerWidth;

    // The page controls (filled by the page commands): shown or not, and where they lie in
    // full-screen toolbar coordinates.
    bool pageControlsShown;
    wchar_t pageCountText[16];
    int32_t pageCountTextLength;
    int32_t pageEditX;
    int32_t pageCountTextX;
    int32_t pageCountTextY;
    TOOLINFOW pageCountToolInfo;
    HWND mainPageCountTip;
    HWND fullPageCountTip;
};

extern ToolbarState g_toolbarState;

// After LoadImageFile succeeded for `viewWindow`: title, command states and, in the standard
// window, zoom box and scroll bars; then the view is repainted.
void OnImageLoaded(HWND viewWindow);
void EnableImageControls();
// When no image is left.
void DisableImageControls();
// Save is available exactly while the image can be saved and is turned or flipped.
void UpdateSaveCommandState();
void UpdateWindowTitle();
void CenterMainToolbar();
// Hides a control of a toolbar, giving the keyboard focus in it to its top-level window first:
// keys sent to a hidden control, or to the toolbar the system hands them to, reach no
// accelerator.
void HideToolbarControl(HWND control);
// TTN_GETDISPINFOW of either toolbar.
void OnToolbarGetDispInfo(NMTTDISPINFOW* info);
