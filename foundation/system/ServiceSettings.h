#pragma once
// Settings of install.cfg that the older modules and the tray read; each is
// read afresh, and is empty when the file or the key is missing.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

// [Remote] ServiceAddress and ServiceAddressV6: where the device messages go.
KvString GetServiceAddress();
KvString GetServiceAddressV6();
// [install] UserContentPath as it stands.
KvOSAL::KvPath GetUserContentPath();
// The folder the modules keep their files below, with a trailing backslash:
// UserContentPath, the temporary folder without one, and a value without a
// drive taken relative to the host program's folder.
KvString GetUserContentFolder();
// style.xml beside grafix\all.png (GetGrafixImagePath).
KvOSAL::KvPath GetStyleXmlPath();
