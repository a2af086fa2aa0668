#pragma once
#include "KvString.h"

// The IPC channel between the hosts and the tray program: install.cfg [ipc]
// "ServiceChannelName", empty when not set.
KvString GetServiceChannelName();
