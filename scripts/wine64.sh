#!/usr/bin/env bash
# Wine as the scripts and the tests start it.
# Debian's Wine 8 has no preloader, so nothing keeps a new process's Linux heap
# away from the page Wine maps at 0x7ffe0000 in every process: the kernel puts
# that heap anywhere in the gigabyte above the loader (0x7d000000). About one
# start in a few thousand lands on the page and ends at once with exit code 1
# ("failed to map the shared user data", silent under WINEDEBUG=-all); a child
# a program starts fails the same way, and CreateProcess answers
# ERROR_INTERNAL_ERROR. Without address randomisation the heap starts right
# after the loader, tens of megabytes below the page, in this process and in
# every process Wine starts from it. Where the switch is refused (a seccomp
# filter), Wine runs as it is.
wine=/usr/lib/wine/wine64
arch=$(uname -m)
if setarch "$arch" --addr-no-randomize true 2>/dev/null; then
    exec setarch "$arch" --addr-no-randomize "$wine" "$@"
fi
exec "$wine" "$@"
