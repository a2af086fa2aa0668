#pragma once
// The scroll-bar parts of the atlas that the lists of the pages and rows share.
#include "toolkit/controls/ZoList.h"

ZoScrollBarImages ListScrollImages();
