#pragma once
// What the test tray serves: module requests as the tray program does (check,
// resolve, progress, cancel), or the wire commands of the IPC tests.
#include "outside/wirecall/include/Wirecall.h"

#include <cstddef>

namespace TrayService
{
// Module requests, served as the tray program serves them.
void __stdcall HandleModuleRequest(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                   void* context);
// The flags each module run gets (the sample pauses that long between steps).
void SetRunFlags(int flags);
// Letters a..z, repeated, appended to the details of every check or resolve answer.
void SetLongDetails(size_t characters);
// Ends the module objects the tray made.
void ReleaseModules();

// "echo:<text>" answers the text, "sleep:<ms>" answers "slept" after the pause,
// "big:<bytes>" answers that many letters a..z repeated, "none" answers nothing.
void __stdcall HandleWireCommand(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                 void* context);
} // namespace TrayService
