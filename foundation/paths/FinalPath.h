#pragma once
// Where an open handle really lies: the path once every link is resolved.
#include <windows.h>

#include <string>

// The normalised path of the handle's file or folder, without the "\\?\" prefix; empty when unknown.
std::wstring FinalPathOf(HANDLE handle);
