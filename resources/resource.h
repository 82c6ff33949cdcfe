// Resource identifiers, in blocks by kind. Shared by the resource script and the C++ code.
#pragma once

// Dialogs
#define IDD_RENAME 101
#define IDD_SETTINGS 102
#define IDD_ABOUT 104

// Icons: the application icon, then the toolbar images in image-list order (icon 106 + index).
#define IDI_APPLICATION_ICON 105
#define IDI_OPEN 106
#define IDI_SAVE 107
#define IDI_DELETE 108
#define IDI_RENAME 109
#define IDI_FULL_SCREEN 110
#define IDI_SLIDESHOW 111
#define IDI_PREVIOUS 112
#define IDI_NEXT 113
#define IDI_PREVIOUS_PAGE 114
#define IDI_NEXT_PAGE 115
#define IDI_ACTUAL_SIZE 116
#define IDI_FIT_TO_WINDOW 117
#define IDI_ZOOM_IN 118
#define IDI_ZOOM_OUT 119
#define IDI_ROTATE_LEFT 120
#define IDI_ROTATE_RIGHT 121
#define IDI_ROTATE_180 122
#define IDI_FLIP_HORIZONTAL 123
#define IDI_FLIP_VERTICAL 124
#define IDI_SETTINGS 125
#define IDI_ABOUT 126
#define IDI_CLOSE 127
#define IDI_TOOLBAR_FIRST IDI_OPEN
#define TOOLBAR_IMAGE_COUNT 22

// Commands: the accelerators, both toolbars and the context menu use the same identifiers.
#define IDM_TOOLBAR_SPACER 40001
#define IDM_OPEN 40002
#define IDM_SAVE 40003
#define IDM_DELETE 40004
#define IDM_RENAME 40005
#define IDM_FULL_SCREEN 40006
#define IDM_SLIDESHOW 40007
#define IDM_PREVIOUS 40008
#define IDM_NEXT 40009
#define IDM_PREVIOUS_PAGE 40010
#define IDM_NEXT_PAGE 40011
#define IDM_PAGE_NUMBER 40012
#define IDM_PAGE_SEPARATOR 40013
#define IDM_ACTUAL_SIZE 40014
#define IDM_FIT_TO_WINDOW 40015
#define IDM_ZOOM_IN 40016
#define IDM_ZOOM_OUT 40017
#define IDM_ZOOM_SLOT 40018
#define IDC_ZOOM_COMBO 40019
#define IDM_INITIAL_POSITION 40020
#define IDM_ROTATE_LEFT 40021
#define IDM_ROTATE_RIGHT 40022
#define IDM_ROTATE_180 40023
#define IDM_FLIP_HORIZONTAL 40024
#define IDM_FLIP_VERTICAL 40025
#define IDM_SETTINGS 40026
#define IDM_ABOUT 40027
#define IDM_CLOSE 40028
