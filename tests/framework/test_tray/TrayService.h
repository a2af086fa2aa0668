#pragma once
// What the wire tests' small server answers.
#include "outside/wirecall/include/Wirecall.h"

#include <cstddef>

namespace TrayService
{
// "echo:<text>" answers the text, "sleep:<ms>" answers "slept" after the pause,
// "big:<bytes>" answers that many letters a..z repeated, "none" answers nothing.
void __stdcall HandleWireCommand(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                 void* context);
// Appends each request's bytes and a line end to requests.txt in the working folder and answers nothing.
void __stdcall RecordRequest(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                             void* context);
} // namespace TrayService
