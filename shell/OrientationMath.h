// The orientation arithmetic of the six orientation commands, on plain values.
#pragma once

#include <cstdint>

uint32_t const RotateHalf = 2;
// Both mirrors and a half turn show the page unchanged; that value is stored as 0.
uint32_t const IdentityOrientationValue = 26;

// How a command reaches its new orientation.
enum OrientationRoad : int32_t {
    NoOrientationChange = 0,
    // Width and height swap: a new layout and a buffer built from the source pixels.
    QuarterTurnRoad = 1,
    // The layout stays: the buffer on screen is mirrored.
    MirrorRoad = 2,
};

// Mirror axes of the display buffer.
int32_t const MirrorRows = 0;     // top to bottom
int32_t const MirrorColumns = 1;  // left to right
int32_t const MirrorBoth = 2;

struct OrientationStep {
    uint32_t orientation;
    OrientationRoad road;
    int32_t axis;  // for MirrorRoad
};

// What command 40020 .. 40025 does from orientation `current`; an unknown command changes
// nothing.
OrientationStep OrientationCommandStep(uint32_t command, uint32_t current);

// Applied on the quarter-turn road before building: 26 becomes 0, and with exactly one mirror
// the half turn flips, so the picture turns the way the command says whether or not it is
// mirrored.
uint32_t NormalizeOrientation(uint32_t orientation);
