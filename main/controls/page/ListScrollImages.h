#pragma once
// The scroll-bar parts of the atlas that the page stack and the row lists share.
#include "toolkit/controls/ZoList.h"

ZoScrollBarImages ListScrollImages();
