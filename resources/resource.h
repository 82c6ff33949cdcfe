// Resource identifiers, in blocks by kind.
#pragma once

// Icons
#define IDI_APPLICATION_ICON 100
