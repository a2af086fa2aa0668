#pragma once
// The headers of the wire's frames (layout in Wirecall.h).
#include <stdint.h>

struct RequestHeader
{
    uint32_t magic;
    uint32_t bytes;
};

struct ReplyHeader
{
    uint32_t magic;
    uint32_t status;
    uint32_t bytes;
};
