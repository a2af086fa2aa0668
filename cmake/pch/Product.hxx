// What nearly every compiled file of ours includes: read once per build
// instead of once per file. Only system and standard headers belong here, so
// no change of ours rebuilds it.
//
// None that reads the standard library's character traits either (<string>
// and every header built on it, GoogleTest too): they hide GCC's false bounds
// warnings about the string copies inlined into our code with a
// '#pragma GCC diagnostic' region, and GCC 12 keeps no such region in a
// precompiled header. Precompiled, those warnings would flood the builds of
// few jobs, and silencing them there would also silence ours.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#ifdef _CHAR_TRAITS_H
#error "a header above reads <bits/char_traits.h>, whose warning pragmas a precompiled header loses"
#endif
